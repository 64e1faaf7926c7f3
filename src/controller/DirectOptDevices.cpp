// Choosing, opening and closing the microphone, speaker and camera. The microphone in use is
// kept at its level by the live polling.
#include "app/Globals.h"
#include "controller/DirectOpt.h"
#include "controller/FailureReport.h"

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
    if (id != wrapper.currentCameraId()) {
        wrapper.selectCamera(id);
    }
}

void DirectOpt::set_player(int cur_index) {
    if (cur_index < 0 || static_cast<std::size_t>(cur_index) >= m_playerList.size()) {
        return;
    }
    SdkWrapper& wrapper = g_userInfo->avWrapper;
    const std::string& id = m_playerList[static_cast<std::size_t>(cur_index)].id;
    if (id != wrapper.currentPlayerId()) {
        wrapper.selectPlayer(id);
    }
}

void DirectOpt::set_mic(int cur_index) {
    if (cur_index < 0 || static_cast<std::size_t>(cur_index) >= m_micList.size()) {
        return;
    }
    SdkWrapper& wrapper = g_userInfo->avWrapper;
    const std::string& id = m_micList[static_cast<std::size_t>(cur_index)].id;
    if (id != wrapper.currentMicId()) {
        wrapper.selectMic(id);
    }
}

void DirectOpt::set_open_mic(bool is_open) {
    SdkWrapper& wrapper = g_userInfo->avWrapper;
    is_open ? wrapper.openMic() : wrapper.closeMic();
}

void DirectOpt::set_open_camera(bool is_open) {
    SdkWrapper& wrapper = g_userInfo->avWrapper;
    is_open ? wrapper.openCamera() : wrapper.closeCamera();
}

void DirectOpt::open_mic_slot(int code, AVDevice::DeviceOperation oper) {
    CUserInfo& session = *g_userInfo;
    if (oper == AVDevice::DeviceOperationOpen) {
        if (code == 0) {
            m_micOpen = true;
            session.avWrapper.setAudioSwitches();
            ConfigFile(session.configPath)
                .rememberMic(session.avWrapper.currentMicId(), session.defaultMicId);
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
    emit open_miced(m_micOpen);
}

void DirectOpt::open_camera_slot(int code, AVDevice::DeviceOperation oper) {
    CUserInfo& session = *g_userInfo;
    if (oper == AVDevice::DeviceOperationOpen) {
        if (code == 0) {
            m_cameraOpen = true;
            ConfigFile(session.configPath)
                .rememberCamera(session.avWrapper.currentCameraId(), session.defaultCameraId);
        } else {
            logLibraryFailure(VANTREL_HERE, "open camera fail code ", code);
            showTeacherMessage("打开摄像头失败！");
        }
    } else if (code == 0) {
        m_cameraOpen = false;
    } else {
        logLibraryFailure(VANTREL_HERE, "close camera fail code ", code);
        showTeacherMessage("关闭摄像头失败！");
    }
    emit open_cameraed(m_cameraOpen);
}
