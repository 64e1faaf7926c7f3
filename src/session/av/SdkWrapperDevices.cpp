/*
 * Covers the wrapper's device lists, selection, opening and closing, and the routing of video
 * frames to the items. Public operations take m_stateLock and call helpers that check for the
 * context, controls and managers, answering 1 when one is missing. Selecting only moves the
 * current id within the wrapper's own lists, and opening then uses that id. The library's
 * device-operation callback sets the atomic open flags and emits open_mic_back or
 * open_camera_back. Frames arrive on library threads and reach the items through atomics,
 * m_viewLock and m_shownUserLock, never m_stateLock.
 */
#include <QString>
#include <algorithm>

#include "session/CUserInfo.h"
#include "session/av/SdkWrapper.h"
#include "video/PaintedItem.h"

namespace {

// Cameras may hand their frames for processing before preview; the client leaves them as they are.
void keepFrame(avengine::VideoFrame*, void*) {}

}  // namespace

// The controls are set together by the start completion, which stores them even when one is null,
// so both must be checked.
bool SdkWrapper::controlsReady() const {
    return m_context != nullptr && m_audioCtrl != nullptr && m_videoCtrl != nullptr;
}

// Both managers are set together by a successful room entry and cleared together by the exit.
bool SdkWrapper::devicesReady() const {
    return controlsReady() && m_audioMgr != nullptr && m_videoMgr != nullptr;
}

// It appends to target rather than replacing it. A negative count is the library's error, returned
// as a positive number; zero devices answer 1301. Example: count -5 answers 5, and count 0 answers
// 1301 with target untouched. The array is freed on each path.
int SdkWrapper::listLocked(avengine::AVDeviceMgr* manager, const char* type,
                           std::vector<DeviceEntry>& target) {
    if (!devicesReady()) {
        return 1;
    }
    avengine::AVDevice** devices = nullptr;
    const int count = manager->getDeviceByType(type, &devices);
    if (count <= 0) {
        manager->freeDeviceArray(devices);
        return count < 0 ? -count : 1301;
    }
    for (int index = 0; index < count; ++index) {
        // The id comes from the device itself and the name and default mark from its info; one
        // DeviceEntry is appended per device.
        const avengine::AVDevice::Info info = devices[index]->getInfo();
        target.push_back(DeviceEntry{devices[index]->getId(), info.name, info.isDefault});
    }
    manager->freeDeviceArray(devices);
    return 0;
}

int SdkWrapper::listMics(std::vector<DeviceEntry>& target) {
    std::lock_guard<std::mutex> guard(m_stateLock);
    return listLocked(m_audioMgr, avengine::kDeviceTypeMic, target);
}

int SdkWrapper::listPlayers(std::vector<DeviceEntry>& target) {
    std::lock_guard<std::mutex> guard(m_stateLock);
    return listLocked(m_audioMgr, avengine::kDeviceTypePlayer, target);
}

int SdkWrapper::listCameras(std::vector<DeviceEntry>& target) {
    std::lock_guard<std::mutex> guard(m_stateLock);
    return listLocked(m_videoMgr, avengine::kDeviceTypeCamera, target);
}

int SdkWrapper::relistDevices() {
    // All three lists are built before any is replaced, within one lock hold, so no reader sees
    // old and new kinds mixed. A kind that fails to list becomes empty, and the current ids are
    // not touched.
    std::lock_guard<std::mutex> guard(m_stateLock);
    if (!devicesReady()) {
        return 1;
    }
    std::vector<DeviceEntry> mics;
    std::vector<DeviceEntry> players;
    std::vector<DeviceEntry> cameras;
    listLocked(m_audioMgr, avengine::kDeviceTypeMic, mics);
    listLocked(m_audioMgr, avengine::kDeviceTypePlayer, players);
    listLocked(m_videoMgr, avengine::kDeviceTypeCamera, cameras);
    m_mics = std::move(mics);
    m_players = std::move(players);
    m_cameras = std::move(cameras);
    return 0;
}

namespace {
// The list is searched in order. The id becomes current only if it is listed; otherwise the answer
// is 1301 and the current id stays.
int makeCurrent(const std::vector<DeviceEntry>& list, const std::string& deviceId,
                std::string& current) {
    for (const DeviceEntry& entry : list) {
        if (entry.id == deviceId) {
            current = deviceId;
            return 0;
        }
    }
    return 1301;
}
}  // namespace

// Selecting opens and closes nothing; the next open uses the new id.
int SdkWrapper::selectMic(const std::string& deviceId) {
    std::lock_guard<std::mutex> guard(m_stateLock);
    return makeCurrent(m_mics, deviceId, m_micId);
}

int SdkWrapper::selectPlayer(const std::string& deviceId) {
    std::lock_guard<std::mutex> guard(m_stateLock);
    return makeCurrent(m_players, deviceId, m_playerId);
}

int SdkWrapper::selectCamera(const std::string& deviceId) {
    std::lock_guard<std::mutex> guard(m_stateLock);
    return makeCurrent(m_cameras, deviceId, m_cameraId);
}

std::string SdkWrapper::currentMicId() const {
    std::lock_guard<std::mutex> guard(m_stateLock);
    return m_micId;
}

std::string SdkWrapper::currentPlayerId() const {
    std::lock_guard<std::mutex> guard(m_stateLock);
    return m_playerId;
}

std::string SdkWrapper::currentCameraId() const {
    std::lock_guard<std::mutex> guard(m_stateLock);
    return m_cameraId;
}

// The caller holds m_stateLock. `input` picks the microphone side (selectInputDevice) or the
// speaker side (selectOutputDevice), and `on` picks open or close. The result arrives later
// through onDeviceOperation.
int SdkWrapper::audioSelection(const std::string& deviceId, bool input, bool on) {
    if (!devicesReady()) {
        return 1;
    }
    if (deviceId.empty()) {
        return 1301;
    }
    return input ? m_audioMgr->selectInputDevice(deviceId, on)
                 : m_audioMgr->selectOutputDevice(deviceId, on);
}

int SdkWrapper::openMic() {
    std::lock_guard<std::mutex> guard(m_stateLock);
    return audioSelection(m_micId, true, true);
}

int SdkWrapper::closeMic() {
    std::lock_guard<std::mutex> guard(m_stateLock);
    return audioSelection(m_micId, true, false);
}

int SdkWrapper::openPlayer() {
    std::lock_guard<std::mutex> guard(m_stateLock);
    return audioSelection(m_playerId, false, true);
}

int SdkWrapper::closePlayer() {
    std::lock_guard<std::mutex> guard(m_stateLock);
    return audioSelection(m_playerId, false, false);
}

int SdkWrapper::openCamera() {
    std::lock_guard<std::mutex> guard(m_stateLock);
    // Only the controls and the video manager are needed, not the audio manager.
    if (!controlsReady() || m_videoMgr == nullptr) {
        return 1;
    }
    avengine::AVDevice* device =
        m_cameraId.empty() ? nullptr : m_videoMgr->getDeviceById(m_cameraId);
    // The id must name a device of camera type; an id that is gone or of another kind answers
    // 1301.
    if (device == nullptr || device->getType() != avengine::kDeviceTypeCamera) {
        return 1301;
    }
    auto* camera = static_cast<avengine::AVCameraDevice*>(device);
    // The preview settings and callbacks are set before the device is selected, so its first
    // frames already reach onLocalFrame.
    camera->setPreviewParam(avengine::AVVideoDevice::PreviewParam{});
    camera->setPreviewCallback(&SdkWrapper::onLocalFrame, this);
    camera->setPreTreatmentCallback(&keepFrame, nullptr);
    return m_videoMgr->selectInputDevice(m_cameraId, true);
}

int SdkWrapper::closeCamera() {
    std::lock_guard<std::mutex> guard(m_stateLock);
    if (!controlsReady() || m_videoMgr == nullptr) {
        return 1;
    }
    // A missing device here is left to the library; the current id is passed on as it is, even
    // when empty.
    return m_videoMgr->selectInputDevice(m_cameraId, false);
}

int SdkWrapper::screenPreconditions(avengine::AVScreenVideoDevice*& screen) {
    // The caller holds m_stateLock; on 0, `screen` points at the local screen device.
    if (!controlsReady() || m_videoMgr == nullptr) {
        return 1;
    }
    screen = static_cast<avengine::AVScreenVideoDevice*>(
        m_videoMgr->getDeviceById(avengine::kDeviceTypeLocalScreenVideo));
    return screen == nullptr ? 1301 : 0;
}

int SdkWrapper::openScreen(int setting, int left, int top, int right, int bottom, int frameRate) {
    std::lock_guard<std::mutex> guard(m_stateLock);
    avengine::AVScreenVideoDevice* screen = nullptr;
    if (const int missing = screenPreconditions(screen)) {
        return missing;
    }
    screen->setPreviewParam(avengine::AVVideoDevice::PreviewParam{});
    screen->setPreviewCallback(&SdkWrapper::onLocalFrame, this);
    // The capture rectangle and frame rate are set before opening; `setting` is applied only after
    // the selection succeeds.
    screen->setScreenCaptureParam(left, top, right, bottom, frameRate);
    // The excluded windows and the lost-target callback are handed over again on every open.
    prepareScreenLocked(*screen);
    const int result = m_videoMgr->selectInputDevice(avengine::kDeviceTypeLocalScreenVideo, true);
    if (result == 0) {
        screen->setCaptureSetting(setting);
    }
    return result;
}

int SdkWrapper::closeScreen() {
    std::lock_guard<std::mutex> guard(m_stateLock);
    avengine::AVScreenVideoDevice* screen = nullptr;
    if (const int missing = screenPreconditions(screen)) {
        return missing;
    }
    return m_videoMgr->selectInputDevice(avengine::kDeviceTypeLocalScreenVideo, false);
}

int SdkWrapper::setAudioSwitches() {
    std::lock_guard<std::mutex> guard(m_stateLock);
    if (!devicesReady()) {
        return 1;
    }
    // The three calls' own results are not checked; the answer is 0 whenever controls and managers
    // exist.
    m_audioCtrl->enableEchoCancellation(true);
    m_audioCtrl->enableNoiseSuppression(true);
    m_audioCtrl->enableBoost(false);
    return 0;
}

bool SdkWrapper::micLevel(avengine::AVAudioLevel& level) const {
    std::lock_guard<std::mutex> guard(m_stateLock);
    if (!devicesReady()) {
        return false;
    }
    // The read holds m_stateLock, so it waits only for other holders of that lock.
    return m_audioMgr->getMicLevel(level) == 0;
}

int SdkWrapper::playTestTone(int frequencyHz, int durationMs) {
    std::lock_guard<std::mutex> guard(m_stateLock);
    if (!devicesReady()) {
        return 1;
    }
    return m_audioMgr->playTestTone(frequencyHz, durationMs);
}

void SdkWrapper::onDeviceChange(avengine::AVDeviceMgr*, void* data) {
    // Which manager does not matter: the controller lists all three kinds again.
    emit static_cast<SdkWrapper*>(data)->m_session.devices_changed_back();
}

void SdkWrapper::onDeviceOperation(avengine::AVDeviceMgr* manager,
                                   avengine::AVDevice::DeviceOperation operation,
                                   const std::string& deviceId, int result, void* data) {
    static_cast<SdkWrapper*>(data)->handleDeviceOperation(manager, operation, deviceId, result);
}

void SdkWrapper::handleDeviceOperation(avengine::AVDeviceMgr* manager,
                                       avengine::AVDevice::DeviceOperation operation,
                                       const std::string& deviceId, int result) {
    // The device is looked up again by id in the reporting manager to learn its type; an id the
    // manager no longer knows is dropped without a signal.
    avengine::AVDevice* device = manager->getDeviceById(deviceId);
    if (device == nullptr) {
        return;
    }
    const std::string type = device->getType();
    // Any operation other than an open counts as a close for the flags.
    const bool opened = operation == avengine::AVDevice::DeviceOperationOpen;
    // A failed open or close leaves the device as it was, so the flags change only on success.
    if (type == avengine::kDeviceTypeMic) {
        if (result == 0) {
            m_micOpen = opened;
        }
        emit m_session.open_mic_back(result, operation);
    } else if (type == avengine::kDeviceTypePlayer) {
        if (result == 0) {
            m_playerOpen = opened;
        }
    } else if (type == avengine::kDeviceTypeCamera) {
        if (result == 0) {
            m_cameraOpen = opened;
        }
        emit m_session.open_camera_back(result, operation);
    } else if (type == avengine::kDeviceTypeLocalScreenVideo) {
        if (result == 0) {
            m_screenOpen = opened;
        }
    }
}

void SdkWrapper::onLocalFrame(const avengine::VideoFrame* frame, void* data) {
    static_cast<SdkWrapper*>(data)->handleLocalFrame(*frame);
}

void SdkWrapper::handleLocalFrame(const avengine::VideoFrame& frame) {
    // This runs on a library thread without m_stateLock; each item is read from its atomic once
    // per frame. Camera frames go to both the preview and the main item, and screen frames only to
    // the main item.
    PaintedItem* paint = m_paint.load();
    if (frame.srcType == avengine::kVideoSrcTypeCamera) {
        if (PaintedItem* preview = m_previewCamera.load()) {
            PaintedItem::deliverFrame(preview, frame);
        }
        if (paint != nullptr) {
            PaintedItem::deliverFrame(paint, frame);
        }
    } else if (frame.srcType == avengine::kVideoSrcTypeScreen) {
        // Frames still in flight after a completed close must not reach the picture.
        if (m_screenOpen.load() && paint != nullptr) {
            PaintedItem::deliverFrame(paint, frame);
        }
    }
}

void SdkWrapper::onRemoteFrame(const avengine::VideoFrame* frame, void* data) {
    static_cast<SdkWrapper*>(data)->handleRemoteFrame(*frame);
}

void SdkWrapper::handleRemoteFrame(const avengine::VideoFrame& frame) {
    {
        // Each frame passes four checks in turn: the sender must be among the granted ids, the
        // frame must be BGR24, it must come from the shown user, and the main item's source type
        // must match. Each lock is held only for its own check, never two at once.
        std::lock_guard<std::mutex> guard(m_viewLock);
        if (std::find(m_requestedIds.begin(), m_requestedIds.end(), frame.identifier) ==
            m_requestedIds.end()) {
            return;
        }
    }
    if (frame.colorFormat != avengine::kColorFormatBgr24) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m_shownUserLock);
        if (frame.identifier != m_shownUserId) {
            return;
        }
    }
    PaintedItem* paint = m_paint.load();
    // Example: a shown user who sends camera and screen reaches the item only with the source type
    // the item currently shows.
    if (paint != nullptr && paint->videoSrcType() == frame.srcType) {
        PaintedItem::deliverFrame(paint, frame);
    }
}
