/*
 * Implements the camera and the remote-video sink, which both pass pictures through a
 * VideoDelivery holding the preview and pre-treatment callbacks. An open camera runs a backend
 * stream whose frame callback stores each frame as the still picture and then delivers it. Once
 * unplugged, the camera replaces that stream with a replay of the still at the recorded capture
 * rate, until close() ends either. The sink hands on players' frames only while open and only for
 * the member the preview asks for.
 */
#include "VideoDevices.h"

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
    // The preview's size becomes the capture size and the rate starts at 15; the override may
    // change any of the three before the backend sees them.
    const PreviewParam param = m_delivery.previewParam();
    devices::CaptureSettings settings;
    settings.width = param.width;
    settings.height = param.height;
    settings.fps = 15;
    if (m_captureOverride) {
        m_captureOverride(settings);
    }
    // Kept so that a later unplugged() replays the still at the rate really captured, e.g. 25 if
    // the override raised it.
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
    // Resetting the stream ends the live capture or the replay alike; clearing m_frozen lets a
    // later open() capture live again.
    m_stream.reset();
    m_frozen = false;
    m_open = false;
}

void CameraDevice::unplugged() {
    // A closed camera has nothing to freeze, and a second unplug must not restart the replay.
    if (!m_stream || m_frozen) {
        return;
    }
    m_stream.reset();
    m_stream =
        m_still.replay(m_captureFps, [this](devices::RawFrame& raw) { m_delivery.deliver(raw); });
    m_frozen = true;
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
    // With an empty identifier every member passes; with "b", a frame from "a" is dropped.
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
