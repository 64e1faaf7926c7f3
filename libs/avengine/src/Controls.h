#pragma once

#include <atomic>

#include "avengine/AVControl.h"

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

/// Which local videos are being sent; the context updates it as devices open and close.
class VideoCtrl final : public AVVideoCtrl {
public:
    bool isCameraVideoSending() const override { return m_camera; }
    bool isScreenVideoSending() const override { return m_screen; }

    void setCameraVideoSending(bool on) { m_camera = on; }
    void setScreenVideoSending(bool on) { m_screen = on; }

    ~VideoCtrl() override = default;

private:
    std::atomic<bool> m_camera{false};
    std::atomic<bool> m_screen{false};
};

}  // namespace avengine
