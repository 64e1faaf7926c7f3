#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "Backend.h"
#include "avengine/AVDevice.h"

namespace avengine {

/// Turns a backend's raw frames into the public frame record and hands them to the
/// pre-processing and preview callbacks. Setters and deliver() may run on different
/// threads; a setter returns only when no call to the callback it replaces is running.
class VideoDelivery {
public:
    /// Also receives every own frame after the callbacks (the published stream's input), on
    /// the capture thread; it must return quickly.
    using FrameTap = std::function<void(const devices::RawFrame& raw)>;

    VideoDelivery(std::string identifier, int srcType, FrameTap tap = nullptr);

    int setPreviewParam(const AVVideoDevice::PreviewParam& param);
    AVVideoDevice::PreviewParam previewParam() const;
    void setPreviewCallback(AVVideoDevice::PreviewCallback callback, void* data);
    void setPreTreatmentCallback(AVCameraDevice::PreTreatmentCallback callback, void* data);

    /// Called on the capture thread for every frame.
    void deliver(devices::RawFrame& raw);
    /// The same for a frame of another member (the remote sinks, on a player's thread).
    void deliver(devices::RawFrame& raw, const std::string& identifier);

private:
    const std::string m_identifier;
    const int m_srcType;
    const FrameTap m_tap;
    mutable std::mutex m_mutex;
    AVVideoDevice::PreviewParam m_param;
    AVVideoDevice::PreviewCallback m_preview = nullptr;
    void* m_previewData = nullptr;
    AVCameraDevice::PreTreatmentCallback m_preTreatment = nullptr;
    void* m_preTreatmentData = nullptr;
};

}  // namespace avengine
