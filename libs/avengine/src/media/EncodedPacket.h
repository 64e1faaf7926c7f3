#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace avengine::media {

/// How a video encoder was set up: what a muxer needs to describe the pictures that follow.
/// Shared, read-only, by every packet the encoder made with it.
struct VideoFormat {
    int width = 0;
    int height = 0;
    int fps = 0;
    int bitrate = 0;
    /// The H.264 parameter sets in the form FLV carries them.
    std::vector<uint8_t> extradata;
};

/// The same for the audio encoder. Each run of the encoder (from a start of the stream to its
/// stop, with a clock of its own starting at 0) makes its own.
struct AudioFormat {
    int sampleRate = 0;
    int channels = 0;
    int bitrate = 0;
    int frameSize = 0;
    std::vector<uint8_t> extradata;
};

/// One compressed picture or sound frame on its way from the encoder to the sender and the
/// local recording.
/// Timestamps are milliseconds on the pipeline's clock.
struct EncodedPacket {
    enum class Kind { Video, Audio };

    Kind kind = Kind::Video;
    bool keyFrame = false;
    int64_t ptsMs = 0;
    int64_t dtsMs = 0;
    std::vector<uint8_t> data;
    /// Set on video packets.
    std::shared_ptr<const VideoFormat> videoFormat;
    /// Set on every packet: the sound of the encoder run the packet comes from. Packets whose
    /// audio formats are different objects count on different clocks.
    std::shared_ptr<const AudioFormat> audioFormat;
};

}  // namespace avengine::media
