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
#include "media/OwnStream.h"
#include "media/PacketQueue.h"
#include "media/RecordingTap.h"
#include "media/RtmpPublisher.h"
#include "media/StreamStatistics.h"

namespace avengine::media {

/// The own stream published with FFmpeg: while the camera or the screen is on it runs the
/// encoder thread and the sender thread (see MediaEncoder and RtmpPublisher); when both are off
/// it stops them (signal, join) and the connection closes. The announce and link callbacks
/// are called on the sender thread (see OwnStream).
class MediaPipeline final : public OwnStream {
public:
    MediaPipeline(Settings settings, const std::string& role, AnnounceCallback announce,
                  LinkCallbacks link = {});
    /// Stops the threads.
    ~MediaPipeline() override;

    MediaPipeline(const MediaPipeline&) = delete;
    MediaPipeline& operator=(const MediaPipeline&) = delete;

    /// A video source opened or closed; captureFps is the rate it delivers at.
    void setVideoSource(int srcType, bool on, int captureFps) override;
    void setMicrophone(bool on) override;
    /// kVideoSrcTypeCamera or kVideoSrcTypeScreen: the one sent while both are on.
    void selectSource(int srcType) override;
    /// A known quality role; others are ignored (the room refuses them first).
    void setRole(const std::string& role) override;
    /// The camera's capture settings for the current role.
    VideoProfile cameraProfile() const override;

    void offerPicture(int srcType, const uint8_t* bgr, int width, int height) override;
    void offerSamples(const int16_t* samples, size_t count) override;

    /// Stops the threads now (also done by the destructor).
    void stop() override;

    /// Where a local recording attaches to get the packets of every run of the encoder;
    /// lives as long as the pipeline.
    RecordingTap& recordingTap() override { return m_recordingTap; }

    AVStreamStats stats() override;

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
