#pragma once

namespace avengine {

/// Switches of the audio processing applied to the own microphone. Owned by the context and
/// valid from the start completion with 0 until the context is destroyed; callable from any
/// thread. Each setter returns 0.
class AVAudioCtrl {
public:
    virtual int enableBoost(bool enable) = 0;
    virtual int enableAutoGain(bool enable) = 0;
    virtual int enableNoiseSuppression(bool enable) = 0;
    virtual int enableVoiceDetection(bool enable) = 0;
    virtual int enableEchoCancellation(bool enable) = 0;

    virtual bool isBoostEnabled() const = 0;
    virtual bool isAutoGainEnabled() const = 0;
    virtual bool isNoiseSuppressionEnabled() const = 0;
    virtual bool isVoiceDetectionEnabled() const = 0;
    virtual bool isEchoCancellationEnabled() const = 0;

protected:
    virtual ~AVAudioCtrl() = default;
};

/// State of the own video sending. Owned by the context and valid from the start completion
/// with 0 until the context is destroyed; callable from any thread.
class AVVideoCtrl {
public:
    /// True while a camera is open.
    virtual bool isCameraVideoSending() const = 0;
    /// True while the screen capture is open.
    virtual bool isScreenVideoSending() const = 0;

protected:
    virtual ~AVVideoCtrl() = default;
};

}  // namespace avengine
