#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "CallbackThread.h"
#include "DeviceNode.h"
#include "VideoDelivery.h"

namespace avengine {

/// The desktop capture of the screen backend: what it shows (a monitor, a window or a region),
/// the windows its desktop pictures leave out, and the picture's size setting. While it is
/// open, a new target or a new set of left-out windows goes to the running capture.
///
/// open() and close() run on the callback thread; everything else on any thread. The capture
/// thread calls back into the device only to take over the monitor that replaced a closed
/// window, under the device's mutex, which close() therefore never holds while it joins.
class ScreenDevice final : public DeviceBase<AVScreenVideoDevice> {
public:
    /// `callbacks` tells the client of a closed window; it outlives the device.
    ScreenDevice(devices::Backend& backend, devices::DeviceEntry entry, std::string identifier,
                 CallbackThread& callbacks, VideoDelivery::FrameTap tap = nullptr);
    ~ScreenDevice() override;

    /// Pictures per second of the capture (as set by setScreenCaptureParam, default 10).
    int captureRate();

    int setPreviewParam(const PreviewParam& param) override;
    int setPreviewCallback(PreviewCallback callback, void* data) override;
    int setScreenCaptureParam(int left, int top, int right, int bottom, int fps) override;
    int setCaptureSetting(int setting) override;
    int listCaptureSources(std::vector<AVCaptureSource>& sources) override;
    int grabCaptureThumbnail(const std::string& sourceId, int maxWidth, int maxHeight,
                             std::vector<uint8_t>& bgr, int& width, int& height) override;
    int setCaptureTarget(const AVCaptureTarget& target) override;
    AVCaptureTarget getCaptureTarget() override;
    int setExcludedWindows(const std::vector<uint64_t>& nativeWindowIds) override;
    int setCaptureTargetLostCallback(CaptureTargetLostCallback callback, void* data) override;

    int open() override;
    void close() override;

private:
    /// The client's callback for closed windows. Shared with the notices queued on the
    /// callback thread, which may run after the device has gone (its entry is dropped on that
    /// thread), and read there when each notice runs, so a replaced callback is not called.
    struct LostNotice {
        std::mutex mutex;
        CaptureTargetLostCallback callback = nullptr;
        void* data = nullptr;
    };

    void deliver(devices::RawFrame& raw);
    /// On the capture thread: the shared window closed and the capture went on with
    /// `replacement`.
    void targetLost(const AVCaptureTarget& lost, const AVCaptureTarget& replacement);
    /// 0 when the target's source is listed now (or the target needs none), else the error.
    int checkSource(const AVCaptureTarget& target);
    /// The target for the next picture (and the next open).
    void applyTarget(const AVCaptureTarget& target);

    devices::Backend& m_backend;
    const devices::DeviceEntry m_entry;
    CallbackThread& m_callbacks;
    VideoDelivery m_delivery;
    const std::shared_ptr<LostNotice> m_lostNotice = std::make_shared<LostNotice>();
    std::atomic<int> m_captureSetting{1};

    std::mutex m_mutex;
    AVCaptureTarget m_target;
    std::vector<uint64_t> m_excluded;
    int m_fps = 10;
    /// Counts the changes of target and excluded windows, so an open can tell whether one
    /// came while the backend was opening.
    uint64_t m_changes = 0;
    /// Set and reset on the callback thread, under the mutex.
    std::unique_ptr<devices::ScreenStream> m_stream;
};

}  // namespace avengine
