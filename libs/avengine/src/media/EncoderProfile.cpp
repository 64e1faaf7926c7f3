#include "media/EncoderProfile.h"

#include <algorithm>
#include <cstdint>

namespace avengine::media {

namespace {

struct RoleRow {
    const char* role;
    VideoProfile profile;
};

// 4:3 roles for cameras that deliver 4:3, 16:9 roles for wide ones; HD raises the rate for
// smooth motion of the teacher. A key frame every second: the media server cuts its 1-second
// HLS fragments only at key frames, and a player that joins late waits for the next one.
constexpr RoleRow kRoles[] = {
    {"SD", {640, 480, 15, 600000, 1000}},
    {"HD", {960, 720, 25, 1200000, 1000}},
    {"SD169", {640, 360, 15, 500000, 1000}},
    {"HD169", {1280, 720, 25, 1500000, 1000}},
};

constexpr int kScreenMaxWidth = 1920;
constexpr int kScreenMaxHeight = 1080;
constexpr int kScreenMaxBitrate = 2500000;
// Desktop pictures (text, still areas) need about a tenth of a bit per pixel at these rates.
constexpr double kScreenBitsPerPixel = 0.08;

int evenDown(int value) {
    return std::max(2, value & ~1);
}

}  // namespace

bool profileForRole(const std::string& role, VideoProfile& profile) {
    for (const RoleRow& row : kRoles) {
        if (role == row.role) {
            profile = row.profile;
            return true;
        }
    }
    return false;
}

int neededKbpsForRole(const std::string& role) {
    VideoProfile profile;
    return profileForRole(role, profile) ? (profile.bitrate + kAudioBitrate) / 1000 : 0;
}

VideoProfile screenProfile(const VideoProfile& roleProfile, int captureWidth, int captureHeight,
                           int fps) {
    VideoProfile profile;
    double scale = 1.0;
    scale = std::min(scale, static_cast<double>(kScreenMaxWidth) / captureWidth);
    scale = std::min(scale, static_cast<double>(kScreenMaxHeight) / captureHeight);
    profile.width = evenDown(static_cast<int>(captureWidth * scale));
    profile.height = evenDown(static_cast<int>(captureHeight * scale));
    profile.fps = std::clamp(fps, 1, 60);
    const double pixelsPerSecond =
        static_cast<double>(profile.width) * profile.height * profile.fps;
    profile.bitrate =
        std::clamp(static_cast<int>(pixelsPerSecond * kScreenBitsPerPixel),
                   std::min(roleProfile.bitrate, kScreenMaxBitrate), kScreenMaxBitrate);
    profile.keyIntervalMs = roleProfile.keyIntervalMs;
    return profile;
}

}  // namespace avengine::media
