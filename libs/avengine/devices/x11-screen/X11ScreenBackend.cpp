#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "Backend.h"
#include "MonitorList.h"
#include "ScreenPictureStream.h"
#include "TargetPicture.h"
#include "WindowList.h"
#include "XConnection.h"
#include "avengine/AVError.h"

namespace avengine::devices {
namespace {

/// Keeps a capture's connection. A base of the stream declared before the picture stream, so
/// that the connection outlives the picture that uses it.
struct OwnConnection {
    std::unique_ptr<XConnection> connection;
};

class X11ScreenStream final : private OwnConnection, public ScreenPictureStream<TargetPicture> {
public:
    X11ScreenStream(std::unique_ptr<XConnection> connection, const ScreenCaptureSettings& settings,
                    FrameSink sink, TargetLostSink lost)
        : OwnConnection{std::move(connection)},
          ScreenPictureStream("avengine-x11-screen", settings, std::move(sink), std::move(lost),
                              *OwnConnection::connection) {}
};

/// The target of a source id for a single picture; false when there is no such source.
bool thumbnailTarget(XConnection& connection, const std::string& sourceId,
                     AVCaptureTarget& target) {
    const auto monitorExists = [&connection](const std::string& name) {
        const std::vector<Monitor> monitors = listMonitors(connection);
        return std::any_of(monitors.begin(), monitors.end(),
                           [&name](const Monitor& monitor) { return monitor.name == name; });
    };
    const auto windowExists = [&connection](uint64_t window) {
        PixelRect rect;
        return windowRect(connection, static_cast<Window>(window), rect);
    };
    return targetOfSourceId(sourceId, monitorExists, windowExists, target);
}

/// The X11 desktop, listed while a display can be opened. Every call makes a connection of its
/// own (a capture keeps its one until stopped), so the calls share nothing and may run on any
/// thread at once.
class X11ScreenBackend final : public Backend {
public:
    const char* name() const override { return "x11-screen"; }
    bool providesAudio() const override { return false; }

    std::vector<DeviceEntry> enumerate() override {
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name || !XConnection::open()) {
            return {};
        }
        return {DeviceEntry{kDeviceTypeLocalScreenVideo, std::string("X11 display ") + name,
                            DeviceKind::Screen}};
    }

    int openScreen(const DeviceEntry& device, const ScreenCaptureSettings& settings, FrameSink sink,
                   TargetLostSink lost, std::unique_ptr<ScreenStream>& stream) override {
        if (device.kind != DeviceKind::Screen) {
            return kErrDeviceNotFound;
        }
        auto connection = XConnection::open();
        if (!connection) {
            return kErrDeviceFailed;
        }
        {
            // A first picture on a connection of its own tells whether the screen can be read
            // and the region lies on it.
            TargetPicture probe(*connection);
            probe.setTarget(settings.target);
            BgrCanvas canvas;
            const TargetPicture::Result result = probe.take(canvas);
            if (result == TargetPicture::Result::Failed || result == TargetPicture::Result::Empty) {
                return kErrDeviceFailed;
            }
        }
        stream = std::make_unique<X11ScreenStream>(std::move(connection), settings, std::move(sink),
                                                   std::move(lost));
        return kOk;
    }

    int listCaptureSources(std::vector<AVCaptureSource>& sources) override {
        sources.clear();
        auto connection = XConnection::open();
        if (!connection) {
            return kErrDeviceFailed;
        }
        for (const Monitor& monitor : listMonitors(*connection)) {
            sources.push_back(monitorCaptureSource(monitor));
        }
        for (const SharableWindow& window : listWindows(*connection)) {
            sources.push_back(windowCaptureSource(window.client, window));
        }
        return connection->alive() ? kOk : kErrDeviceFailed;
    }

    int grabCaptureThumbnail(const std::string& sourceId,
                             const std::vector<uint64_t>& excludedWindows, int maxWidth,
                             int maxHeight, std::vector<uint8_t>& bgr, int& width,
                             int& height) override {
        auto connection = XConnection::open();
        if (!connection) {
            return kErrDeviceFailed;
        }
        AVCaptureTarget target;
        if (!thumbnailTarget(*connection, sourceId, target)) {
            return connection->alive() ? kErrDeviceNotFound : kErrDeviceFailed;
        }
        TargetPicture picture(*connection);
        return takeThumbnail(picture, target, excludedWindows, maxWidth, maxHeight, bgr, width,
                             height);
    }
};

}  // namespace

std::unique_ptr<Backend> createX11ScreenBackend(const BackendOptions&) {
    // Listing runs on the caller's thread while capture threads use their own connections; Xlib
    // is only safe across threads once told so, before its first call.
    XInitThreads();
    return std::make_unique<X11ScreenBackend>();
}

}  // namespace avengine::devices
