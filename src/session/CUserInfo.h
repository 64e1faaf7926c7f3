#pragma once

#include <avengine/AVContext.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <map>
#include <string>

#include "session/ErrorInfo.h"
#include "session/IMCallBacks.h"
#include "session/MediaRequestTracker.h"
#include "session/QuestionRecord.h"
#include "session/RoomRecord.h"
#include "session/SDKMsgWrapper.h"
#include "session/SessionMetaTypes.h"
#include "session/av/SdkWrapper.h"
#include "settings/ConfigFile.h"

/// The session store: what the platform said about the logged-in teacher and his room, the
/// values read from config.ini, and the IM/AV session objects.
///
/// One instance lives for the whole process (see app/Globals.h). Its fields are public and are
/// read and written on the GUI thread only. Its signals are the single path by which results of
/// the IM and audio/video libraries reach the controller: they are emitted on library threads and
/// delivered queued to the GUI thread. Every pointer argument is a heap object made for that one
/// emission; the connected slot takes ownership of it.
class CUserInfo : public QObject {
    Q_OBJECT
public:
    /// Reads config.ini from `configFile`; by default from the current working directory.
    explicit CUserInfo(const ConfigFile& configFile = ConfigFile::inWorkingDirectory());

    // The IM session, driven by the controller on the GUI thread. Each result arrives later as a
    // signal (login_back, join_group_back, create_group_back); nothing here blocks.

    /// Logs in to IM as `userId` with `userSign`, after the web login filled them. Returns true;
    /// the outcome arrives as the login callback's login_back.
    bool IMLogin();
    /// Creates the room's "ChatRoom" group, named after the teacher's phone number.
    void CreateGroup();
    /// Joins the group `groupId`.
    void JoinGroup();
    /// Stores the nickname and face URL in the IM profile; the results are not observed.
    void SetIMProfile();
    /// Logs out of IM; the result is not observed.
    void IMLogout();

    // The CDN push and the recordings of the room, requested through the IM library. `videoSrc`
    // is 0 for the camera, 1 for the desktop. Push outcomes arrive as push_vstart_back and
    // push_vstop_back; recording outcomes are not observed. Only meaningful inside a room.
    void StartPush(int videoSrc, int encode);
    void StopPush(int videoSrc, int encode, uint64_t channelId);
    void StartRecord(int mode);
    void StopRecord(int mode);

    std::string phone;
    std::string password;
    std::string clientIp;
    std::string deviceName;
    std::string clientVersion;
    std::string avatar;
    int userType = 0;  // 1 teacher, 2 assistant, 0 neither
    std::string userSign;
    std::string nickName;
    std::string userId;
    std::string userCode;
    std::string sex;
    std::string roomId;
    std::string roomCode;
    std::string roomState;
    bool isNoChat = false;
    bool isNoWatch = false;
    bool isNoLvie = false;
    bool isNoVoice = false;
    std::string groupId;
    std::string actState;
    std::string liveId;
    // Read for a user who is not a teacher; nothing in the client fills them.
    std::string altUserId;
    std::string altUserName;
    // The room member and video source (1 camera, 2 screen) whose remote picture is shown.
    std::string viewUserId;
    int viewSrcType = 0;
    std::string streamUrl;
    std::string apiBaseUrl;
    std::wstring configPath;
    std::string defaultMicId;
    std::string defaultCameraId;
    /// What the screen share showed last (UTF-8, ShareChoice's text form; "" the primary
    /// monitor) and whether broadcasts are recorded locally; kept up to date as they change.
    std::string shareChoice;
    bool localRecording = true;
    SdkWrapper avWrapper{*this};
    SDKMsgWrapper msgWrapper;
    avengine::AVContext::Config avConfig;
    std::map<std::string, RoomRecord> rooms;
    std::string recordFileName;
    std::string liveTitle;
    std::string channelId;
    RecordVideoStartCallBack recordStartCallBack;
    RecordVideoStopCallBack recordStopCallBack{*this};
    PushVideoStartCallBack pushStartCallBack{*this};
    PushVideoStopCallBack pushStopCallBack{*this};
    /// Push and record stops still waiting for their answers.
    MediaRequestTracker mediaRequests;
    bool contextStarted = false;
    bool roomEntered = false;
    int totalCount = 0;
    int doneCount = 0;
    int noneCount = 0;
    int totalPage = 0;
    std::map<std::string, QuestionRecord> questions;
    std::string imAppIdText;
    int imAppId = 0;
    std::string imAccountType;
    int recordClassId = 0;
    std::string roomTitle;
    bool acceptEnterMsg = true;
    // Kept in config.ini rather than in the code, with the platform's values as defaults.
    std::string chatToken;
    std::string passwordSalt;
    // Where share links point: the platform's web host and the two share services.
    std::string webHost;
    std::string qqShareUrl;
    std::string weiboShareUrl;
    LoginCallBack loginCallBack;
    LogoutCallBack logoutCallBack;
    ForceOfflineCallBack forceOfflineCallBack;
    ConnectionCallBack connectionCallBack;

signals:
    // Emitted on library threads; see the class comment for delivery and ownership.
    void join_group_back(int code, QString* str);
    void create_group_back(int code, ErrorInfo* pInfo);
    void context_back(int code, QString* str);
    void enter_room_back(int code, QString* str);
    void push_vstart_back(int code, imcore::IMStreamRsp* rsp);
    void push_vstop_back(int code, QString* str);
    void open_mic_back(int code, avengine::AVDevice::DeviceOperation oper);
    void open_camera_back(int code, avengine::AVDevice::DeviceOperation oper);
    /// The own stream broke after the media server had accepted it (`code`: the audio/video
    /// library's error); the library is publishing again by itself. Once per loss.
    void stream_lost_back(int code);
    /// The media server accepted the own stream again after stream_lost_back. Once per return.
    void stream_restored_back();
    /// A recording stopped; `files` are the names the media service stored it under. Emitted
    /// on the IM library's thread; receivers on the GUI thread get it queued.
    void record_stopped_back(QStringList files);
    /// A device of the room's audio or video manager was plugged in or out, or the sound
    /// server's default changed; the lists must be read again. Once per change the library saw.
    void devices_changed_back();
    /// The outcome of SdkWrapper::testUplink, once per test that started.
    void uplink_tested_back(avengine::AVContext::UplinkTestResult result);
    /// The shared window was closed; the screen capture went on with the monitor of this
    /// source id. Once per closed window.
    void share_target_lost_back(QString monitorSourceId);
    /// The local recording ended (`code`: 0, or the audio/video library's error) with these
    /// complete files. Once per recording that started.
    void local_recording_ended_back(int code, QStringList files);
};
