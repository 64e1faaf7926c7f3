// What the screen capture shows, which of the client's windows it leaves out, and the local
// recording of the published stream.
#include <QString>
#include <QStringList>

#include "session/CUserInfo.h"
#include "session/av/SdkWrapper.h"

// A nonzero result from screenPreconditions is returned as the error code and the library is not
// called; otherwise the library fills `sources`.
int SdkWrapper::listCaptureSources(std::vector<avengine::AVCaptureSource>& sources) {
    std::lock_guard<std::mutex> guard(m_stateLock);
    avengine::AVScreenVideoDevice* screen = nullptr;
    if (const int missing = screenPreconditions(screen)) {
        return missing;
    }
    return screen->listCaptureSources(sources);
}

int SdkWrapper::captureThumbnail(const std::string& sourceId, int maxWidth, int maxHeight,
                                 std::vector<uint8_t>& bgr, int& width, int& height) {
    // The shared hold on m_screenPictures lasts until the grab returns, so anything taking it
    // exclusively waits for the picture.
    std::shared_lock<std::shared_mutex> devicesStay(m_screenPictures);
    avengine::AVScreenVideoDevice* screen = nullptr;
    {
        // m_stateLock covers only the check and is released at the brace, so a slow grab does not
        // block the calls that take it.
        std::lock_guard<std::mutex> guard(m_stateLock);
        if (const int missing = screenPreconditions(screen)) {
            return missing;
        }
    }
    // The library takes pictures beside a running capture on a connection of its own.
    return screen->grabCaptureThumbnail(sourceId, maxWidth, maxHeight, bgr, width, height);
}

int SdkWrapper::setCaptureTarget(const avengine::AVCaptureTarget& target) {
    std::lock_guard<std::mutex> guard(m_stateLock);
    avengine::AVScreenVideoDevice* screen = nullptr;
    if (const int missing = screenPreconditions(screen)) {
        return missing;
    }
    return screen->setCaptureTarget(target);
}

// The list is stored before the device check, so it is kept even when no screen device is ready
// and prepareScreenLocked applies it later.
void SdkWrapper::setExcludedWindows(std::vector<uint64_t> nativeWindowIds) {
    std::lock_guard<std::mutex> guard(m_stateLock);
    m_excludedWindows = std::move(nativeWindowIds);
    avengine::AVScreenVideoDevice* screen = nullptr;
    if (screenPreconditions(screen) == 0) {
        screen->setExcludedWindows(m_excludedWindows);
    }
}

// Passes `this` as the callback's data, which onCaptureTargetLost casts back to the wrapper.
void SdkWrapper::prepareScreenLocked(avengine::AVScreenVideoDevice& screen) {
    screen.setExcludedWindows(m_excludedWindows);
    screen.setCaptureTargetLostCallback(&SdkWrapper::onCaptureTargetLost, this);
}

// `data` is the SdkWrapper registered in prepareScreenLocked; the monitor's source id reaches the
// session as a QString.
void SdkWrapper::onCaptureTargetLost(const std::string& monitorSourceId, void* data) {
    emit static_cast<SdkWrapper*>(data)->m_session.share_target_lost_back(
        QString::fromStdString(monitorSourceId));
}

// 1 means the controls are not ready; otherwise the library's result is returned, and
// onLocalRecordingEnded receives `this` back when recording ends.
int SdkWrapper::startLocalRecording(const std::string& path, uint64_t minFreeBytes) {
    std::lock_guard<std::mutex> guard(m_stateLock);
    if (!controlsReady()) {
        return 1;
    }
    return m_videoCtrl->startLocalRecording(path, minFreeBytes, &SdkWrapper::onLocalRecordingEnded,
                                            this);
}

int SdkWrapper::stopLocalRecording() {
    std::lock_guard<std::mutex> guard(m_stateLock);
    if (!controlsReady()) {
        return 1;
    }
    return m_videoCtrl->stopLocalRecording();
}

// Each file path is converted to a QString; an empty list reaches the session as an empty
// QStringList.
void SdkWrapper::onLocalRecordingEnded(int result, const std::vector<std::string>& files,
                                       void* data) {
    QStringList paths;
    for (const std::string& file : files) {
        paths << QString::fromStdString(file);
    }
    emit static_cast<SdkWrapper*>(data)->m_session.local_recording_ended_back(result, paths);
}
