#pragma once

#include <functional>
#include <memory>

#include "DeviceNode.h"
#include "StillPicture.h"
#include "VideoDelivery.h"

namespace avengine {

/// A camera of one of the backends. Unplugged while open, it stops the backend's stream and
/// goes on delivering the last picture it captured, at its capture rate, through the same
/// callbacks and tap (the preview and the published stream show it frozen) until it is closed.
class CameraDevice final : public DeviceBase<AVCameraDevice> {
public:
    /// Adjusts the capture settings when the camera opens (to the published stream's size and
    /// rate); called on the callback thread.
    using CaptureOverride = std::function<void(devices::CaptureSettings& settings)>;

    CameraDevice(devices::Backend& backend, devices::DeviceEntry entry, std::string identifier,
                 VideoDelivery::FrameTap tap = nullptr, CaptureOverride captureOverride = nullptr);
    ~CameraDevice() override;

    int setPreviewParam(const PreviewParam& param) override;
    int setPreviewCallback(PreviewCallback callback, void* data) override;
    int setPreTreatmentCallback(PreTreatmentCallback callback, void* data) override;

    int open() override;
    void close() override;
    void unplugged() override;

private:
    devices::Backend& m_backend;
    const devices::DeviceEntry m_entry;
    VideoDelivery m_delivery;
    const CaptureOverride m_captureOverride;
    /// Written by the capture thread, taken by unplugged() once that thread has been joined.
    StillPicture m_still;
    /// The rate of the current capture (callback thread).
    int m_captureFps = 15;
    /// The backend's capture, or the replay of the still picture once unplugged (m_frozen;
    /// it stays frozen until closed, even if the camera comes back meanwhile).
    std::unique_ptr<devices::Stream> m_stream;
    bool m_frozen = false;
};

/// Where the video of other members arrives. The room's players feed it; switching it on
/// or off only decides whether received frames are handed on.
class RemoteVideoSink final : public DeviceBase<AVVideoDevice> {
public:
    RemoteVideoSink(const std::string& type, int srcType);

    /// A picture of `identifier`'s stream, on a player's thread; dropped while closed.
    void deliver(const std::string& identifier, devices::RawFrame& raw);

    int setPreviewParam(const PreviewParam& param) override;
    int setPreviewCallback(PreviewCallback callback, void* data) override;

    int open() override;
    void close() override;

private:
    VideoDelivery m_delivery;
};

}  // namespace avengine
