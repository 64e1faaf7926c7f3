#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "DeviceNode.h"
#include "VideoDelivery.h"

namespace avengine {

/// A camera of one of the backends.
class CameraDevice final : public DeviceBase<AVCameraDevice> {
public:
    CameraDevice(devices::Backend& backend, devices::DeviceEntry entry, std::string identifier);
    ~CameraDevice() override;

    int setPreviewParam(const PreviewParam& param) override;
    int setPreviewCallback(PreviewCallback callback, void* data) override;
    int setPreTreatmentCallback(PreTreatmentCallback callback, void* data) override;

    int open() override;
    void close() override;

private:
    devices::Backend& m_backend;
    const devices::DeviceEntry m_entry;
    VideoDelivery m_delivery;
    std::unique_ptr<devices::Stream> m_stream;
};

/// The desktop capture of the screen backend.
class ScreenDevice final : public DeviceBase<AVScreenVideoDevice> {
public:
    ScreenDevice(devices::Backend& backend, devices::DeviceEntry entry, std::string identifier);
    ~ScreenDevice() override;

    int setPreviewParam(const PreviewParam& param) override;
    int setPreviewCallback(PreviewCallback callback, void* data) override;
    int setScreenCaptureParam(int left, int top, int right, int bottom, int fps) override;
    int setCaptureSetting(int setting) override;

    int open() override;
    void close() override;

private:
    void deliver(devices::RawFrame& raw);

    devices::Backend& m_backend;
    const devices::DeviceEntry m_entry;
    VideoDelivery m_delivery;
    std::mutex m_mutex;
    devices::CaptureSettings m_settings;
    std::atomic<int> m_captureSetting{1};
    std::unique_ptr<devices::Stream> m_stream;
};

/// Where the video of other members arrives. The room's transport feeds it; switching it on
/// or off only decides whether received frames are handed on.
class RemoteVideoSink final : public DeviceBase<AVVideoDevice> {
public:
    RemoteVideoSink(const std::string& type, int srcType);

    int setPreviewParam(const PreviewParam& param) override;
    int setPreviewCallback(PreviewCallback callback, void* data) override;

    int open() override;
    void close() override;

private:
    VideoDelivery m_delivery;
};

}  // namespace avengine
