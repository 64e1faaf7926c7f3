/*
 * Opens a recorded MP4, checks whether the file ends with its fragment index, and opens a decoder
 * for each stream whose codec libavcodec knows. Every packet is read until the first read error
 * and sent to its stream's decoder, and the frames are counted as video or audio. The presentation
 * times of video packets give the video span, and the decoders are flushed at the end. When the
 * file cannot be opened, every field except indexed keeps its default.
 */
#include "RecordedFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <vector>

namespace avtest {

namespace {

/// The last box of a finished fragmented MP4 file: 16 bytes, "mfro", closing the index.
bool endsWithFragmentIndex(const std::string& path) {
    // Opening at the end makes tellg return the size; a file shorter than 16 bytes cannot hold the
    // box.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file || file.tellg() < 16) {
        return false;
    }
    file.seekg(-16, std::ios::end);
    std::array<char, 16> box{};
    file.read(box.data(), box.size());
    // The first four bytes of a box are its size, and bytes 4 to 7 are its type.
    return std::memcmp(box.data() + 4, "mfro", 4) == 0;
}

// Copying is deleted so that no context is freed twice; avcodec_free_context also accepts a null
// context for streams without a decoder.
struct Decoder {
    Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    AVCodecContext* context = nullptr;
    ~Decoder() { avcodec_free_context(&context); }
};

/// Sends a packet (null: the end) and takes every frame it gives; false when refused.
bool decode(AVCodecContext* context, const AVPacket* packet, AVFrame* frame, int& frames) {
    const int sent = avcodec_send_packet(context, packet);
    // AVERROR_EOF means the decoder was already flushed, but any frames it still holds are
    // drained.
    if (sent < 0 && sent != AVERROR_EOF) {
        return false;
    }
    for (;;) {
        const int received = avcodec_receive_frame(context, frame);
        // EAGAIN means the decoder needs more input, and EOF means it has been drained; both count
        // as success.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return true;
        }
        if (received < 0) {
            return false;
        }
        ++frames;
    }
}

}  // namespace

RecordedFile readRecordedFile(const std::string& path) {
    RecordedFile recorded;
    recorded.indexed = endsWithFragmentIndex(path);
    // Silences libav logging, so damaged files do not fill the test output with warnings.
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) {
        return recorded;
    }
    // avformat_close_input takes a pointer to the pointer, so a lambda adapts it to a deleter that
    // closes the input on every return.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> owner(
        input, [](AVFormatContext* context) { avformat_close_input(&context); });
    if (avformat_find_stream_info(input, nullptr) < 0) {
        return recorded;
    }
    recorded.opened = true;
    // One slot per stream, indexed by packet->stream_index.
    std::vector<Decoder> decoders(input->nb_streams);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* parameters = input->streams[i]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
            recorded.videoCodec = avcodec_get_name(parameters->codec_id);
            recorded.width = parameters->width;
            recorded.height = parameters->height;
        } else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO) {
            recorded.audioCodec = avcodec_get_name(parameters->codec_id);
        }
        // A stream without a decoder still reports its codec name, but its frames are never
        // counted.
        if (!codec) {
            continue;
        }
        decoders[i].context = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoders[i].context, parameters);
        if (avcodec_open2(decoders[i].context, codec, nullptr) < 0) {
            // A decoder that fails to open leaves a null context, so the packets of its stream are
            // skipped.
            avcodec_free_context(&decoders[i].context);
        }
    }

    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    double start = std::numeric_limits<double>::max();
    double end = 0;
    // A read error is where the file ends for a player too (a fragment cut off by a kill).
    while (av_read_frame(input, packet) >= 0) {
        const AVStream* stream = input->streams[packet->stream_index];
        AVCodecContext* context = decoders[packet->stream_index].context;
        const bool video = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        // Only video times count: pts 90000 with duration 3000 in a 1/90000 time base gives start
        // 1.0 and end about 1.033.
        if (video && packet->pts != AV_NOPTS_VALUE) {
            start = std::min(start, packet->pts * av_q2d(stream->time_base));
            end = std::max(end, (packet->pts + packet->duration) * av_q2d(stream->time_base));
        }
        if (context &&
            !decode(context, packet, frame, video ? recorded.videoFrames : recorded.audioFrames)) {
            ++recorded.decodeErrors;
        }
        av_packet_unref(packet);
    }
    // A null packet flushes the frames that each decoder held back; errors here are not counted.
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (decoders[i].context) {
            const bool video = input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
            decode(decoders[i].context, nullptr, frame,
                   video ? recorded.videoFrames : recorded.audioFrames);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    // With no timed video packet, end stays 0 and both fields keep 0, so videoSeconds is 0.
    if (end > 0) {
        recorded.videoStart = start;
        recorded.videoEnd = end;
    }
    return recorded;
}

}  // namespace avtest
