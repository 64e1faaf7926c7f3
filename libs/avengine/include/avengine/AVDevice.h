#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
        /// "room"; on Windows "media-foundation", "dxgi-screen", "wasapi").
        std::string backend;
        /// True for the system's default device of its kind (PulseAudio's default source or
        /// sink, WASAPI's default endpoint) as of the last listing; at most one per kind.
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

/// Something the desktop capture can show whole: a monitor or a top-level window.
struct AVCaptureSource {
    enum Kind : int { Monitor = 1, Window = 2 };

    Kind kind = Monitor;
    /// Stable while the source exists, unique among the sources: "monitor:" followed by the
    /// monitor's name, or "window:" followed by the window's number in lower-case hexadecimal
    /// without a prefix ("window:3a00007").
    std::string id;
    /// Monitor: its name as the window system gives it ("DP-1"); window: its title (UTF-8).
    std::string title;
    /// Window: the name of the program that owns it (its class), by which a later run can find
    /// the same program's window again; empty for a monitor.
    std::string application;
    /// Where it lies on the desktop, in desktop pixels.
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    /// The primary monitor (exactly one monitor is); false for windows.
    bool primary = false;
};

/// What the desktop capture shows.
struct AVCaptureTarget {
    enum Kind : int {
        /// A rectangle of the desktop: left, top, right, bottom (right and bottom exclusive).
        Region = 0,
        /// The monitor whose AVCaptureSource id is `sourceId`; "" is the primary monitor.
        Monitor = 1,
        /// The window whose AVCaptureSource id is `sourceId`: its own content, also while it
        /// is moved, resized or covered by another window.
        Window = 2,
    };

    Kind kind = Monitor;
    std::string sourceId;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

/// The local desktop capture.
///
/// Monitor and region pictures never show the excluded windows (setExcludedWindows): the
/// capture shows what lies beneath them instead, or black where the window system cannot give
/// that (an X server without the Composite extension). Until a target is chosen the capture
/// shows the primary monitor.
class AVScreenVideoDevice : public AVVideoDevice {
public:
    /// Told on the context's callback thread that the shared window was closed: the capture
    /// has already gone on with a monitor (the one most of the window was on, else the
    /// primary one), whose source id is given; getCaptureTarget names it. Once per closed
    /// window; not told when another target was chosen before the capture noticed.
    using CaptureTargetLostCallback = void (*)(const std::string& monitorSourceId, void* data);

    /// Region of the desktop to capture (right and bottom exclusive) and frames per second
    /// (1 to 60). The region is clipped to the display. The region becomes the target as with
    /// setCaptureTarget (at once while open); the rate takes effect at the next open.
    /// Returns 0, or kErrInvalidArgument for an empty region or a rate out of range.
    virtual int setScreenCaptureParam(int left, int top, int right, int bottom, int fps) = 0;
    /// Capture setting applied after the device has been opened: 1 keeps the picture at the
    /// region's full size, 2 halves width and height. Returns 0 or kErrInvalidArgument.
    virtual int setCaptureSetting(int setting) = 0;

    /// The monitors (primary first, then from left to right) and the visible top-level
    /// windows (topmost first) that can be shared, into `sources`: those with a title and a
    /// size, and under a window manager only the windows it manages. Returns 0, or
    /// kErrDeviceFailed when there is no display. Takes a few round trips to the window system
    /// per window.
    virtual int listCaptureSources(std::vector<AVCaptureSource>& sources) = 0;
    /// A picture of a source as it is now, scaled down (aspect kept) to fit maxWidth x
    /// maxHeight, BGR24 rows of 3 x width bytes, into bgr, width and height. A window's
    /// picture is its own content, also where it is covered; a monitor's leaves out the
    /// excluded windows. A picture smaller than the box keeps its size. Returns 0,
    /// kErrInvalidArgument (size below 1), kErrDeviceNotFound (no such source any more) or
    /// kErrDeviceFailed. Blocks for one capture; callable from any thread, beside a running
    /// capture.
    virtual int grabCaptureThumbnail(const std::string& sourceId, int maxWidth, int maxHeight,
                                     std::vector<uint8_t>& bgr, int& width, int& height) = 0;
    /// Chooses what is captured. While the capture is open it goes over to the new target
    /// without closing (the next picture shows it; its size may differ); otherwise it applies
    /// at the next open. setScreenCaptureParam sets a Region target. Returns 0,
    /// kErrInvalidArgument (empty region) or kErrDeviceNotFound (no such source listed now by
    /// listCaptureSources, or no display); a region is clipped to the desktop when captured
    /// (a region wholly outside it gives no pictures, and opening with it fails with
    /// kErrDeviceFailed). A monitor that goes away while captured
    /// gives way to the primary one. A shared window that is hidden (minimized) shows its
    /// last content.
    virtual int setCaptureTarget(const AVCaptureTarget& target) = 0;
    virtual AVCaptureTarget getCaptureTarget() = 0;
    /// Top-level windows, by the window system's own number (an X11 window id, a Windows
    /// handle), that monitor and region pictures leave out; a window the window manager has
    /// framed is left out with its frame. Replaces the earlier set and applies from the next
    /// picture. Numbers of windows that do not exist are ignored. Returns 0.
    virtual int setExcludedWindows(const std::vector<uint64_t>& nativeWindowIds) = 0;
    /// Replaces the callback (null: not told).
    virtual int setCaptureTargetLostCallback(CaptureTargetLostCallback callback, void* data) = 0;
};

/// A local microphone (a PulseAudio source, a WASAPI capture endpoint).
class AVMicDevice : public AVDevice {};

/// A local speaker (a PulseAudio sink, a WASAPI render endpoint).
class AVPlayerDevice : public AVDevice {};

}  // namespace avengine
