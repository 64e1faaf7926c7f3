/*
 * Converts a recorded FLV file into an MP4 by copying its audio and video packets as they are,
 * without decoding or encoding. The unique_ptr wrappers close the input, the output file and its
 * context, and free the packet on every early return of copyStreams, so each failure path only has
 * to set the error text. When copyStreams fails, remux removes the half-written MP4 after those
 * wrappers have already closed it.
 */
#include "RecordingRemuxer.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <cstdio>
#include <memory>
#include <vector>

namespace platform {

namespace {

// av_strerror turns a negative library code into readable text for the error messages.
std::string describe(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

/// The output context and its file, closed together.
struct OutputCloser {
    // pb is closed only when the muxer writes a file and avio_open got that far. A failure before
    // avio_open leaves pb null, and then only the context is freed.
    void operator()(AVFormatContext* context) const {
        if (context->pb != nullptr && !(context->oformat->flags & AVFMT_NOFILE)) {
            avio_closep(&context->pb);
        }
        avformat_free_context(context);
    }
};
using Output = std::unique_ptr<AVFormatContext, OutputCloser>;

struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketFreer>;

bool copyStreams(const std::string& flvPath, const std::string& mp4Path, std::string& error) {
    // Failures are reported through `error`; the libraries' own progress notes are noise here.
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext* rawInput = nullptr;
    int code = avformat_open_input(&rawInput, flvPath.c_str(), nullptr, nullptr);
    if (code < 0) {
        error = "cannot open the recording: " + describe(code);
        return false;
    }
    Input input(rawInput);
    // Probing reads the start of the file to fill in the streams' codec parameters, which the
    // stream copy below depends on.
    if ((code = avformat_find_stream_info(input.get(), nullptr)) < 0) {
        error = "cannot read the recording: " + describe(code);
        return false;
    }

    AVFormatContext* rawOutput = nullptr;
    // The "mp4" name picks the muxer regardless of the path's extension.
    if ((code = avformat_alloc_output_context2(&rawOutput, nullptr, "mp4", mp4Path.c_str())) < 0) {
        error = "cannot make an MP4 muxer: " + describe(code);
        return false;
    }
    Output output(rawOutput);

    // Input stream index -> output stream index; -1 for streams that are not kept.
    std::vector<int> mapping(input->nb_streams, -1);
    int kept = 0;
    // For example, input streams video, data, audio give mapping {0, -1, 1} and kept 2.
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* parameters = input->streams[i]->codecpar;
        if (parameters->codec_type != AVMEDIA_TYPE_VIDEO &&
            parameters->codec_type != AVMEDIA_TYPE_AUDIO) {
            continue;
        }
        AVStream* stream = avformat_new_stream(output.get(), nullptr);
        if (stream == nullptr || avcodec_parameters_copy(stream->codecpar, parameters) < 0) {
            error = "cannot add an output stream";
            return false;
        }
        // FLV's codec tags mean nothing in MP4; the muxer picks its own.
        stream->codecpar->codec_tag = 0;
        mapping[i] = kept++;
    }
    if (kept == 0) {
        error = "the recording holds no audio or video";
        return false;
    }

    if ((code = avio_open(&output->pb, mp4Path.c_str(), AVIO_FLAG_WRITE)) < 0) {
        error = "cannot write the MP4 file: " + describe(code);
        return false;
    }
    AVDictionary* options = nullptr;
    // faststart moves the MP4 index to the front once the trailer is written, so a player can
    // start before the whole file has arrived.
    av_dict_set(&options, "movflags", "+faststart", 0);
    code = avformat_write_header(output.get(), &options);
    av_dict_free(&options);
    if (code < 0) {
        error = "cannot write the MP4 header: " + describe(code);
        return false;
    }

    Packet packet(av_packet_alloc());
    if (!packet) {
        error = "out of memory";
        return false;
    }
    int64_t written = 0;
    while ((code = av_read_frame(input.get(), packet.get())) >= 0) {
        const int index = packet->stream_index;
        // Streams that the demuxer adds while reading lie beyond the mapping built above, and they
        // are dropped along with the unkept ones.
        if (index < 0 || index >= static_cast<int>(mapping.size()) || mapping[index] < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        AVStream* out = output->streams[mapping[index]];
        // The muxer set each output time base in avformat_write_header; for example, a pts of 40
        // in 1/1000 becomes 3600 in 1/90000.
        av_packet_rescale_ts(packet.get(), input->streams[index]->time_base, out->time_base);
        packet->stream_index = mapping[index];
        // The input's byte offset means nothing in the new file.
        packet->pos = -1;
        // Takes the packet's reference in every case.
        if ((code = av_interleaved_write_frame(output.get(), packet.get())) < 0) {
            error = "cannot write a packet: " + describe(code);
            return false;
        }
        ++written;
    }
    // A recording cut short (the media server went away) ends in a partial tag; what came
    // before it is kept.
    if (code != AVERROR_EOF && written == 0) {
        error = "cannot read the recording to its end: " + describe(code);
        return false;
    }
    // A recording that reaches its end without a single packet still gets a trailer and counts as
    // success.
    if ((code = av_write_trailer(output.get())) < 0) {
        error = "cannot finish the MP4 file: " + describe(code);
        return false;
    }
    return true;
}

}  // namespace

bool RecordingRemuxer::remux(const std::string& flvPath, const std::string& mp4Path,
                             std::string& error) {
    if (copyStreams(flvPath, mp4Path, error)) {
        return true;
    }
    // The file may not exist when copyStreams failed before avio_open; remove then fails, and its
    // result is ignored.
    std::remove(mp4Path.c_str());
    return false;
}

}  // namespace platform
