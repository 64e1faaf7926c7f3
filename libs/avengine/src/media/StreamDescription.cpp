/*
 * Fills an AVStream's codec parameters for the H.264 video or AAC audio track the publisher muxes,
 * copying the encoder's parameter sets into extradata allocated by FFmpeg.
 */
#include "media/StreamDescription.h"

#include <cstring>

namespace avengine::media {

namespace {

// Empty extradata leaves the field unset. Otherwise the copy is followed by zeroed padding, which
// FFmpeg's readers expect, and the codec parameters free it along with the stream.
bool copyExtradata(AVCodecParameters* parameters, const std::vector<uint8_t>& extradata) {
    if (extradata.empty()) {
        return true;
    }
    parameters->extradata =
        static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!parameters->extradata) {
        return false;
    }
    std::memcpy(parameters->extradata, extradata.data(), extradata.size());
    parameters->extradata_size = static_cast<int>(extradata.size());
    return true;
}

}  // namespace

bool describeVideoStream(AVStream* stream, const VideoFormat& format) {
    AVCodecParameters* parameters = stream->codecpar;
    parameters->codec_type = AVMEDIA_TYPE_VIDEO;
    parameters->codec_id = AV_CODEC_ID_H264;
    parameters->width = format.width;
    parameters->height = format.height;
    parameters->bit_rate = format.bitrate;
    parameters->format = AV_PIX_FMT_YUV420P;
    // A whole-number rate: fps frames per one second.
    stream->avg_frame_rate = AVRational{format.fps, 1};
    return copyExtradata(parameters, format.extradata);
}

bool describeAudioStream(AVStream* stream, const AudioFormat& format) {
    AVCodecParameters* parameters = stream->codecpar;
    parameters->codec_type = AVMEDIA_TYPE_AUDIO;
    parameters->codec_id = AV_CODEC_ID_AAC;
    parameters->sample_rate = format.sampleRate;
    // The default layout for the channel count; for example, 2 gives stereo.
    av_channel_layout_default(&parameters->ch_layout, format.channels);
    parameters->bit_rate = format.bitrate;
    parameters->frame_size = format.frameSize;
    return copyExtradata(parameters, format.extradata);
}

}  // namespace avengine::media
