/*
 * Sets up FFmpeg's AAC encoder for 48 kHz mono planar float and encodes 16-bit sound one encoder
 * frame at a time. The constructor opens the codec, allocates one reusable frame of the codec's
 * frame_size samples and publishes an AudioFormat with the codec's global header. encode() refills
 * that frame, sends it and drains every packet that is ready.
 */
#include "media/AudioEncoder.h"

#include <stdexcept>

#include "media/EncoderProfile.h"

namespace avengine::media {

AudioEncoder::AudioEncoder() : m_frame(av_frame_alloc()), m_packet(av_packet_alloc()) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) {
        throw std::runtime_error("the AAC encoder is not available in libavcodec");
    }
    m_codec.reset(avcodec_alloc_context3(codec));
    if (!m_codec || !m_frame || !m_packet) {
        throw std::runtime_error("out of memory for the audio encoder");
    }
    AVCodecContext* context = m_codec.get();
    context->sample_rate = kSampleRate;
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&context->ch_layout, 1);
    context->bit_rate = kAudioBitrate;
    context->time_base = AVRational{1, kSampleRate};
    // Puts the AAC configuration into extradata, which the format copies below.
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int opened = avcodec_open2(context, codec, nullptr);
    if (opened < 0) {
        throw std::runtime_error("cannot open the AAC encoder: " + ffmpegErrorText(opened));
    }
    m_frame->format = context->sample_fmt;
    // frame_size is known only after avcodec_open2; encode() reads exactly this many input
    // samples.
    m_frame->nb_samples = context->frame_size;
    m_frame->sample_rate = kSampleRate;
    av_channel_layout_copy(&m_frame->ch_layout, &context->ch_layout);
    if (av_frame_get_buffer(m_frame.get(), 0) < 0) {
        throw std::runtime_error("out of memory for the audio encoder's frame");
    }
    auto format = std::make_shared<AudioFormat>();
    format->sampleRate = kSampleRate;
    format->channels = 1;
    format->bitrate = kAudioBitrate;
    format->frameSize = context->frame_size;
    format->extradata.assign(context->extradata, context->extradata + context->extradata_size);
    m_format = std::move(format);
}

bool AudioEncoder::encode(const int16_t* samples, int64_t firstSample,
                          std::vector<EncodedPacket>& out) {
    // The encoder may still reference the previous buffer; this gives the frame a private one
    // before it is overwritten.
    if (av_frame_make_writable(m_frame.get()) < 0) {
        return false;
    }
    auto* plane = reinterpret_cast<float*>(m_frame->data[0]);
    for (int i = 0; i < m_frame->nb_samples; ++i) {
        // 16-bit samples map into [-1, 1): -32768 gives -1.0 and 16384 gives 0.5.
        plane[i] = samples[i] / 32768.0f;
    }
    m_frame->pts = firstSample;
    if (avcodec_send_frame(m_codec.get(), m_frame.get()) < 0) {
        return false;
    }
    for (;;) {
        const int received = avcodec_receive_packet(m_codec.get(), m_packet.get());
        // EAGAIN means the encoder needs more input; both cases end the call successfully with
        // whatever was appended.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return true;
        }
        if (received < 0) {
            return false;
        }
        EncodedPacket packet;
        packet.kind = EncodedPacket::Kind::Audio;
        packet.keyFrame = true;
        // The time base is 1/48000, so integer division turns sample counts into ms: pts 1024
        // gives 1024000/48000 = 21.
        packet.ptsMs = m_packet->pts * 1000 / kSampleRate;
        packet.dtsMs = m_packet->dts * 1000 / kSampleRate;
        packet.data.assign(m_packet->data, m_packet->data + m_packet->size);
        out.push_back(std::move(packet));
        // Releases the data so the same AVPacket can receive the next packet.
        av_packet_unref(m_packet.get());
    }
}

}  // namespace avengine::media
