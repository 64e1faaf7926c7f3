#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "Backend.h"
#include "ScreenPicture.h"
#include "ScreenPictureStream.h"
#include "WinMonitorList.h"
#include "WinWindowList.h"
#include "avengine/AVError.h"

namespace avengine::devices {
namespace {

/// The picture (with its duplication and GDI objects) belongs to the capture thread.
using DxgiScreenStream = ScreenPictureStream<ScreenPicture>;

/// The target of a source id for a single picture; false when there is no such source.
bool thumbnailTarget(const std::string& sourceId, AVCaptureTarget& target) {
    const auto monitorExists = [](const std::string& name) {
        const std::vector<DesktopMonitor> monitors = listDesktopMonitors();
        return std::any_of(monitors.begin(), monitors.end(),
                           [&name](const DesktopMonitor& monitor) { return monitor.name == name; });
    };
    const auto windowExists = [](uint64_t window) {
        return IsWindow(reinterpret_cast<HWND>(static_cast<uintptr_t>(window))) != FALSE;
    };
    return targetOfSourceId(sourceId, monitorExists, windowExists, target);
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
        stream = std::make_unique<DxgiScreenStream>("avengine-dxgi-screen", settings,
                                                    std::move(sink), std::move(lost));
        return kOk;
    }

    int listCaptureSources(std::vector<AVCaptureSource>& sources) override {
        sources.clear();
        const std::vector<DesktopMonitor> monitors = listDesktopMonitors();
        if (monitors.empty()) {
            return kErrDeviceFailed;
        }
        for (const DesktopMonitor& monitor : monitors) {
            sources.push_back(monitorCaptureSource(monitor));
        }
        for (const DesktopWindow& window : listDesktopWindows()) {
            sources.push_back(
                windowCaptureSource(reinterpret_cast<uintptr_t>(window.handle), window));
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
        return takeThumbnail(picture, target, excludedWindows, maxWidth, maxHeight, bgr, width,
                             height);
    }
};

}  // namespace

std::unique_ptr<Backend> createDxgiScreenBackend(const BackendOptions&) {
    // Desktop pixels, not pixels scaled for a high-DPI monitor.
    SetProcessDPIAware();
    return std::make_unique<DxgiScreenBackend>();
}

}  // namespace avengine::devices
