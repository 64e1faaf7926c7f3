#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "LocalRecording.h"
#include "avengine/AVControl.h"
#include "avengine/AVError.h"
#include "avengine/VideoFrame.h"
#include "media/OwnStream.h"

namespace avengine {

/// The audio processing switches. The local pipeline keeps them as state; they take effect
/// where audio is processed.
class AudioCtrl final : public AVAudioCtrl {
public:
    int enableBoost(bool enable) override { return set(m_boost, enable); }
    int enableAutoGain(bool enable) override { return set(m_autoGain, enable); }
    int enableNoiseSuppression(bool enable) override { return set(m_noiseSuppression, enable); }
    int enableVoiceDetection(bool enable) override { return set(m_voiceDetection, enable); }
    int enableEchoCancellation(bool enable) override { return set(m_echoCancellation, enable); }

    bool isBoostEnabled() const override { return m_boost; }
    bool isAutoGainEnabled() const override { return m_autoGain; }
    bool isNoiseSuppressionEnabled() const override { return m_noiseSuppression; }
    bool isVoiceDetectionEnabled() const override { return m_voiceDetection; }
    bool isEchoCancellationEnabled() const override { return m_echoCancellation; }

    ~AudioCtrl() override = default;

private:
    static int set(std::atomic<bool>& flag, bool enable) {
        flag = enable;
        return 0;
    }

    std::atomic<bool> m_boost{false};
    std::atomic<bool> m_autoGain{true};
    std::atomic<bool> m_noiseSuppression{false};
    std::atomic<bool> m_voiceDetection{false};
    std::atomic<bool> m_echoCancellation{false};
};

/// Which local videos are being sent, which of them the own stream carries, the stream's
/// figures and its local recording. The context updates it as devices open and close and as
/// rooms are entered and left. Callable from any thread.
class VideoCtrl final : public AVVideoCtrl {
public:
    bool isCameraVideoSending() const override { return m_camera; }
    bool isScreenVideoSending() const override { return m_screen; }

    int selectSendingSource(int videoSrcType) override {
        if (videoSrcType != kVideoSrcTypeCamera && videoSrcType != kVideoSrcTypeScreen) {
            return kErrInvalidArgument;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sendingSource = videoSrcType;
        if (m_pipeline) {
            m_pipeline->selectSource(videoSrcType);
        }
        return kOk;
    }

    int getStreamStats(AVStreamStats& stats) const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_inRoom) {
            return kErrNotInRoom;
        }
        stats = m_pipeline ? m_pipeline->stats() : AVStreamStats();
        return kOk;
    }

    int startLocalRecording(const std::string& path, uint64_t minFreeBytes,
                            LocalRecordingCallback callback, void* data) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_inRoom || !m_recording) {
            return kErrNotInRoom;
        }
        return m_recording->start(path, minFreeBytes, callback, data);
    }

    int stopLocalRecording() override {
        std::shared_ptr<LocalRecording> recording;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            recording = m_recording;
        }
        // Finished without the lock: the figures stay readable while the queue is written.
        return recording ? recording->stop() : kErrNotStarted;
    }

    void setCameraVideoSending(bool on) { m_camera = on; }
    void setScreenVideoSending(bool on) { m_screen = on; }

    /// The room entry's stream (null with publishing off) and local recording. Cleared before
    /// the pipeline is stopped and dropped; once this returns no call into the old pipeline is
    /// running.
    void setRoomMedia(bool inRoom, media::OwnStream* pipeline,
                      std::shared_ptr<LocalRecording> recording) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_inRoom = inRoom;
        m_pipeline = pipeline;
        m_recording = std::move(recording);
        if (m_pipeline) {
            m_pipeline->selectSource(m_sendingSource);
        }
    }

    ~VideoCtrl() override = default;

private:
    std::atomic<bool> m_camera{false};
    std::atomic<bool> m_screen{false};
    mutable std::mutex m_mutex;
    bool m_inRoom = false;
    int m_sendingSource = kVideoSrcTypeCamera;
    media::OwnStream* m_pipeline = nullptr;
    std::shared_ptr<LocalRecording> m_recording;
};

}  // namespace avengine
