#pragma once

#include <QObject>
#include <QString>
#include <map>
#include <string>

#include "session/ErrorInfo.h"
#include "session/QuestionRecord.h"
#include "session/RoomRecord.h"
#include "settings/ConfigFile.h"

namespace imcore {
struct IMStreamRsp;
}
Q_DECLARE_OPAQUE_POINTER(imcore::IMStreamRsp*)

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
    std::map<std::string, RoomRecord> rooms;
    std::string recordFileName;
    std::string liveTitle;
    std::string channelId;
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

signals:
    void join_group_back(int code, QString* str);
    void create_group_back(int code, ErrorInfo* pInfo);
    void context_back(int code, QString* str);
    void enter_room_back(int code, QString* str);
    void push_vstart_back(int code, imcore::IMStreamRsp* rsp);
    void push_vstop_back(int code, QString* str);
};
