#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

    /// Tells, exactly once per startLocalRecording that returned 0, on the context's callback
    /// thread, how the recording ended: 0 (stopLocalRecording, or the room was exited),
    /// kErrRecordingDiskFull or kErrRecordingFailed, with the files written (each complete and
    /// playable), in order. After kErrRecordingFailed the last of them ends with the last
    /// fragment written whole before the failure. Empty when the stream had no picture
    /// meanwhile (no camera or screen on, or publishing off).
    using LocalRecordingCallback = void (*)(int result, const std::vector<std::string>& files,
                                            void* data);
    /// Writes the own member's published stream to a local MP4 file at `path`: the same
    /// compressed packets the media server gets (nothing is encoded twice), from the next key
    /// frame on (one is asked for at once), also while the link to the media server is down.
    /// The file is fragmented, each fragment written out and synced to the disk once complete
    /// (at most a second long), so a crash or a power loss loses at most the last two seconds
    /// and leaves a playable file. A change of the picture's size, or the stream stopping and
    /// starting again, goes on in a new file beside it: "<name> (2).mp4", "<name> (3).mp4"...
    /// An existing file is never overwritten: the name then takes the next free number. The
    /// first file is created at once (empty until the first picture; removed again when none
    /// came). The free space of the file's volume is checked at the start and about every
    /// second: below minFreeBytes the recording is finished (the file stays complete) and ends
    /// with kErrRecordingDiskFull, as it does when a write finds the volume full. A disk too
    /// slow for the stream costs whole groups of pictures, never the stream's own pace. Returns
    /// kErrNotInRoom, kErrBusy (a recording runs), kErrInvalidArgument (path empty, not ending
    /// in ".mp4" in any case or with no name before it, or its folder missing),
    /// kErrRecordingDiskFull, kErrRecordingFailed (the file cannot be created), else 0 and the
    /// callback follows (a null callback is allowed: the end is then not told).
    virtual int startLocalRecording(const std::string& path, uint64_t minFreeBytes,
                                    LocalRecordingCallback callback, void* data) = 0;
    /// Finishes the recording: what is queued is written and the file closed with its index
    /// before this returns; the callback follows on the callback thread with 0, or with the
    /// failure that ended the recording just before (called on that thread, it follows once
    /// the current callback has returned). Exiting the room, and destroying the context, does
    /// the same before the exit's completion. Returns kErrNotStarted when no recording runs
    /// (one that ended by itself is told by its callback alone), else 0.
    virtual int stopLocalRecording() = 0;

protected:
    virtual ~AVVideoCtrl() = default;
};

}  // namespace avengine
