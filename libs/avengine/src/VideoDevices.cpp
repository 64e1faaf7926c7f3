#include "VideoDevices.h"

#include <cstring>

#include "avengine/AVError.h"

namespace avengine {

CameraDevice::CameraDevice(devices::Backend& backend, devices::DeviceEntry entry,
                           std::string identifier, VideoDelivery::FrameTap tap,
                           CaptureOverride captureOverride)
    : DeviceBase(entry.id, kDeviceTypeCamera, {entry.name, backend.name()}, true),
      m_backend(backend),
      m_entry(std::move(entry)),
      m_delivery(std::move(identifier), kVideoSrcTypeCamera, std::move(tap)),
      m_captureOverride(std::move(captureOverride)) {}

CameraDevice::~CameraDevice() {
    close();
}

int CameraDevice::setPreviewParam(const PreviewParam& param) {
    return m_delivery.setPreviewParam(param);
}

int CameraDevice::setPreviewCallback(PreviewCallback callback, void* data) {
    m_delivery.setPreviewCallback(callback, data);
    return kOk;
}

int CameraDevice::setPreTreatmentCallback(PreTreatmentCallback callback, void* data) {
    m_delivery.setPreTreatmentCallback(callback, data);
    return kOk;
}

int CameraDevice::open() {
    if (m_stream) {
        return kOk;
    }
    const PreviewParam param = m_delivery.previewParam();
    devices::CaptureSettings settings;
    settings.width = param.width;
    settings.height = param.height;
    settings.fps = 15;
    if (m_captureOverride) {
        m_captureOverride(settings);
    }
    m_captureFps = settings.fps;
    const int result = m_backend.open(
        m_entry, settings,
        [this](devices::RawFrame& raw) {
            m_still.keep(raw);
            m_delivery.deliver(raw);
        },
        m_stream);
    m_open = result == kOk;
    return result;
}

void CameraDevice::close() {
    m_stream.reset();
    m_frozen = false;
    m_open = false;
}

void CameraDevice::unplugged() {
    if (!m_stream || m_frozen) {
        return;
    }
    m_stream.reset();
    m_stream =
        m_still.replay(m_captureFps, [this](devices::RawFrame& raw) { m_delivery.deliver(raw); });
    m_frozen = true;
}

ScreenDevice::ScreenDevice(devices::Backend& backend, devices::DeviceEntry entry,
                           std::string identifier, VideoDelivery::FrameTap tap)
    : DeviceBase(entry.id, kDeviceTypeLocalScreenVideo, {entry.name, backend.name()}, true),
      m_backend(backend),
      m_entry(std::move(entry)),
      m_delivery(std::move(identifier), kVideoSrcTypeScreen, std::move(tap)) {
    m_settings.fps = 10;
}

int ScreenDevice::captureRate() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settings.fps;
}

ScreenDevice::~ScreenDevice() {
    close();
}

int ScreenDevice::setPreviewParam(const PreviewParam& param) {
    return m_delivery.setPreviewParam(param);
}

int ScreenDevice::setPreviewCallback(PreviewCallback callback, void* data) {
    m_delivery.setPreviewCallback(callback, data);
    return kOk;
}

int ScreenDevice::setScreenCaptureParam(int left, int top, int right, int bottom, int fps) {
    if (right <= left || bottom <= top || fps < 1 || fps > 60) {
        return kErrInvalidArgument;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings.left = left;
    m_settings.top = top;
    m_settings.right = right;
    m_settings.bottom = bottom;
    m_settings.fps = fps;
    return kOk;
}

int ScreenDevice::setCaptureSetting(int setting) {
    if (setting != 1 && setting != 2) {
        return kErrInvalidArgument;
    }
    m_captureSetting = setting;
    return kOk;
}

int ScreenDevice::open() {
    if (m_stream) {
        return kOk;
    }
    devices::CaptureSettings settings;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        settings = m_settings;
    }
    const int result = m_backend.open(
        m_entry, settings, [this](devices::RawFrame& raw) { deliver(raw); }, m_stream);
    m_open = result == kOk;
    return result;
}

void ScreenDevice::close() {
    m_stream.reset();
    m_open = false;
}

void ScreenDevice::deliver(devices::RawFrame& raw) {
    if (m_captureSetting == 2 && raw.width >= 2 && raw.height >= 2) {
        // Halve in place: every output pixel is read from a position at or after the one it
        // is written to, so nothing is overwritten before it has been read.
        const int width = raw.width / 2;
        const int height = raw.height / 2;
        const size_t sourceStride = static_cast<size_t>(raw.width) * 3;
        for (int y = 0; y < height; ++y) {
            const uint8_t* source = raw.data + static_cast<size_t>(2 * y) * sourceStride;
            uint8_t* target = raw.data + static_cast<size_t>(y) * width * 3;
            for (int x = 0; x < width; ++x) {
                std::memmove(target + x * 3, source + x * 6, 3);
            }
        }
        raw.width = width;
        raw.height = height;
        raw.size = static_cast<uint32_t>(width) * height * 3;
    }
    m_delivery.deliver(raw);
}

RemoteVideoSink::RemoteVideoSink(const std::string& type, int srcType)
    : DeviceBase(type, type, {"remote video", "room"}, false), m_delivery(std::string(), srcType) {}

int RemoteVideoSink::setPreviewParam(const PreviewParam& param) {
    return m_delivery.setPreviewParam(param);
}

int RemoteVideoSink::setPreviewCallback(PreviewCallback callback, void* data) {
    m_delivery.setPreviewCallback(callback, data);
    return kOk;
}

void RemoteVideoSink::deliver(const std::string& identifier, devices::RawFrame& raw) {
    if (!m_open) {
        return;
    }
    // The preview may ask for one member only.
    const std::string wanted = m_delivery.previewParam().identifier;
    if (wanted.empty() || wanted == identifier) {
        m_delivery.deliver(raw, identifier);
    }
}

int RemoteVideoSink::open() {
    m_open = true;
    return kOk;
}

void RemoteVideoSink::close() {
    m_open = false;
}

}  // namespace avengine
