/*
 * Measures stream latency by reading the time code stamped into each decoded picture and
 * subtracting it from the current clock. readLatencies opens the stream and passes packets of the
 * first video stream to a TimeCodeDecoder, which decodes them, converts each picture to packed
 * BGR24 and appends one sample per readable stamp. One deadline bounds the whole read, and FFmpeg
 * checks it through interruptAtDeadline.
 */
#include "LatencyReader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "TimeCode.h"
#include "media/FfmpegPointers.h"

namespace mediabench {

namespace {

using avengine::media::CodecContextPtr;
using avengine::media::FramePtr;
using avengine::media::PacketPtr;
using avengine::media::ScaleContextPtr;
using Clock = std::chrono::steady_clock;

struct InputContextDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputContextPtr = std::unique_ptr<AVFormatContext, InputContextDeleter>;

// A nonzero return makes FFmpeg abort the blocked open or read, so av_read_frame fails and the
// read loop ends. The deadline is read afresh on every call, so moving it later takes effect at
// once.
int interruptAtDeadline(void* deadline) {
    return Clock::now() >= *static_cast<Clock::time_point*>(deadline) ? 1 : 0;
}

/// Decodes one stream's pictures and reads their time codes.
class TimeCodeDecoder {
public:
    // Any failure leaves m_context null, so opened() is false and readLatencies skips this
    // stream's packets.
    explicit TimeCodeDecoder(const AVCodecParameters* parameters) : m_frame(av_frame_alloc()) {
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        if (!codec) {
            return;
        }
        CodecContextPtr context(avcodec_alloc_context3(codec));
        if (avcodec_parameters_to_context(context.get(), parameters) < 0) {
            return;
        }
        // Pictures come out without a reordering delay, which would otherwise be added to every
        // sample.
        context->flags |= AV_CODEC_FLAG_LOW_DELAY;
        if (avcodec_open2(context.get(), codec, nullptr) == 0) {
            m_context = std::move(context);
        }
    }

    bool opened() const { return m_context != nullptr; }

    void decode(const AVPacket* packet, LatencySamples& samples) {
        if (avcodec_send_packet(m_context.get(), packet) < 0) {
            return;
        }
        while (avcodec_receive_frame(m_context.get(), m_frame.get()) == 0) {
            ++samples.picturesDecoded;
            uint32_t stamp = 0;
            if (toBgr() && avengine::timecode::read(m_bgr.data(), m_frame->width, m_frame->height,
                                                    m_frame->width * 3, stamp)) {
                // Both clocks are CLOCK_REALTIME milliseconds modulo 2^32: the difference
                // is right across the wrap when taken in 32 bits.
                samples.milliseconds.push_back(
                    static_cast<int32_t>(avengine::timecode::nowMilliseconds() - stamp));
            }
        }
    }

private:
    // sws_getCachedContext reuses the context while size and format stay the same and replaces it
    // otherwise, and the release/reset pair keeps m_scale the owner. A 1280x720 picture fills
    // 1280*720*3 = 2,764,800 bytes with a 3840-byte stride, which is the layout decode passes to
    // the time-code reader.
    bool toBgr() {
        const int width = m_frame->width;
        const int height = m_frame->height;
        m_scale.reset(sws_getCachedContext(
            m_scale.release(), width, height, static_cast<AVPixelFormat>(m_frame->format), width,
            height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!m_scale) {
            return false;
        }
        m_bgr.resize(static_cast<size_t>(width) * height * 3);
        uint8_t* planes[1] = {m_bgr.data()};
        const int strides[1] = {width * 3};
        return sws_scale(m_scale.get(), m_frame->data, m_frame->linesize, 0, height, planes,
                         strides) == height;
    }

    CodecContextPtr m_context;
    FramePtr m_frame;
    ScaleContextPtr m_scale;
    std::vector<uint8_t> m_bgr;
};

}  // namespace

LatencySamples readLatencies(const std::string& url, int seconds) {
    LatencySamples samples;
    // The first limit is twice `seconds`: the opening and the wait for the first picture get
    // `seconds`, and then the deadline restarts for the measurement itself.
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(2 * seconds);
    AVFormatContext* opening = avformat_alloc_context();
    opening->interrupt_callback.callback = &interruptAtDeadline;
    opening->interrupt_callback.opaque = &deadline;
    AVDictionary* options = nullptr;
    // A live RTMP stream: play it as it comes rather than asking for a recording.
    av_dict_set(&options, "rtmp_live", "live", 0);
    // On failure avformat_open_input frees the context itself, so it is wrapped only after a
    // success.
    const int opened = avformat_open_input(&opening, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        samples.error = "cannot open the stream: " + avengine::media::ffmpegErrorText(opened);
        return samples;
    }
    InputContextPtr input(opening);

    // A live stream shows its tracks as they arrive: the decoder opens at the first video packet.
    std::unique_ptr<TimeCodeDecoder> decoder;
    int videoStream = -1;
    bool measuring = false;
    PacketPtr packet(av_packet_alloc());
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        const AVStream* stream = input->streams[packet->stream_index];
        // Only the first video stream met gets a decoder, and packets of any other stream are
        // dropped.
        if (!decoder && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            decoder = std::make_unique<TimeCodeDecoder>(stream->codecpar);
            videoStream = packet->stream_index;
        }
        if (decoder && decoder->opened() && packet->stream_index == videoStream) {
            decoder->decode(packet.get(), samples);
            if (!measuring && samples.picturesDecoded > 0) {
                measuring = true;
                deadline = Clock::now() + std::chrono::seconds(seconds);
            }
        }
        av_packet_unref(packet.get());
    }
    if (samples.picturesDecoded == 0) {
        samples.error = "no picture was decoded";
    }
    return samples;
}

// The copy is sorted, so the caller's vector is left as it was. The index rounds fraction*(n-1): 5
// samples at 0.9 give lround(3.6) = 4, the largest, and 4 samples at 0.5 give lround(1.5) = 2.
int percentile(std::vector<int> samples, double fraction) {
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    const size_t index = static_cast<size_t>(std::lround(fraction * (samples.size() - 1)));
    return samples[index];
}

}  // namespace mediabench
