#include "media/StreamPlayer.h"

#include <string>
#include <vector>

#include "media/FfmpegPointers.h"

namespace avengine::media {
namespace {

constexpr auto kRetryDelay = std::chrono::seconds(1);

/// An opened input: closed with the function FFmpeg pairs with opening it.
struct InputContextDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputContextPtr = std::unique_ptr<AVFormatContext, InputContextDeleter>;
using DictionaryPtr = std::unique_ptr<AVDictionary, DictionaryDeleter>;

/// Converts decoded pictures of any size and pixel format to packed BGR24.
class BgrConverter {
public:
    devices::RawFrame convert(const AVFrame& frame) {
        m_scale.reset(sws_getCachedContext(
            m_scale.release(), frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
            frame.width, frame.height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!m_scale) {
            return {};
        }
        const int stride = frame.width * 3;
        m_pixels.resize(static_cast<size_t>(stride) * frame.height);
        uint8_t* target[1] = {m_pixels.data()};
        const int targetStride[1] = {stride};
        sws_scale(m_scale.get(), frame.data, frame.linesize, 0, frame.height, target, targetStride);
        return devices::RawFrame{frame.width, frame.height, m_pixels.data(),
                                 static_cast<uint32_t>(m_pixels.size())};
    }

private:
    ScaleContextPtr m_scale;
    std::vector<uint8_t> m_pixels;
};

/// A decoder for the video track; null when FFmpeg has none for it or cannot open it.
CodecContextPtr openDecoder(const AVCodecParameters& parameters) {
    const AVCodec* decoder = avcodec_find_decoder(parameters.codec_id);
    CodecContextPtr codec(decoder ? avcodec_alloc_context3(decoder) : nullptr);
    if (!codec || avcodec_parameters_to_context(codec.get(), &parameters) < 0) {
        return nullptr;
    }
    // Slice threads only: frame threads would hold pictures back by one per thread.
    codec->flags |= AV_CODEC_FLAG_LOW_DELAY;
    codec->thread_type = FF_THREAD_SLICE;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0) {
        return nullptr;
    }
    return codec;
}

}  // namespace

StreamPlayer::StreamPlayer(std::string url, FrameHandler onFrame)
    : m_url(std::move(url)), m_onFrame(std::move(onFrame)) {
    // Counted by FFmpeg, so other users in the process may do the same.
    static std::once_flag networkReady;
    std::call_once(networkReady, [] { avformat_network_init(); });
    m_thread = std::thread(&StreamPlayer::run, this);
}

StreamPlayer::~StreamPlayer() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

int StreamPlayer::interrupted(void* opaque) {
    return static_cast<StreamPlayer*>(opaque)->m_stopping ? 1 : 0;
}

void StreamPlayer::run() {
    while (!m_stopping) {
        playOnce();
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait_for(lock, kRetryDelay, [this] { return m_stopping.load(); });
    }
}

void StreamPlayer::playOnce() {
    AVFormatContext* opening = avformat_alloc_context();
    if (!opening) {
        return;
    }
    opening->interrupt_callback.callback = &StreamPlayer::interrupted;
    opening->interrupt_callback.opaque = this;
    AVDictionary* rawOptions = nullptr;
    // A live picture is wanted as soon as it arrives: no input buffering, and a dead
    // connection noticed within seconds.
    av_dict_set(&rawOptions, "fflags", "nobuffer", 0);
    av_dict_set(&rawOptions, "rtmp_live", "live", 0);
    av_dict_set(&rawOptions, "rw_timeout", "5000000", 0);
    const int opened = avformat_open_input(&opening, m_url.c_str(), nullptr, &rawOptions);
    // What the input did not take is left for us to free.
    const DictionaryPtr unused(rawOptions);
    if (opened < 0) {
        // FFmpeg has freed the context on failure.
        return;
    }
    InputContextPtr input(opening);
    // A live FLV stream announces its tracks only as their first packets arrive (audio may
    // come well before the next key frame), so the decoder is opened from the first video
    // packet rather than from a look at the stream beforehand.
    CodecContextPtr codec;
    int videoIndex = -1;
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    BgrConverter converter;
    while (!m_stopping && av_read_frame(input.get(), packet.get()) >= 0) {
        const AVStream* stream = input->streams[packet->stream_index];
        if (videoIndex < 0 && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            codec = openDecoder(*stream->codecpar);
            videoIndex = codec ? packet->stream_index : -1;
        }
        const bool isVideo = videoIndex >= 0 && packet->stream_index == videoIndex;
        const int sent = isVideo ? avcodec_send_packet(codec.get(), packet.get()) : 0;
        av_packet_unref(packet.get());
        if (!isVideo || sent < 0) {
            continue;
        }
        while (avcodec_receive_frame(codec.get(), frame.get()) == 0) {
            devices::RawFrame picture = converter.convert(*frame);
            av_frame_unref(frame.get());
            if (picture.data && !m_stopping) {
                m_onFrame(picture);
            }
        }
    }
}

}  // namespace avengine::media
