// Choosing, opening and closing the microphone, speaker and camera, and following them while
// they are plugged in and out. The microphone in use is kept at its level by the live polling.
#include "app/Globals.h"
#include "app/Logging.h"
#include "controller/DirectOpt.h"
#include "controller/FailureReport.h"
#include "controller/JsonText.h"

// The list is cleared first, so afterwards it holds only what the lister filled in this time;
// lister is a member of SdkWrapper called on the session's wrapper.
void DirectOpt::refreshDeviceList(std::vector<DeviceEntry>& list, DeviceLister lister) {
    list.clear();
    (g_userInfo->avWrapper.*lister)(list);
}

void DirectOpt::set_camera(int cur_index) {
    // QML passes indexes of the list it was given; anything else is ignored.
    if (cur_index < 0 || static_cast<std::size_t>(cur_index) >= m_cameraList.size()) {
        return;
    }
    SdkWrapper& wrapper = g_userInfo->avWrapper;
    const std::string& id = m_cameraList[static_cast<std::size_t>(cur_index)].id;
    // Choosing the device already current is how QML marks it when the lists arrive again.
    if (id != wrapper.currentCameraId() && wrapper.selectCamera(id) == 0) {
        // The follower learns the id only when selectCamera returned 0; after a failed select the
        // earlier choice stays the teacher's.
        m_cameraFollower.chosenByTeacher(id);
    }
}

void DirectOpt::set_player(int cur_index) {
    if (cur_index < 0 || static_cast<std::size_t>(cur_index) >= m_playerList.size()) {
        return;
    }
    SdkWrapper& wrapper = g_userInfo->avWrapper;
    const std::string& id = m_playerList[static_cast<std::size_t>(cur_index)].id;
    // As for the camera: only a successful switch to a different speaker becomes the teacher's
    // choice.
    if (id != wrapper.currentPlayerId() && wrapper.selectPlayer(id) == 0) {
        m_playerFollower.chosenByTeacher(id);
    }
}

void DirectOpt::set_mic(int cur_index) {
    if (cur_index < 0 || static_cast<std::size_t>(cur_index) >= m_micList.size()) {
        return;
    }
    SdkWrapper& wrapper = g_userInfo->avWrapper;
    const std::string& id = m_micList[static_cast<std::size_t>(cur_index)].id;
    // As for the camera: only a successful switch to a different microphone becomes the teacher's
    // choice.
    if (id != wrapper.currentMicId() && wrapper.selectMic(id) == 0) {
        m_micFollower.chosenByTeacher(id);
    }
}

void DirectOpt::set_open_mic(bool is_open) {
    SdkWrapper& wrapper = g_userInfo->avWrapper;
    // m_micOpen is not changed here; in this file it changes only in open_mic_slot when the result
    // code is 0.
    is_open ? wrapper.openMic() : wrapper.closeMic();
}

void DirectOpt::set_open_camera(bool is_open) {
    SdkWrapper& wrapper = g_userInfo->avWrapper;
    is_open ? wrapper.openCamera() : wrapper.closeCamera();
}

// Takes the result of an open or close. Code 0 updates m_micOpen, and a successful open also saves
// the microphone when it is the one the teacher chose. Any other code logs and shows a message
// box, leaving the flag as it was.
void DirectOpt::open_mic_slot(int code, AVDevice::DeviceOperation oper) {
    CUserInfo& session = *g_userInfo;
    if (oper == AVDevice::DeviceOperationOpen) {
        if (code == 0) {
            m_micOpen = true;
            session.avWrapper.setAudioSwitches();
            // A fallback while the teacher's microphone is unplugged is not his choice.
            const std::string opened = session.avWrapper.currentMicId();
            if (opened == m_micFollower.chosenId()) {
                ConfigFile(session.configPath).rememberMic(opened, session.defaultMicId);
            }
        } else {
            logLibraryFailure(VANTREL_HERE, "open mic fail code ", code);
            showTeacherMessage("打开麦克失败！");
        }
    } else if (code == 0) {
        m_micOpen = false;
    } else {
        logLibraryFailure(VANTREL_HERE, "close mic fail code ", code);
        showTeacherMessage("关闭麦克失败！");
    }
    // Emitted on every path, so after a failure QML gets the unchanged state back.
    emit open_miced(m_micOpen);
}

// Same flow as open_mic_slot, for the camera; the failure message names the camera and the code.
void DirectOpt::open_camera_slot(int code, AVDevice::DeviceOperation oper) {
    CUserInfo& session = *g_userInfo;
    if (oper == AVDevice::DeviceOperationOpen) {
        if (code == 0) {
            m_cameraOpen = true;
            const std::string opened = session.avWrapper.currentCameraId();
            if (opened == m_cameraFollower.chosenId()) {
                ConfigFile(session.configPath).rememberCamera(opened, session.defaultCameraId);
            }
        } else {
            logLibraryFailure(VANTREL_HERE, "open camera fail code ", code);
            // The temporary string outlives the call, because c_str() is used within the same full
            // expression.
            showTeacherMessage(device_texts::cameraOpenFailed(currentCameraName(), code).c_str());
        }
    } else if (code == 0) {
        m_cameraOpen = false;
    } else {
        logLibraryFailure(VANTREL_HERE, "close camera fail code ", code);
        showTeacherMessage("关闭摄像头失败！");
    }
    emit open_cameraed(m_cameraOpen);
}

// Falls back to the raw id when the current camera is not in m_cameraList, for example while that
// list is empty.
std::string DirectOpt::currentCameraName() const {
    const std::string id = g_userInfo->avWrapper.currentCameraId();
    for (const DeviceEntry& entry : m_cameraList) {
        if (entry.id == id) {
            return entry.name;
        }
    }
    return id;
}

// The steps run in the order close, select, open, so a new device is selected before it is opened.
int DirectOpt::applyDeviceStep(const DeviceFollower::Step& step,
                               const DeviceOperations& operations) {
    SdkWrapper& wrapper = g_userInfo->avWrapper;
    if (step.closeCurrent) {
        (wrapper.*operations.close)();
    }
    if (!step.select.empty()) {
        (wrapper.*operations.select)(step.select);
    }
    // -1 means no open was asked in this step, and 0 means the open succeeded.
    const int opened = step.open ? (wrapper.*operations.open)() : -1;
    if (!step.notice.empty()) {
        const QString notice = QString::fromStdString(step.notice);
        writeDirectLog(notice);
        m_deviceNotices.tell(notice);
    }
    return opened;
}

// Each follower turns the new list, the device now in use and its open flag into one step. The mic
// and camera results are dropped because their open flags are set by the slots; the speaker flag
// is set here.
void DirectOpt::followDevices() {
    CUserInfo& session = *g_userInfo;
    // Changes before the entry are in the entry's lists; after the exit nothing is in use.
    if (!session.roomEntered) {
        return;
    }
    SdkWrapper& wrapper = session.avWrapper;
    // Relisting comes before the three listers so that they read the current devices.
    wrapper.relistDevices();
    refreshDeviceList(m_micList, &SdkWrapper::listMics);
    refreshDeviceList(m_playerList, &SdkWrapper::listPlayers);
    refreshDeviceList(m_cameraList, &SdkWrapper::listCameras);

    applyDeviceStep(m_micFollower.devicesChanged(m_micList, wrapper.currentMicId(), m_micOpen),
                    {&SdkWrapper::closeMic, &SdkWrapper::selectMic, &SdkWrapper::openMic});
    const DeviceFollower::Step speaker =
        m_playerFollower.devicesChanged(m_playerList, wrapper.currentPlayerId(), m_playerOpen);
    const int speakerOpened = applyDeviceStep(
        speaker, {&SdkWrapper::closePlayer, &SdkWrapper::selectPlayer, &SdkWrapper::openPlayer});
    // For example, if openPlayer returns 0, m_playerOpen becomes true, and any other code makes it
    // false. A close without an open makes it false, and a step with neither leaves it as it was.
    if (speaker.open) {
        m_playerOpen = speakerOpened == 0;
    } else if (speaker.closeCurrent) {
        m_playerOpen = false;
    }
    applyDeviceStep(
        m_cameraFollower.devicesChanged(m_cameraList, wrapper.currentCameraId(), m_cameraOpen),
        {&SdkWrapper::closeCamera, &SdkWrapper::selectCamera, &SdkWrapper::openCamera});

    // The screen has no speaker menu; it marks the microphone and camera now in use.
    m_deviceNotices.relist(
        deviceListJson(m_micList), QString::fromStdString(wrapper.currentMicId()),
        deviceListJson(m_cameraList), QString::fromStdString(wrapper.currentCameraId()));
}
