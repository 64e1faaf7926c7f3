/*
 * Implements the desktop capture device over the backend's screen stream. The setters check their
 * input, store the target, rate and excluded windows under one mutex, and forward them to the
 * running stream when there is one. open() snapshots those settings, opens the backend stream
 * without holding the mutex, then installs it and sends the target and exclusions again if the
 * change counter moved in the meantime. The capture thread calls deliver() for each picture, which
 * may halve it before VideoDelivery hands it on. It calls targetLost() when the shared window
 * closes, which queues the client's notice on the callback thread.
 */
#include "ScreenDevice.h"

#include <cstring>

#include "avengine/AVError.h"

namespace avengine {

ScreenDevice::ScreenDevice(devices::Backend& backend, devices::DeviceEntry entry,
                           std::string identifier, CallbackThread& callbacks,
                           VideoDelivery::FrameTap tap)
    : DeviceBase(entry.id, kDeviceTypeLocalScreenVideo, {entry.name, backend.name()}, true),
      m_backend(backend),
      m_entry(std::move(entry)),
      m_callbacks(callbacks),
      m_delivery(std::move(identifier), kVideoSrcTypeScreen, std::move(tap)) {}

ScreenDevice::~ScreenDevice() {
    // Joins the capture thread before the delivery and the mutex that its callbacks use are
    // destroyed.
    close();
}

int ScreenDevice::captureRate() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fps;
}

int ScreenDevice::setPreviewParam(const PreviewParam& param) {
    return m_delivery.setPreviewParam(param);
}

int ScreenDevice::setPreviewCallback(PreviewCallback callback, void* data) {
    m_delivery.setPreviewCallback(callback, data);
    return kOk;
}

int ScreenDevice::setScreenCaptureParam(int left, int top, int right, int bottom, int fps) {
    // Accepts a non-empty region and a rate of 1 to 60 inclusive. A zero-width region such as left
    // 0, right 0 is rejected.
    if (right <= left || bottom <= top || fps < 1 || fps > 60) {
        return kErrInvalidArgument;
    }
    AVCaptureTarget target;
    target.kind = AVCaptureTarget::Region;
    target.left = left;
    target.top = top;
    target.right = right;
    target.bottom = bottom;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only the next open() passes the rate to the backend; applyTarget() below forwards the
        // region alone to a running stream.
        m_fps = fps;
    }
    applyTarget(target);
    return kOk;
}

int ScreenDevice::setCaptureSetting(int setting) {
    // 1 leaves the pictures as captured; 2 makes deliver() halve them. The value is atomic because
    // the capture thread reads it without the mutex.
    if (setting != 1 && setting != 2) {
        return kErrInvalidArgument;
    }
    m_captureSetting = setting;
    return kOk;
}

int ScreenDevice::listCaptureSources(std::vector<AVCaptureSource>& sources) {
    return m_backend.listCaptureSources(sources);
}

int ScreenDevice::grabCaptureThumbnail(const std::string& sourceId, int maxWidth, int maxHeight,
                                       std::vector<uint8_t>& bgr, int& width, int& height) {
    if (maxWidth < 1 || maxHeight < 1) {
        return kErrInvalidArgument;
    }
    // Copied under the mutex so that the backend's thumbnail grab runs without holding it.
    std::vector<uint64_t> excluded;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        excluded = m_excluded;
    }
    return m_backend.grabCaptureThumbnail(sourceId, excluded, maxWidth, maxHeight, bgr, width,
                                          height);
}

int ScreenDevice::setCaptureTarget(const AVCaptureTarget& target) {
    if (target.kind == AVCaptureTarget::Region &&
        (target.right <= target.left || target.bottom <= target.top)) {
        return kErrInvalidArgument;
    }
    if (target.kind != AVCaptureTarget::Region && target.kind != AVCaptureTarget::Monitor &&
        target.kind != AVCaptureTarget::Window) {
        return kErrInvalidArgument;
    }
    // Runs before applyTarget() and outside the mutex, because it asks the backend for its current
    // source list.
    if (const int result = checkSource(target)) {
        return result;
    }
    applyTarget(target);
    return kOk;
}

AVCaptureTarget ScreenDevice::getCaptureTarget() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_target;
}

int ScreenDevice::setExcludedWindows(const std::vector<uint64_t>& nativeWindowIds) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_excluded = nativeWindowIds;
    // Counted so that an open() in progress can tell that this list arrived while it had no stream
    // to forward it to.
    ++m_changes;
    if (m_stream) {
        m_stream->setExcludedWindows(m_excluded);
    }
    return kOk;
}

int ScreenDevice::setCaptureTargetLostCallback(CaptureTargetLostCallback callback, void* data) {
    // Uses the notice's own mutex rather than m_mutex, because queued notices read the callback on
    // the callback thread, possibly after the device is gone.
    std::lock_guard<std::mutex> lock(m_lostNotice->mutex);
    m_lostNotice->callback = callback;
    m_lostNotice->data = data;
    return kOk;
}

int ScreenDevice::open() {
    devices::ScreenCaptureSettings settings;
    uint64_t changes = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Already open: a second open() changes nothing and reports success.
        if (m_stream) {
            return kOk;
        }
        settings.target = m_target;
        settings.excludedWindows = m_excluded;
        settings.fps = m_fps;
        changes = m_changes;
    }
    // Opened outside the mutex: the capture thread may already need it to report a closed
    // window.
    std::unique_ptr<devices::ScreenStream> stream;
    // The lambdas capture this; close() in the destructor joins the stream before the device's
    // members go away.
    const int result = m_backend.openScreen(
        m_entry, settings, [this](devices::RawFrame& raw) { deliver(raw); },
        [this](const AVCaptureTarget& lost, const AVCaptureTarget& replacement) {
            targetLost(lost, replacement);
        },
        stream);
    if (result != kOk) {
        return result;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stream = std::move(stream);
    // A setter that ran between the snapshot and here found no stream, so its change reached only
    // the fields. Example: the snapshot saw 4, setExcludedWindows made it 5, so both the target
    // and the list are sent now.
    if (m_changes != changes) {
        m_stream->setTarget(m_target);
        m_stream->setExcludedWindows(m_excluded);
    }
    m_open = true;
    return kOk;
}

void ScreenDevice::close() {
    std::unique_ptr<devices::ScreenStream> stream;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Taken out under the lock so that setters see no stream from here on and stop forwarding
        // to it.
        stream = std::move(m_stream);
    }
    // Joined outside the mutex, which the capture thread may be waiting for.
    stream.reset();
    m_open = false;
}

void ScreenDevice::applyTarget(const AVCaptureTarget& target) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_target = target;
    ++m_changes;
    if (m_stream) {
        m_stream->setTarget(m_target);
    }
}

int ScreenDevice::checkSource(const AVCaptureTarget& target) {
    // A region, or a monitor with an empty source id, needs no lookup in the backend's list.
    if (target.kind == AVCaptureTarget::Region ||
        (target.kind == AVCaptureTarget::Monitor && target.sourceId.empty())) {
        return kOk;
    }
    std::vector<AVCaptureSource> sources;
    // A failed listing is reported the same way as a source that is not listed.
    if (m_backend.listCaptureSources(sources) != kOk) {
        return kErrDeviceNotFound;
    }
    // A source matches only when both its kind and its id are equal to the target's.
    const auto kind = target.kind == AVCaptureTarget::Monitor ? AVCaptureSource::Monitor
                                                              : AVCaptureSource::Window;
    for (const AVCaptureSource& source : sources) {
        if (source.kind == kind && source.id == target.sourceId) {
            return kOk;
        }
    }
    return kErrDeviceNotFound;
}

void ScreenDevice::targetLost(const AVCaptureTarget& lost, const AVCaptureTarget& replacement) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A target chosen meanwhile stays.
        if (m_target.kind == lost.kind && m_target.sourceId == lost.sourceId) {
            m_target = replacement;
        }
    }
    // Captures the shared notice and a copy of the monitor id, not this, so the task can still run
    // after the device is destroyed.
    m_callbacks.post([notice = m_lostNotice, monitor = replacement.sourceId] {
        CaptureTargetLostCallback callback = nullptr;
        void* data = nullptr;
        {
            std::lock_guard<std::mutex> lock(notice->mutex);
            callback = notice->callback;
            data = notice->data;
        }
        if (callback) {
            callback(monitor, data);
        }
    });
}

void ScreenDevice::deliver(devices::RawFrame& raw) {
    // Keeps every second pixel of every second row, with no averaging. An odd last row or column
    // is dropped, so 5x3 becomes 2x1.
    if (m_captureSetting == 2 && raw.width >= 2 && raw.height >= 2) {
        // Halve in place: every output pixel is read from a position at or after the one it
        // is written to, so nothing is overwritten before it has been read.
        const int width = raw.width / 2;
        const int height = raw.height / 2;
        const size_t sourceStride = static_cast<size_t>(raw.width) * 3;
        for (int y = 0; y < height; ++y) {
            // Source row 2y; output pixel x is read from byte 6x, which is source pixel 2x. For a
            // 640x480 picture the output is 320x240.
            const uint8_t* source = raw.data + static_cast<size_t>(2 * y) * sourceStride;
            uint8_t* target = raw.data + static_cast<size_t>(y) * width * 3;
            for (int x = 0; x < width; ++x) {
                std::memmove(target + x * 3, source + x * 6, 3);
            }
        }
        raw.width = width;
        raw.height = height;
        // For 320x240 the size becomes 230400 bytes of BGR.
        raw.size = static_cast<uint32_t>(width) * height * 3;
    }
    // Runs the pre-treatment and preview callbacks, then the tap, on the picture as it is now.
    m_delivery.deliver(raw);
}

}  // namespace avengine
