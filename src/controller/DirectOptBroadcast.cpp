// Choosing a room, bringing up the audio/video context and room, starting, switching and ending
// the broadcast, and the CDN push results.
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "app/Globals.h"
#include "controller/DirectOpt.h"
#include "controller/FailureReport.h"
#include "controller/JsonText.h"
#include "webapi/CWebApi.h"

namespace {
// A refused push start is asked again after a pause that doubles up to this limit, so a service
// that keeps refusing is not hammered in a tight loop.
constexpr int kFirstPushRetryMs = 1000;
constexpr int kLongestPushRetryMs = 30000;
}  // namespace

void DirectOpt::get_rooms() {
    if (g_webApi == nullptr || !g_webApi->GetMyLiveRooms()) {
        emit roomsData(QString());
        return;
    }
    emit roomsData(roomsJson(g_userInfo->rooms));
}

void DirectOpt::setRoomTitle(QString title) {
    g_userInfo->roomTitle = title.toStdString();
}

bool DirectOpt::set_room(QString roomID) {
    CUserInfo& session = *g_userInfo;
    session.roomId = roomID.toStdString();
    const auto found = session.rooms.find(session.roomId);
    if (found == session.rooms.end()) {
        showTeacherMessage("直播间列表为空!");
        reportPlatformFailure("直播间空列表");
        return false;
    }
    const RoomRecord& room = found->second;
    session.roomCode = room.roomCode;
    session.liveId = room.liveId;
    session.liveTitle = room.title;
    session.groupId = room.groupId;
    session.actState = room.state;
    if (room.state == "OVER" && (g_webApi == nullptr || !g_webApi->CreateLive(room.roomId))) {
        showTeacherMessage("创建直播房间失败, 等待...");
        return false;
    }
    if (!session.contextStarted) {
        startAvContext();
    }
    return true;
}

void DirectOpt::context_slot(int code, QString* msg) {
    delete msg;
    if (code != 0) {
        reportLibraryFailure(VANTREL_HERE, "init context fail code ", code, "初始化上下文失败",
                             "初始化上下文失败，请重试!");
        return;
    }
    g_userInfo->contextStarted = true;
    g_userInfo->avWrapper.enterRoom();
}

void DirectOpt::enter_room_slot(int code, QString* msg) {
    delete msg;
    if (code != 0) {
        reportLibraryFailure(VANTREL_HERE, "enter room fail code ", code, "enter room失败",
                             "因网络繁忙，加入直播间失败，请重启客户端程序!");
        return;
    }
    CUserInfo& session = *g_userInfo;
    SdkWrapper& wrapper = session.avWrapper;
    refreshDeviceList(m_playerList, &SdkWrapper::listPlayers);
    emit player_list(deviceListJson(m_playerList));
    refreshDeviceList(m_micList, &SdkWrapper::listMics);
    emit mic_list(deviceListJson(m_micList), QString::fromStdString(session.defaultMicId));
    refreshDeviceList(m_cameraList, &SdkWrapper::listCameras);
    emit camera_list(deviceListJson(m_cameraList), QString::fromStdString(session.defaultCameraId));
    // QML has chosen the remembered devices while handling the lists: those are the teacher's.
    m_micFollower.start(wrapper.currentMicId(), m_micList);
    m_playerFollower.start(wrapper.currentPlayerId(), m_playerList);
    m_cameraFollower.start(wrapper.currentCameraId(), m_cameraList);
    session.roomEntered = true;

    // The whole desktop, as the window system reports it (right and bottom exclusive).
    QRect desktop;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        desktop = screen->geometry();
    }
    wrapper.openScreen(1, desktop.left(), desktop.top(), desktop.left() + desktop.width(),
                       desktop.top() + desktop.height(), 10);
    // Then what the teacher shared last time, if that was not the whole primary monitor.
    m_shareSources->applyRemembered();
    m_playerOpen = wrapper.openPlayer() == 0;
    if (!m_playerOpen) {
        showTeacherMessage("打开扬声器失败！");
    }
    emit direct_isok();
    // The first heartbeat goes out at once; the gain pull-back acts on the microphone in use
    // from the start, not only after a pick.
    m_polling->startHeartbeat(liveContext());
    m_talkTimer->start();
}

bool DirectOpt::star_direct(int index) {
    if (g_webApi == nullptr || !g_webApi->StartLive()) {
        reportPlatformFailure("开始直播失败");
        return false;
    }
    m_live = true;
    m_localRecording->broadcastStarted(recordingTitle());
    set_direct_data(index);
    g_userInfo->StartRecord(0);
    m_cameraRecordStarted = true;
    m_polling->startPolls(liveContext());
    return true;
}

long long DirectOpt::ownNumericId() const {
    const CUserInfo& session = *g_userInfo;
    return std::atoll(session.userType == 1 ? session.userId.c_str() : session.altUserId.c_str());
}

void DirectOpt::set_direct_data(int cur_index) {
    if (cur_index == m_currentSource) {
        return;
    }
    m_currentSource = cur_index;
    if (cur_index != 0 && cur_index != 1) {
        return;
    }
    CUserInfo& session = *g_userInfo;
    const std::string numericId = std::to_string(ownNumericId());
    if (numericId == session.userId) {
        if (m_pushedSource == cur_index) {
            requestPush(cur_index);
        } else {
            session.StopPush(m_pushedSource, 1, m_pushChannelId);
            m_pushStopping = true;
        }
        m_pushedSource = cur_index;
        if (cur_index == 1 && !m_screenRecordStarted) {
            session.StartRecord(1);
            m_screenRecordStarted = true;
        }
    }
    if (g_webApi != nullptr) {
        g_webApi->SendVideoSwitch(numericId, cur_index == 0 ? "video" : "desk");
    }
}

void DirectOpt::requestPush(int source) {
    g_userInfo->StartPush(source, 1);
}

void DirectOpt::push_vsback_slot(int code, IMStreamRsp* rsp) {
    const std::unique_ptr<IMStreamRsp> reply(rsp);
    if (code != 0 || reply == nullptr) {
        reportLibraryFailure(VANTREL_HERE, "start push fail code ", code, "开始推流失败");
        if (m_forcedOffline || !g_userInfo->roomEntered) {
            return;
        }
        const int delay =
            std::min(kLongestPushRetryMs, kFirstPushRetryMs << std::min(m_pushRetries, 5));
        ++m_pushRetries;
        const int source = m_pushedSource;
        QTimer::singleShot(delay, this, [this, source] {
            // A switch or the end of the broadcast in the meantime makes this retry stale.
            if (!m_forcedOffline && m_pushedSource == source && g_userInfo->roomEntered) {
                requestPush(source);
            }
        });
        return;
    }
    m_pushRetries = 0;
    if (!reply->urls.empty()) {
        g_userInfo->streamUrl = reply->urls.front().url;
        if (!g_userInfo->streamUrl.empty() && g_webApi != nullptr) {
            g_webApi->SendStreamUrl();
        }
    } else {
        showTeacherMessage("推流申请成功！返回信息不足");
    }
    m_live = true;
    m_pushChannelId = reply->channel_id;
}

void DirectOpt::push_vstop_slot(int code, QString* msg) {
    delete msg;
    if (code != 0) {
        reportLibraryFailure(VANTREL_HERE, "stop push fail code ", code, "停止推流失败");
        return;
    }
    if (m_pushStopping) {
        requestPush(m_pushedSource);
        m_pushStopping = false;
    } else {
        m_live = false;
        m_pushChannelId = 0;
    }
}

bool DirectOpt::end_direct() {
    if (g_webApi == nullptr || !g_webApi->EndLive()) {
        reportPlatformFailure("结束直播失败");
        return false;
    }
    if (m_live) {
        CUserInfo& session = *g_userInfo;
        session.StopPush(m_pushedSource, 1, m_pushChannelId);
        if (m_cameraRecordStarted) {
            session.StopRecord(0);
            m_cameraRecordStarted = false;
        }
        if (m_screenRecordStarted) {
            session.StopRecord(1);
            m_screenRecordStarted = false;
        }
        m_live = false;
    }
    m_localRecording->broadcastEnded();
    // The platform refuses the heartbeat of a broadcast that is over, and nothing is left to poll.
    m_polling->stop();
    return true;
}

void DirectOpt::direct_change_role(int scale, int dis) {
    const char* role = scale == 0 ? (dis == 0 ? "SD" : "HD") : (dis == 0 ? "SD169" : "HD169");
    g_userInfo->avWrapper.changeRole(role);
}
