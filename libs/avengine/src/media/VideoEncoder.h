#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/EncodedPacket.h"
#include "media/EncoderProfile.h"
#include "media/FfmpegPointers.h"

namespace avengine::media {

/// H.264 through libx264, tuned for live sending: veryfast, zerolatency, no B-frames, one
/// picture in, at most one packet out. Takes BGR24 pictures of any size and scales them to
/// the profile's size. Used by one thread only.
class VideoEncoder {
public:
    /// Opens the encoder; throws std::runtime_error (with FFmpeg's reason) when it cannot.
    explicit VideoEncoder(const VideoProfile& profile);

    const VideoProfile& profile() const { return m_profile; }
    const std::shared_ptr<const VideoFormat>& format() const { return m_format; }

    /// Readable bytes that must follow the last pixel given to encode(): the scaler's vector code
    /// reads a little past the end of its input.
    static constexpr size_t kInputPadding = 64;

    /// Encodes one picture taken at ptsMs (strictly increasing), `bgr` holding width * height
    /// BGR pixels followed by kInputPadding bytes. Packets produced are appended to out.
    /// forceKeyFrame makes this picture a key frame; pictures are also made key frames every
    /// keyIntervalMs of the profile. Returns false when the encoder failed.
    bool encode(const uint8_t* bgr, int width, int height, int64_t ptsMs, bool forceKeyFrame,
                std::vector<EncodedPacket>& out);

private:
    const VideoProfile m_profile;
    CodecContextPtr m_codec;
    FramePtr m_frame;
    PacketPtr m_packet;
    ScaleContextPtr m_scale;
    std::shared_ptr<const VideoFormat> m_format;
    int64_t m_lastKeyMs = 0;
    bool m_keyMade = false;
};

}  // namespace avengine::media
