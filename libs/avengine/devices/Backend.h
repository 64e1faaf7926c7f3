#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "avengine/AVDevice.h"
#include "avengine/AVError.h"

namespace avengine::devices {

/// What a backend device is.
enum class DeviceKind { Camera, Screen, Microphone, Speaker };

/// A device as a backend lists it. Ids are unique across backends: each backend prefixes its
/// own (the screen, of which there is one, uses the screen device type as id).
struct DeviceEntry {
    std::string id;
    std::string name;
    DeviceKind kind = DeviceKind::Camera;
    /// The system's default device of its kind (the sound server's default source or sink).
    bool isDefault = false;
};

/// One captured picture: BGR24, rows top to bottom, 3 * width bytes per row. Valid only
/// during the sink call; the sink may change the pixels in place.
struct RawFrame {
    int width = 0;
    int height = 0;
    uint8_t* data = nullptr;
    uint32_t size = 0;
};

/// Receives frames on the backend's capture thread.
using FrameSink = std::function<void(RawFrame& frame)>;

/// Receives recorded sound on the backend's capture thread: 48 kHz mono signed 16-bit
/// samples, valid only during the call.
using SampleSink = std::function<void(const int16_t* samples, size_t count)>;

/// Adds sound into a fragment of 48 kHz mono signed 16-bit samples that is about to be played,
/// on the backend's playback thread; it must return quickly.
using PlaybackMixer = std::function<void(int16_t* samples, size_t count)>;

/// Told, on a watcher's thread, that the backend's devices may have changed; it must return
/// quickly and must not call into the backend.
using ChangeNotifier = std::function<void()>;

/// What a camera captures: width, height (0: the device's default) and fps. Audio devices use
/// nothing.
struct CaptureSettings {
    int width = 0;
    int height = 0;
    int fps = 15;
};

/// What a desktop capture starts with.
struct ScreenCaptureSettings {
    AVCaptureTarget target;
    /// Top-level windows (the window system's numbers) that desktop pictures leave out.
    std::vector<uint64_t> excludedWindows;
    int fps = 10;
};

/// Told on a desktop capture's thread that the shared window `lost` was closed and that the
/// capture has gone on with `replacement` (a monitor target). It must return quickly and must
/// not call into the stream.
using TargetLostSink =
    std::function<void(const AVCaptureTarget& lost, const AVCaptureTarget& replacement)>;

/// A running capture or playback. Destroying it stops the backend's thread: it signals the
/// thread, joins it and then releases the device, so no sink call is running or will follow
/// once the destructor has returned.
class Stream {
public:
    virtual ~Stream() = default;
};

/// A running desktop capture, whose target and left-out windows can change while it runs.
class ScreenStream : public Stream {
public:
    /// Goes over to another target from the next picture on; callable from any thread.
    virtual void setTarget(const AVCaptureTarget& target) = 0;
    /// Replaces the left-out windows from the next picture on; callable from any thread.
    virtual void setExcludedWindows(const std::vector<uint64_t>& windows) = 0;
};

/// A running watcher of plug events. Destroying it stops its thread: it signals the thread,
/// joins it and then releases what it watched, so no notifier call is running or will follow
/// once the destructor has returned.
class Watch {
public:
    virtual ~Watch() = default;
};

/// Which test hooks the backends obey, from the library's configuration.
struct BackendOptions {
    /// When set, the test-pattern camera is present only while this file exists.
    std::string testPatternPresenceFile;
    /// Opening the test-pattern camera answers kErrDeviceBusy, as a camera that another
    /// program holds does.
    bool testPatternBusy = false;
};

/// One source of devices (a folder under devices/). Enumeration and opening may block
/// briefly (a server round trip) and are called from library threads, never concurrently on
/// the same backend. A watcher runs beside them and shares nothing with them.
class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* name() const = 0;
    /// True for backends of microphones and speakers, false for cameras and screens.
    virtual bool providesAudio() const = 0;
    /// The devices present now; empty when the hardware or server is absent.
    virtual std::vector<DeviceEntry> enumerate() = 0;
    /// Starts capture of a listed camera. Returns 0 and sets stream, or an AVError code
    /// (kErrDeviceNotFound, kErrDeviceFailed, kErrDeviceBusy); backends without cameras answer
    /// kErrDeviceNotSupported.
    virtual int open(const DeviceEntry& device, const CaptureSettings& settings, FrameSink sink,
                     std::unique_ptr<Stream>& stream) {
        (void)device;
        (void)settings;
        (void)sink;
        (void)stream;
        return kErrDeviceNotSupported;
    }
    /// Starts capture of a listed desktop; lost is told when a shared window closes. Returns
    /// as open(); backends without a desktop answer kErrDeviceNotSupported.
    virtual int openScreen(const DeviceEntry& device, const ScreenCaptureSettings& settings,
                           FrameSink sink, TargetLostSink lost,
                           std::unique_ptr<ScreenStream>& stream) {
        (void)device;
        (void)settings;
        (void)sink;
        (void)lost;
        (void)stream;
        return kErrDeviceNotSupported;
    }
    /// The desktop's monitors and windows, as AVScreenVideoDevice::listCaptureSources
    /// describes them. Unlike the calls above, callable from any thread at any time, also
    /// beside each other and a running capture. Returns 0 or kErrDeviceFailed.
    virtual int listCaptureSources(std::vector<AVCaptureSource>& sources) {
        (void)sources;
        return kErrDeviceFailed;
    }
    /// One picture of a source, as AVScreenVideoDevice::grabCaptureThumbnail describes it; a
    /// monitor's leaves out `excludedWindows`. Callable as listCaptureSources.
    virtual int grabCaptureThumbnail(const std::string& sourceId,
                                     const std::vector<uint64_t>& excludedWindows, int maxWidth,
                                     int maxHeight, std::vector<uint8_t>& bgr, int& width,
                                     int& height) {
        (void)sourceId;
        (void)excludedWindows;
        (void)maxWidth;
        (void)maxHeight;
        (void)bgr;
        (void)width;
        (void)height;
        return kErrDeviceFailed;
    }
    /// Starts a listed microphone whose samples go to sink. Returns as open(); backends
    /// without microphones answer kErrDeviceNotSupported.
    virtual int openMicrophone(const DeviceEntry& device, SampleSink sink,
                               std::unique_ptr<Stream>& stream) {
        (void)device;
        (void)sink;
        (void)stream;
        return kErrDeviceNotSupported;
    }
    /// Starts a listed speaker that plays what mixer adds to silence. Returns as open();
    /// backends without speakers answer kErrDeviceNotSupported.
    virtual int openSpeaker(const DeviceEntry& device, PlaybackMixer mixer,
                            std::unique_ptr<Stream>& stream) {
        (void)device;
        (void)mixer;
        (void)stream;
        return kErrDeviceNotSupported;
    }
    /// Starts watching for devices coming and going: notify is called, on the watcher's own
    /// thread, whenever the listing may have changed (spurious calls are allowed). Null when
    /// the backend has no plug events, the default.
    virtual std::unique_ptr<Watch> watch(ChangeNotifier notify) {
        (void)notify;
        return nullptr;
    }
};

/// Every backend compiled into the library, in listing order (made by the generated
/// registration file).
std::vector<std::unique_ptr<Backend>> createBackends(const BackendOptions& options);

}  // namespace avengine::devices
