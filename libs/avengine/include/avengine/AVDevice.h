#pragma once

#include <string>

#include "avengine/VideoFrame.h"

namespace avengine {

/// Device types, which are also the ids of the devices that exist at most once per manager
/// (the local screen and the two remote video sinks).
inline constexpr const char kDeviceTypeCamera[] = "\\video\\camera";
inline constexpr const char kDeviceTypeRemoteVideo[] = "\\video\\remote_video";
inline constexpr const char kDeviceTypeLocalScreenVideo[] = "\\video\\local_screen_video";
inline constexpr const char kDeviceTypeRemoteScreenVideo[] = "\\video\\remote_screen_video";
inline constexpr const char kDeviceTypeMic[] = "\\audio\\mic";
inline constexpr const char kDeviceTypePlayer[] = "\\audio\\player";
inline constexpr const char kDeviceTypeAccompany[] = "\\audio\\accompany";

/// A capture or playback device known to a device manager.
///
/// Devices are owned by their manager and live as long as it does (until the room is exited).
/// getType() says which interface the device implements: a camera is an AVCameraDevice, the
/// local screen an AVScreenVideoDevice, the remote video sinks AVVideoDevice; the caller
/// static_casts accordingly. All functions may be called from any thread.
class AVDevice {
public:
    /// What a device-operation callback reports.
    enum DeviceOperation : int {
        DeviceOperationNone = 0,
        DeviceOperationOpen = 1,
        DeviceOperationClose = 2,
    };

    /// Descriptive information about a device.
    struct Info {
        /// Human-readable name, for example the camera's card name or the PulseAudio
        /// description.
        std::string name;
        /// Which backend provides the device ("test-pattern", "v4l2", "x11-screen", "pulse",
        /// "room").
        std::string backend;
        /// True for the system's default device of its kind (PulseAudio's default source or
        /// sink) as of the last listing; at most one per kind.
        bool isDefault = false;
    };

    virtual std::string getId() const = 0;
    virtual std::string getType() const = 0;
    virtual Info getInfo() const = 0;
    /// True between a successful open and the next successful close.
    virtual bool isSelected() const = 0;

protected:
    virtual ~AVDevice() = default;
};

/// A device that delivers video frames to a preview callback.
class AVVideoDevice : public AVDevice {
public:
    /// How the receiver wants frames.
    struct PreviewParam {
        /// Identifier of the room member whose frames are wanted (empty: any member).
        std::string identifier;
        /// Wanted size; 0 leaves the device's own size. Local capture devices use it as the
        /// capture size, the remote sinks ignore it.
        int width = 0;
        int height = 0;
        /// Only kColorFormatBgr24 is supported.
        int colorFormat = kColorFormatBgr24;
    };

    /// Called on the device's capture thread once per frame; the frame is valid only during
    /// the call.
    using PreviewCallback = void (*)(const VideoFrame* frame, void* data);

    /// Returns 0, or kErrInvalidArgument for a colour format other than kColorFormatBgr24.
    virtual int setPreviewParam(const PreviewParam& param) = 0;
    /// Replaces the callback (null stops delivery). Takes effect from the next frame; once this
    /// returns, the previous callback is not running and will not be called again.
    virtual int setPreviewCallback(PreviewCallback callback, void* data) = 0;
};

/// A local camera.
class AVCameraDevice : public AVVideoDevice {
public:
    /// Called on the capture thread before the preview callback; it may change the pixels in
    /// place but not the frame's size or format.
    using PreTreatmentCallback = void (*)(VideoFrame* frame, void* data);

    virtual int setPreTreatmentCallback(PreTreatmentCallback callback, void* data) = 0;
};

/// The local desktop capture.
class AVScreenVideoDevice : public AVVideoDevice {
public:
    /// Region of the desktop to capture (right and bottom exclusive) and frames per second
    /// (1 to 60). The region is clipped to the display. Takes effect at the next open.
    /// Returns 0, or kErrInvalidArgument for an empty region or a rate out of range.
    virtual int setScreenCaptureParam(int left, int top, int right, int bottom, int fps) = 0;
    /// Capture setting applied after the device has been opened: 1 keeps the picture at the
    /// region's full size, 2 halves width and height. Returns 0 or kErrInvalidArgument.
    virtual int setCaptureSetting(int setting) = 0;
};

/// A local microphone (PulseAudio source).
class AVMicDevice : public AVDevice {};

/// A local speaker (PulseAudio sink).
class AVPlayerDevice : public AVDevice {};

}  // namespace avengine
