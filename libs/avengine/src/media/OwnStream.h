#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "avengine/AVControl.h"
#include "media/EncoderProfile.h"
#include "media/RecordingTap.h"

namespace avengine::media {

/// The own member's published stream for one room entry, as the context and the controls see
/// it. Which implementation a build has is decided by CMake: the encoder and sender of
/// MediaPipeline where FFmpeg is built in, otherwise one that publishes nothing and says so in
/// its statistics.
///
/// The capture taps (offerPicture, offerSamples) run on capture threads; the other calls on any
/// thread. Every function is thread-safe. The announce callback is called with the stream name
/// once the media server accepted it, and with an empty name from the thread that stops the
/// stream; it must not call back into the stream. The link callbacks follow the same rules.
class OwnStream {
public:
    struct Settings {
        std::string serviceUrl;
        std::string rtmpUrl;
        std::string identifier;
        /// A secret: used for the key request only.
        std::string userSig;
        uint32_t relationId = 0;
    };
    using AnnounceCallback = std::function<void(const std::string& streamName)>;
    /// The stream's link as its members see it: `lost` once when an accepted stream broke
    /// (with the AVError code), `back` once when the media server accepted it again. Failed
    /// attempts in between and a sender restarted by a change of sources add nothing.
    struct LinkCallbacks {
        std::function<void(int error)> lost;
        std::function<void()> back;
    };

    /// Stops whatever runs (signal, join).
    virtual ~OwnStream() = default;

    /// A video source opened or closed; captureFps is the rate it delivers at.
    virtual void setVideoSource(int srcType, bool on, int captureFps) = 0;
    virtual void setMicrophone(bool on) = 0;
    /// kVideoSrcTypeCamera or kVideoSrcTypeScreen: the one sent while both are on.
    virtual void selectSource(int srcType) = 0;
    /// A known quality role; others are ignored (the room refuses them first).
    virtual void setRole(const std::string& role) = 0;
    /// The camera's capture settings for the current role.
    virtual VideoProfile cameraProfile() const = 0;

    virtual void offerPicture(int srcType, const uint8_t* bgr, int width, int height) = 0;
    virtual void offerSamples(const int16_t* samples, size_t count) = 0;

    /// Stops the threads now (also done by the destructor).
    virtual void stop() = 0;

    /// Where a local recording attaches to get the packets of every run of the encoder;
    /// lives as long as the stream.
    virtual RecordingTap& recordingTap() = 0;

    virtual AVStreamStats stats() = 0;
};

/// The own stream of this build, in the quality role `role` (SD when unknown).
std::unique_ptr<OwnStream> createOwnStream(OwnStream::Settings settings, const std::string& role,
                                           OwnStream::AnnounceCallback announce,
                                           OwnStream::LinkCallbacks link);

}  // namespace avengine::media
