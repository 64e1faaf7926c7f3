#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "media/EncodedPacket.h"
#include "media/FfmpegPointers.h"

namespace avengine::media {

/// AAC (FFmpeg's own encoder) of 48 kHz mono sound. Takes whole frames of frameSize()
/// samples of 16-bit sound. Used by one thread only.
class AudioEncoder {
public:
    static constexpr int kSampleRate = 48000;

    /// Opens the encoder; throws std::runtime_error (with FFmpeg's reason) when it cannot.
    AudioEncoder();

    int frameSize() const { return m_codec->frame_size; }
    const std::shared_ptr<const AudioFormat>& format() const { return m_format; }

    /// Encodes frameSize() samples starting at sample number firstSample of the pipeline's
    /// clock. Packets produced are appended to out; false when the encoder failed.
    bool encode(const int16_t* samples, int64_t firstSample, std::vector<EncodedPacket>& out);

private:
    CodecContextPtr m_codec;
    FramePtr m_frame;
    PacketPtr m_packet;
    std::shared_ptr<const AudioFormat> m_format;
};

}  // namespace avengine::media
