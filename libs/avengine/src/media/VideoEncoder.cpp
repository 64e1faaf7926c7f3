/*
 * Wraps libx264 through libavcodec. The constructor opens a context fixed to the profile,
 * allocates one reusable frame and packet, and copies the global header into a shared VideoFormat.
 * encode scales each BGR picture into that frame, chooses key frames by time, sends the frame and
 * drains every ready packet.
 */
#include "media/VideoEncoder.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <stdexcept>

namespace avengine::media {

VideoEncoder::VideoEncoder(const VideoProfile& profile)
    : m_profile(profile), m_frame(av_frame_alloc()), m_packet(av_packet_alloc()) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        throw std::runtime_error("libx264 is not available in libavcodec");
    }
    m_codec.reset(avcodec_alloc_context3(codec));
    if (!m_codec || !m_frame || !m_packet) {
        throw std::runtime_error("out of memory for the video encoder");
    }
    AVCodecContext* context = m_codec.get();
    context->width = profile.width;
    context->height = profile.height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    // Capture timestamps are milliseconds; the rate is a hint for rate control.
    context->time_base = AVRational{1, 1000};
    context->framerate = AVRational{profile.fps, 1};
    context->bit_rate = profile.bitrate;
    // With the maximum rate and the buffer both equal to the bitrate, the rate-control buffer
    // holds one second of stream, which keeps each second near the target.
    context->rc_max_rate = profile.bitrate;
    context->rc_buffer_size = profile.bitrate;
    context->max_b_frames = 0;
    // Key frames are placed by time (see encode), which also holds for a variable rate.
    context->gop_size = profile.fps * profile.keyIntervalMs / 1000 * 2;
    context->thread_count = 1;
    // FLV carries the parameter sets once, in its sequence header.
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(context->priv_data, "preset", "veryfast", 0);
    av_opt_set(context->priv_data, "tune", "zerolatency", 0);
    av_opt_set(context->priv_data, "profile", "main", 0);
    const int opened = avcodec_open2(context, codec, nullptr);
    if (opened < 0) {
        throw std::runtime_error("cannot open the H.264 encoder: " + ffmpegErrorText(opened));
    }
    m_frame->format = context->pix_fmt;
    m_frame->width = context->width;
    m_frame->height = context->height;
    if (av_frame_get_buffer(m_frame.get(), 0) < 0) {
        throw std::runtime_error("out of memory for the video encoder's picture");
    }
    auto format = std::make_shared<VideoFormat>();
    format->width = profile.width;
    format->height = profile.height;
    format->fps = profile.fps;
    format->bitrate = profile.bitrate;
    // Under the global-header flag, avcodec_open2 fills extradata, so it is copied only after
    // opening. Every packet points at this one format.
    format->extradata.assign(context->extradata, context->extradata + context->extradata_size);
    m_format = std::move(format);
}

bool VideoEncoder::encode(const uint8_t* bgr, int width, int height, int64_t ptsMs,
                          bool forceKeyFrame, std::vector<EncodedPacket>& out) {
    // While the input size stays the same, sws_getCachedContext returns the same context;
    // otherwise it frees it and makes a new one. So release hands ownership to the call and reset
    // takes it back.
    m_scale.reset(sws_getCachedContext(m_scale.release(), width, height, AV_PIX_FMT_BGR24,
                                       m_profile.width, m_profile.height, AV_PIX_FMT_YUV420P,
                                       SWS_BILINEAR, nullptr, nullptr, nullptr));
    // The encoder may still hold the frame's buffer from the last picture. make_writable then
    // gives the frame a fresh buffer, so scaling cannot change a picture still being encoded.
    if (!m_scale || av_frame_make_writable(m_frame.get()) < 0) {
        return false;
    }
    const uint8_t* const sourcePlanes[] = {bgr};
    const int sourceStrides[] = {width * 3};
    sws_scale(m_scale.get(), sourcePlanes, sourceStrides, 0, height, m_frame->data,
              m_frame->linesize);

    // Example with keyIntervalMs 2000: the first picture is a key frame. After that, the first
    // picture at least 2000 ms past the last key frame is one, so at 30 fps that is about every 60
    // pictures.
    const bool key = forceKeyFrame || !m_keyMade || ptsMs - m_lastKeyMs >= m_profile.keyIntervalMs;
    if (key) {
        m_lastKeyMs = ptsMs;
        m_keyMade = true;
    }
    m_frame->pts = ptsMs;
    m_frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    m_frame->key_frame = key ? 1 : 0;
    if (avcodec_send_frame(m_codec.get(), m_frame.get()) < 0) {
        return false;
    }
    for (;;) {
        const int received = avcodec_receive_packet(m_codec.get(), m_packet.get());
        // EAGAIN means the encoder needs another picture. EOF comes only after a flush, which this
        // method never sends, since it always passes a frame.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return true;
        }
        if (received < 0) {
            return false;
        }
        EncodedPacket packet;
        packet.kind = EncodedPacket::Kind::Video;
        packet.keyFrame = (m_packet->flags & AV_PKT_FLAG_KEY) != 0;
        packet.ptsMs = m_packet->pts;
        packet.dtsMs = m_packet->dts;
        packet.data.assign(m_packet->data, m_packet->data + m_packet->size);
        packet.videoFormat = m_format;
        out.push_back(std::move(packet));
        // The bytes were already copied into out. Unreferencing lets the next receive reuse this
        // packet.
        av_packet_unref(m_packet.get());
    }
}

}  // namespace avengine::media
