#pragma once

#include <string>

namespace avengine::media {

/// What the video encoder is set up for.
struct VideoProfile {
    int width = 0;
    int height = 0;
    int fps = 0;
    /// Target bits per second.
    int bitrate = 0;
    /// Time between key frames, which is also how long a late joiner waits for a picture.
    int keyIntervalMs = 0;

    bool operator==(const VideoProfile& other) const {
        return width == other.width && height == other.height && fps == other.fps &&
               bitrate == other.bitrate && keyIntervalMs == other.keyIntervalMs;
    }
    bool operator!=(const VideoProfile& other) const { return !(*this == other); }
};

/// The sound's bitrate in every role (AAC, 48 kHz mono).
constexpr int kAudioBitrate = 64000;

/// The camera's profile for a quality role ("SD", "HD", "SD169", "HD169"); false for an
/// unknown role. The table is documented in the library's README.
bool profileForRole(const std::string& role, VideoProfile& profile);

/// What a broadcast in the role sends, picture and sound, in kbit/s; 0 for an unknown role.
int neededKbpsForRole(const std::string& role);

/// The screen's profile: the captured size (scaled down to fit 1920x1080, aspect kept, even
/// sides), the capture rate, and a bitrate that grows with the pixels per second but never
/// falls below the role's.
VideoProfile screenProfile(const VideoProfile& roleProfile, int captureWidth, int captureHeight,
                           int fps);

}  // namespace avengine::media
