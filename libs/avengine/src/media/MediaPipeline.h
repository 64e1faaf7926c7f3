#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "avengine/AVControl.h"
#include "media/EncoderProfile.h"
#include "media/MediaEncoder.h"
#include "media/PacketQueue.h"
#include "media/RecordingTap.h"
#include "media/RtmpPublisher.h"
#include "media/StreamStatistics.h"

namespace avengine::media {

/// The own member's published stream for one room entry: while the camera or the screen is on
/// it runs the encoder thread and the sender thread (see MediaEncoder and RtmpPublisher); when
/// both are off it stops them (signal, join) and the connection closes.
///
/// The capture taps (offerPicture, offerSamples) run on capture threads; the other calls on any
/// thread. Every function is thread-safe. The announce callback is called with the stream name
/// on the sender thread once the media server accepted it, and with an empty name from the
/// thread that stops the pipeline; it must not call back into the pipeline. The link
/// callbacks follow the same rules (sender thread, no call back into the pipeline).
class MediaPipeline {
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

    MediaPipeline(Settings settings, const std::string& role, AnnounceCallback announce,
                  LinkCallbacks link = {});
    /// Stops the threads.
    ~MediaPipeline();

    MediaPipeline(const MediaPipeline&) = delete;
    MediaPipeline& operator=(const MediaPipeline&) = delete;

    /// A video source opened or closed; captureFps is the rate it delivers at.
    void setVideoSource(int srcType, bool on, int captureFps);
    void setMicrophone(bool on);
    /// kVideoSrcTypeCamera or kVideoSrcTypeScreen: the one sent while both are on.
    void selectSource(int srcType);
    /// A known quality role; others are ignored (the room refuses them first).
    void setRole(const std::string& role);
    /// The camera's capture settings for the current role.
    VideoProfile cameraProfile() const;

    void offerPicture(int srcType, const uint8_t* bgr, int width, int height);
    void offerSamples(const int16_t* samples, size_t count);

    /// Stops the threads now (also done by the destructor).
    void stop();

    /// Where a local recording attaches to get the packets of every run of the encoder;
    /// lives as long as the pipeline.
    RecordingTap& recordingTap() { return m_recordingTap; }

    AVStreamStats stats();

private:
    /// Starts or stops the threads to match the sources. Called with m_mutex held.
    void update();
    /// The sender's reports (sender thread; m_mutex may be held by a thread joining it).
    void onAccepted(const std::string& streamName);
    void onBroken(int error);

    const Settings m_settings;
    const AnnounceCallback m_announce;
    const LinkCallbacks m_link;
    StreamStatistics m_stats;
    /// Declared before the encoder, which offers into it.
    RecordingTap m_recordingTap;
    /// Set from a break until the next acceptance, across sender restarts.
    std::atomic<bool> m_streamLost{false};

    mutable std::mutex m_mutex;
    VideoProfile m_profile;
    bool m_cameraOn = false;
    bool m_screenOn = false;
    int m_cameraFps = 0;
    int m_screenFps = 0;
    bool m_micOn = false;
    int m_selected = 1;
    /// Pictures dropped by the queues of earlier runs.
    uint64_t m_droppedBefore = 0;
    std::unique_ptr<PacketQueue> m_queue;
    std::unique_ptr<MediaEncoder> m_encoder;
    std::unique_ptr<RtmpPublisher> m_publisher;
};

}  // namespace avengine::media
