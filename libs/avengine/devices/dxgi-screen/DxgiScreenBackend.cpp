#include <windows.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "Backend.h"
#include "CaptureSourceIds.h"
#include "PacedThread.h"
#include "ScreenPicture.h"
#include "ThumbnailScaler.h"
#include "WinMonitorList.h"
#include "WinWindowList.h"
#include "avengine/AVError.h"

namespace avengine::devices {
namespace {

/// The capture thread and the target it shows. The target and the excluded windows are
/// handed over under the mutex and taken up by the thread before its next picture; the
/// picture (with its duplication and GDI objects) is used by the capture thread only.
class DxgiScreenStream final : public ScreenStream {
public:
    DxgiScreenStream(const ScreenCaptureSettings& settings, FrameSink sink, TargetLostSink lost)
        : m_sink(std::move(sink)),
          m_lost(std::move(lost)),
          m_target(settings.target),
          m_excluded(settings.excludedWindows),
          m_thread("avengine-dxgi-screen", settings.fps, [this] { return tick(); }) {}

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
        switch (m_picture.take(m_canvas)) {
            case ScreenPicture::Result::Taken: {
                RawFrame frame{m_canvas.width(), m_canvas.height(), m_canvas.data(),
                               static_cast<uint32_t>(m_canvas.byteSize())};
                m_sink(frame);
                return true;
            }
            case ScreenPicture::Result::WindowGone:
                windowGone(generation);
                return true;
            case ScreenPicture::Result::Empty:
                return true;
            case ScreenPicture::Result::Failed:
                return false;
        }
        return false;
    }

    /// Goes on with the monitor the window was on, unless another target was chosen
    /// meanwhile; the next picture shows it.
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

    ScreenPicture m_picture;
    BgrCanvas m_canvas;
    const FrameSink m_sink;
    const TargetLostSink m_lost;
    std::mutex m_mutex;
    AVCaptureTarget m_target;
    std::vector<uint64_t> m_excluded;
    uint64_t m_generation = 1;
    uint64_t m_takenGeneration = 0;
    /// Declared last: started once everything it uses exists, stopped first.
    PacedThread m_thread;
};

/// The target of a source id for a single picture; false when there is no such source.
bool thumbnailTarget(const std::string& sourceId, AVCaptureTarget& target) {
    std::string name;
    uint64_t window = 0;
    if (parseMonitorSourceId(sourceId, name)) {
        for (const DesktopMonitor& monitor : listDesktopMonitors()) {
            if (monitor.name == name) {
                target.kind = AVCaptureTarget::Monitor;
                target.sourceId = sourceId;
                return true;
            }
        }
        return false;
    }
    if (parseWindowSourceId(sourceId, window) &&
        IsWindow(reinterpret_cast<HWND>(static_cast<uintptr_t>(window)))) {
        target.kind = AVCaptureTarget::Window;
        target.sourceId = sourceId;
        return true;
    }
    return false;
}

/// The Windows desktop, listed while it has a monitor. The calls share nothing (each makes its
/// own GDI and DXGI objects), so they may run on any thread at once.
class DxgiScreenBackend final : public Backend {
public:
    const char* name() const override { return "dxgi-screen"; }
    bool providesAudio() const override { return false; }

    std::vector<DeviceEntry> enumerate() override {
        if (listDesktopMonitors().empty()) {
            std::fprintf(stderr, "avengine: dxgi-screen: the desktop has no monitor\n");
            return {};
        }
        return {DeviceEntry{kDeviceTypeLocalScreenVideo, "Windows desktop", DeviceKind::Screen}};
    }

    int openScreen(const DeviceEntry& device, const ScreenCaptureSettings& settings, FrameSink sink,
                   TargetLostSink lost, std::unique_ptr<ScreenStream>& stream) override {
        if (device.kind != DeviceKind::Screen) {
            return kErrDeviceNotFound;
        }
        {
            // A first picture tells whether the desktop can be read and the region lies on it.
            ScreenPicture probe;
            probe.setTarget(settings.target);
            BgrCanvas canvas;
            const ScreenPicture::Result result = probe.take(canvas);
            if (result == ScreenPicture::Result::Failed ||
                (result == ScreenPicture::Result::Empty &&
                 settings.target.kind == AVCaptureTarget::Region)) {
                return kErrDeviceFailed;
            }
        }
        stream = std::make_unique<DxgiScreenStream>(settings, std::move(sink), std::move(lost));
        return kOk;
    }

    int listCaptureSources(std::vector<AVCaptureSource>& sources) override {
        sources.clear();
        const std::vector<DesktopMonitor> monitors = listDesktopMonitors();
        if (monitors.empty()) {
            return kErrDeviceFailed;
        }
        for (const DesktopMonitor& monitor : monitors) {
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
        for (const DesktopWindow& window : listDesktopWindows()) {
            AVCaptureSource source;
            source.kind = AVCaptureSource::Window;
            source.id = windowSourceId(reinterpret_cast<uintptr_t>(window.handle));
            source.title = window.title;
            source.application = window.application;
            source.left = window.rect.left;
            source.top = window.rect.top;
            source.width = window.rect.width;
            source.height = window.rect.height;
            sources.push_back(std::move(source));
        }
        return kOk;
    }

    int grabCaptureThumbnail(const std::string& sourceId,
                             const std::vector<uint64_t>& excludedWindows, int maxWidth,
                             int maxHeight, std::vector<uint8_t>& bgr, int& width,
                             int& height) override {
        AVCaptureTarget target;
        if (!thumbnailTarget(sourceId, target)) {
            return kErrDeviceNotFound;
        }
        ScreenPicture picture;
        picture.setExcludedWindows(excludedWindows);
        picture.setTarget(target);
        BgrCanvas canvas;
        switch (picture.take(canvas)) {
            case ScreenPicture::Result::Taken:
                scaleToFit(canvas, maxWidth, maxHeight, bgr, width, height);
                return kOk;
            case ScreenPicture::Result::WindowGone:
                return kErrDeviceNotFound;
            default:
                return kErrDeviceFailed;
        }
    }
};

}  // namespace

std::unique_ptr<Backend> createDxgiScreenBackend(const BackendOptions&) {
    // Desktop pixels, not pixels scaled for a high-DPI monitor.
    SetProcessDPIAware();
    return std::make_unique<DxgiScreenBackend>();
}

}  // namespace avengine::devices
