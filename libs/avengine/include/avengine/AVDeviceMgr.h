#pragma once

#include <string>

#include "avengine/AVDevice.h"

namespace avengine {

/// A set of devices of one kind (audio or video) with their open state.
///
/// Owned by the context; valid from the enter-room completion with 0 up to the exit-room
/// completion. All functions may be called from any thread and never block on a device.
class AVDeviceMgr {
public:
    /// Reports the end of an open or close: called exactly once per selection call that
    /// returned 0, on a library thread, with the device's id and the result (0 or an AVError).
    using DeviceOperationCallback = void (*)(AVDeviceMgr* manager,
                                             AVDevice::DeviceOperation operation,
                                             const std::string& deviceId, int result, void* data);
    /// Reports that the set of present devices changed (a device was plugged in or out, or the
    /// sound server's default device changed), on the callback thread, once per change the
    /// manager noticed. The backends' own plug events trigger it while the manager exists; a
    /// listing (getDeviceByType) that finds a change triggers it too.
    using DeviceChangeCallback = void (*)(AVDeviceMgr* manager, void* data);

    /// Replaces the operation callback (null: results are dropped).
    virtual int setDeviceOperationCallback(DeviceOperationCallback callback, void* data) = 0;
    /// Replaces the change callback (null: no notification).
    virtual int setDeviceChangeCallback(DeviceChangeCallback callback, void* data) = 0;

    /// The device with this id, or null when no present device has it; an unplugged device is
    /// still found while it is open, until it is closed. The pointer stays valid as long as the
    /// manager.
    virtual AVDevice* getDeviceById(const std::string& id) = 0;
    /// Lists the present devices of a type (one of the kDeviceType constants). Stores a new
    /// array of count device pointers in *devices (null when count is 0) and returns count,
    /// or a negative AVError when the arguments are wrong. The caller frees the array with
    /// freeDeviceArray; the devices themselves stay owned by the manager.
    virtual int getDeviceByType(const std::string& type, AVDevice*** devices) = 0;
    /// Frees an array returned by getDeviceByType; null is allowed.
    virtual void freeDeviceArray(AVDevice** devices) = 0;

    /// Opens (on) or closes (off) a capture device: camera, screen or microphone. Returns
    /// kErrDeviceNotFound or kErrDeviceNotSupported without a callback, else 0 and the
    /// operation callback follows. Opening an open device or closing a closed one completes
    /// with 0. An open device that has been unplugged can still be closed (it is no longer
    /// listed, and opening it answers kErrDeviceNotFound); until then a camera keeps delivering its
    /// last picture, so the published stream shows it frozen, and a microphone delivers nothing
    /// (the stream's sound becomes silence). A camera that another program holds completes with
    /// kErrDeviceBusy.
    virtual int selectInputDevice(const std::string& id, bool on) = 0;
    /// As selectInputDevice for an output: speaker or remote video sink.
    virtual int selectOutputDevice(const std::string& id, bool on) = 0;

protected:
    virtual ~AVDeviceMgr() = default;
};

/// The sound level of the open microphone over one window of 50 ms of its samples.
struct AVAudioLevel {
    /// False while no microphone is open (the figures are then the floor).
    bool micOpen = false;
    /// Highest sample and root mean square of the window, in dB relative to full scale
    /// (0 is the loudest a sample can be); digital silence reads kAudioLevelFloorDbfs.
    float peakDbfs = -100.0f;
    float rmsDbfs = -100.0f;
    /// Windows measured since the microphone was opened; unchanged means no new samples.
    unsigned long long windows = 0;
};

/// The lowest level reported: digital silence and anything quieter.
inline constexpr float kAudioLevelFloorDbfs = -100.0f;

/// Microphones ("\audio\mic") and speakers ("\audio\player").
class AVAudioDeviceMgr : public AVDeviceMgr {
public:
    /// Reads the level of the open microphone's latest 50 ms window. Never blocks; callable as
    /// often as a meter is drawn. Returns 0.
    virtual int getMicLevel(AVAudioLevel& level) = 0;
    /// Plays a sine tone through the open speaker, mixed into what it plays, and returns at
    /// once: 0, kErrInvalidArgument (frequency outside 20..20000 Hz, duration outside
    /// 1..10000 ms) or kErrNotStarted when no speaker is open. A new tone replaces one still
    /// playing.
    virtual int playTestTone(int frequencyHz, int durationMs) = 0;
};

/// Cameras ("\video\camera"), the local screen ("\video\local_screen_video") and the remote
/// video sinks ("\video\remote_video", "\video\remote_screen_video").
class AVVideoDeviceMgr : public AVDeviceMgr {};

}  // namespace avengine
