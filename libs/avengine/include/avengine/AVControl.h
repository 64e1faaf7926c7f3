#pragma once

#include <cstdint>
#include <string>

namespace avengine {

/// Figures of the own member's published stream, as AVVideoCtrl::getStreamStats reads them.
struct AVStreamStats {
    /// True while the stream is connected to the media server and accepted.
    bool publishing = false;
    /// The stream's name on the media server; empty before one was issued.
    std::string streamName;
    /// Picture being encoded now; 0 while no video source is on.
    int width = 0;
    int height = 0;
    /// Bits per second handed to the network, averaged over the last two seconds.
    uint64_t bitrateSent = 0;
    uint64_t videoFramesEncoded = 0;
    /// Pictures dropped whole (groups of pictures) because the link stalled.
    uint64_t videoFramesDropped = 0;
    uint64_t audioFramesEncoded = 0;
    /// Packets waiting between the encoder and the sender.
    int queueDepth = 0;
    /// Connections made again after a broken one.
    int reconnects = 0;
    /// The last failure (an AVError code, 0 for none) and its description.
    int lastError = 0;
    std::string lastErrorText;
};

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

    /// Chooses which picture the own member's stream carries while both are on:
    /// kVideoSrcTypeCamera (1, the default) or kVideoSrcTypeScreen (2). When the chosen one is
    /// off the stream carries the other. The stream stays the same across a change; the next
    /// picture is a key frame. Returns 0 or kErrInvalidArgument.
    virtual int selectSendingSource(int videoSrcType) = 0;
    /// Reads the figures of the own member's stream. Returns 0, or kErrNotInRoom outside a
    /// room (stats untouched).
    virtual int getStreamStats(AVStreamStats& stats) const = 0;

protected:
    virtual ~AVVideoCtrl() = default;
};

}  // namespace avengine
