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
    /// Reports that the set of devices changed, on a library thread.
    using DeviceChangeCallback = void (*)(AVDeviceMgr* manager, void* data);

    /// Replaces the operation callback (null: results are dropped).
    virtual int setDeviceOperationCallback(DeviceOperationCallback callback, void* data) = 0;
    /// Replaces the change callback (null: no notification).
    virtual int setDeviceChangeCallback(DeviceChangeCallback callback, void* data) = 0;

    /// The device with this id, or null. The pointer stays valid as long as the manager.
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
    /// with 0.
    virtual int selectInputDevice(const std::string& id, bool on) = 0;
    /// As selectInputDevice for an output: speaker or remote video sink.
    virtual int selectOutputDevice(const std::string& id, bool on) = 0;

protected:
    virtual ~AVDeviceMgr() = default;
};

/// Microphones ("\audio\mic") and speakers ("\audio\player").
class AVAudioDeviceMgr : public AVDeviceMgr {};

/// Cameras ("\video\camera"), the local screen ("\video\local_screen_video") and the remote
/// video sinks ("\video\remote_video", "\video\remote_screen_video").
class AVVideoDeviceMgr : public AVDeviceMgr {};

}  // namespace avengine
