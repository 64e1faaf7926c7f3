#pragma once

#include <memory>
#include <string>

namespace platform {

/// The level controls of one microphone: its master volume and its hardware boost stage.
///
/// The live polling pulls both back every two seconds, so that an automatic gain control
/// elsewhere cannot leave the teacher's microphone overdriven. Either control may be missing (no
/// sound server, no boost stage on the hardware); the setters then do nothing and answer false.
/// Threads: an object is made, used and destroyed on one thread, which need not be the GUI
/// thread (the polling's own thread does it); each call, the creation included, blocks at most a
/// short, bounded time.
class MicrophoneLevel {
public:
    /// The controls of the capture device `deviceId` as the audio/video library names it; an
    /// empty or unknown id means the system's default capture device. Never null.
    static std::unique_ptr<MicrophoneLevel> forDevice(const std::string& deviceId);

    virtual ~MicrophoneLevel() = default;
    virtual bool hasVolume() const = 0;
    virtual bool hasBoost() const = 0;
    /// Sets the master volume, 0.0 (silent) to 1.0 (full).
    virtual bool setVolumeScalar(float scalar) = 0;
    /// Sets the boost stage on every channel, in decibels.
    virtual bool setBoostDecibels(float decibels) = 0;
};

}  // namespace platform
