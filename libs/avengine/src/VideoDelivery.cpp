#include "VideoDelivery.h"

#include "avengine/AVError.h"

namespace avengine {

VideoDelivery::VideoDelivery(std::string identifier, int srcType, FrameTap tap)
    : m_identifier(std::move(identifier)), m_srcType(srcType), m_tap(std::move(tap)) {}

int VideoDelivery::setPreviewParam(const AVVideoDevice::PreviewParam& param) {
    if (param.colorFormat != kColorFormatBgr24 || param.width < 0 || param.height < 0) {
        return kErrInvalidArgument;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_param = param;
    return kOk;
}

AVVideoDevice::PreviewParam VideoDelivery::previewParam() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_param;
}

void VideoDelivery::setPreviewCallback(AVVideoDevice::PreviewCallback callback, void* data) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_preview = callback;
    m_previewData = data;
}

void VideoDelivery::setPreTreatmentCallback(AVCameraDevice::PreTreatmentCallback callback,
                                            void* data) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_preTreatment = callback;
    m_preTreatmentData = data;
}

void VideoDelivery::deliver(devices::RawFrame& raw) {
    deliver(raw, m_identifier);
    // After the pre-processing, so that the stream carries the picture the preview shows.
    if (m_tap) {
        m_tap(raw);
    }
}

void VideoDelivery::deliver(devices::RawFrame& raw, const std::string& identifier) {
    VideoFrame frame;
    frame.identifier = identifier;
    frame.colorFormat = kColorFormatBgr24;
    frame.width = raw.width;
    frame.height = raw.height;
    frame.rotate = 0;
    frame.srcType = m_srcType;
    frame.dataSize = raw.size;
    frame.data = raw.data;
    // The callbacks run under the lock so that a setter that has returned guarantees the old
    // callback is finished; the lock is per device, so devices never wait for each other.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_preTreatment) {
        m_preTreatment(&frame, m_preTreatmentData);
    }
    if (m_preview) {
        m_preview(&frame, m_previewData);
    }
}

}  // namespace avengine
