#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "Backend.h"
#include "CaptureSourceIds.h"
#include "MonitorList.h"
#include "PacedThread.h"
#include "TargetPicture.h"
#include "ThumbnailScaler.h"
#include "WindowList.h"
#include "XConnection.h"
#include "avengine/AVError.h"

namespace avengine::devices {
namespace {

/// The capture thread and the target it shows. The target and the excluded windows are
/// handed over under the mutex and taken up by the thread before its next picture.
class X11ScreenStream final : public ScreenStream {
public:
    X11ScreenStream(std::unique_ptr<XConnection> connection, const ScreenCaptureSettings& settings,
                    FrameSink sink, TargetLostSink lost)
        : m_connection(std::move(connection)),
          m_picture(*m_connection),
          m_sink(std::move(sink)),
          m_lost(std::move(lost)),
          m_target(settings.target),
          m_excluded(settings.excludedWindows),
          m_thread("avengine-x11-screen", settings.fps, [this] { return tick(); }) {}

    void setTarget(const AVCaptureTarget& target) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_target = target;
        ++m_generation;
    }

    void setExcludedWindows(const std::vector<uint64_t>& windows) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_excluded = windows;
        ++m_generation;
    }

private:
    bool tick() {
        uint64_t generation = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            generation = m_generation;
            if (generation != m_takenGeneration) {
                m_picture.setExcludedWindows(m_excluded);
                m_picture.setTarget(m_target);
                m_takenGeneration = generation;
            }
        }
        const TargetPicture::Result result = m_picture.take(m_canvas);
        if (result == TargetPicture::Result::Failed) {
            return false;
        }
        if (result == TargetPicture::Result::WindowGone) {
            windowGone(generation);
            return true;
        }
        if (result == TargetPicture::Result::Taken) {
            RawFrame frame{m_canvas.width(), m_canvas.height(), m_canvas.data(),
                           static_cast<uint32_t>(m_canvas.byteSize())};
            m_sink(frame);
        }
        return true;
    }

    /// Goes on with the monitor the window was on, unless another target was chosen
    /// meanwhile (the window's loss then no longer matters); the next picture shows it.
    void windowGone(uint64_t generation) {
        const AVCaptureTarget lost = m_picture.target();
        const AVCaptureTarget replacement = m_picture.monitorOfLostWindow();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_generation != generation) {
                return;
            }
            m_target = replacement;
            ++m_generation;
        }
        m_lost(lost, replacement);
    }

    /// Declared first: the picture uses the connection to its end.
    std::unique_ptr<XConnection> m_connection;
    TargetPicture m_picture;
    BgrCanvas m_canvas;
    const FrameSink m_sink;
    const TargetLostSink m_lost;
    std::mutex m_mutex;
    AVCaptureTarget m_target;
    std::vector<uint64_t> m_excluded;
    /// Counts the changes of target and excluded windows; the thread compares it with the
    /// generation it took up last.
    uint64_t m_generation = 1;
    uint64_t m_takenGeneration = 0;
    /// Declared last: started once everything it uses exists, stopped first.
    PacedThread m_thread;
};

/// The target of a source id for a single picture; false when there is no such source.
bool thumbnailTarget(XConnection& connection, const std::string& sourceId,
                     AVCaptureTarget& target) {
    std::string name;
    uint64_t window = 0;
    if (parseMonitorSourceId(sourceId, name)) {
        for (const Monitor& monitor : listMonitors(connection)) {
            if (monitor.name == name) {
                target.kind = AVCaptureTarget::Monitor;
                target.sourceId = sourceId;
                return true;
            }
        }
        return false;
    }
    PixelRect rect;
    if (parseWindowSourceId(sourceId, window) &&
        windowRect(connection, static_cast<Window>(window), rect)) {
        target.kind = AVCaptureTarget::Window;
        target.sourceId = sourceId;
        return true;
    }
    return false;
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
            AVCaptureSource source;
            source.kind = AVCaptureSource::Monitor;
            source.id = monitorSourceId(monitor.name);
            source.title = monitor.name;
            source.left = monitor.rect.left;
            source.top = monitor.rect.top;
            source.width = monitor.rect.width;
            source.height = monitor.rect.height;
            source.primary = monitor.primary;
            sources.push_back(std::move(source));
        }
        for (const SharableWindow& window : listWindows(*connection)) {
            AVCaptureSource source;
            source.kind = AVCaptureSource::Window;
            source.id = windowSourceId(window.client);
            source.title = window.title;
            source.application = window.application;
            source.left = window.rect.left;
            source.top = window.rect.top;
            source.width = window.rect.width;
            source.height = window.rect.height;
            sources.push_back(std::move(source));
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
        picture.setExcludedWindows(excludedWindows);
        picture.setTarget(target);
        BgrCanvas canvas;
        switch (picture.take(canvas)) {
            case TargetPicture::Result::Taken:
                scaleToFit(canvas, maxWidth, maxHeight, bgr, width, height);
                return kOk;
            case TargetPicture::Result::WindowGone:
                return kErrDeviceNotFound;
            default:
                return kErrDeviceFailed;
        }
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
