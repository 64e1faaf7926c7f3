#pragma once

#include "FormBody.h"

#include <json/json.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace platform {

/// Broadcast states as the client sees them in a room record; only "OVER" has a meaning to it.
inline constexpr const char* kStateTest = "TEST";      ///< created, not started yet
inline constexpr const char* kStateLiving = "LIVING";  ///< started
inline constexpr const char* kStateOver = "OVER";      ///< ended; the room needs a new broadcast

struct User {
    std::string userId;  ///< decimal digits: the client converts it to a number
    std::string phone;
    std::string pwdDigest;  ///< MD5 hex of salt + password, never the password itself
    std::string nickName;
    std::string avatar;
    std::string sex;
    std::string userCode;
    bool isTeacher = false;
    bool isAssistant = false;
    bool isNoChat = false;
    bool isNoWatch = false;
    bool isNoLvie = false;
    bool isNoVoice = false;
    std::string userSign;  ///< IM user signature of the latest login; memory only, never saved
};

struct Room {
    std::string roomId;
    std::string anchorId;
    std::vector<std::string> assistantIds;
    std::string title;
    std::string pic;
    std::string channelName;
    std::string channelId;
    std::string groupId;  ///< the room's IM chat group; kept across broadcasts
    std::string liveId;   ///< the room's current (latest) broadcast
};

struct Live {
    std::string liveId;
    std::string roomId;
    std::string roomCode;
    std::string state = kStateTest;
    std::string title;
    std::string groupId;
    int64_t createdAt = 0;  ///< seconds since 1970
    int64_t startedAt = 0;
    int64_t endedAt = 0;
    int64_t lastHeartbeat = 0;
    int64_t heartbeatCount = 0;
};

struct Question {
    std::string askId;
    std::string liveId;
    std::string accountId;
    std::string acountName;
    std::string avatar;
    std::string content;
    std::string askDate;  ///< "yyyy-MM-dd hh:mm:ss", local time
    int orderSum = 0;
    std::string dealStatue = "0";  ///< "0" open, "1" ignored, "2" answered
    std::string dealtBy;
};

struct Viewer {
    std::string liveId;
    std::string userId;
    std::string nickName;
    std::string userAvatar;
    std::string sex;
    int64_t thisCostCount = 0;  ///< coins this viewer spent on this broadcast
    /// In the audience now. A viewer who leaves or is expelled stays on record, not present, so
    /// that the broadcast's gift total and his own tally keep every gift he gave.
    bool present = true;
};

/// Statistics forced through the admin surface; a negative value means "computed".
struct LiveStatistics {
    int64_t coin = -1;
    int64_t allOnLine = -1;
};

struct Appointment {
    std::string appointmentId;
    std::string roomId;
    std::string roomCode;
    std::string anchorId;
    std::string anchorName;
    std::string channelId;
    std::string liveTitle;
    std::string startTime;  ///< as sent, "yyyy-MM-dd hh:mm:ss" local time
    int64_t startEpoch = 0;
};

/// A chat post, an event (mute or expel) or an error report as the client posted it.
struct StoredPost {
    uint64_t seq = 0;
    std::string liveId;
    int64_t receivedAt = 0;
    FormFields fields;  ///< exact bytes, in the order sent
};

struct Notice {
    std::string title;
    std::string url;
};

/// Everything the stand-in knows. Plain data; PlatformState guards it.
struct PlatformData {
    std::vector<User> users;
    std::vector<Room> rooms;
    std::vector<Live> lives;
    std::vector<Question> questions;
    std::vector<Viewer> viewers;
    std::map<std::string, LiveStatistics> statistics;    ///< by live id
    std::map<std::string, std::set<std::string>> mutes;  ///< live id -> muted member ids
    std::vector<Appointment> appointments;
    std::vector<StoredPost> chats;
    std::vector<StoredPost> events;
    std::vector<StoredPost> errorReports;
    Notice notice;
    Json::Value version{Json::objectValue};       ///< the version record, served as it stands
    std::map<std::string, std::string> archives;  ///< update archives by file name; memory only
    uint64_t nextId = 1000;                       ///< feeds every generated id

    User* userById(const std::string& userId);
    User* userByPhone(const std::string& phone);
    Room* roomById(const std::string& roomId);
    Live* liveById(const std::string& liveId);
    Question* questionById(const std::string& askId);
    const User* userById(const std::string& userId) const;
    const Room* roomById(const std::string& roomId) const;
    const Live* liveById(const std::string& liveId) const;

    /// True when `userId` is the room's anchor or one of its assistants.
    static bool mayUseRoom(const Room& room, const std::string& userId);

    /// A fresh id with the given prefix digit block, e.g. newId(30000) -> "31001".
    std::string newId(uint64_t base);

    /// Adds an open question with a fresh askId; an orderSum below 0 becomes the question's
    /// number in its broadcast. Returns the askId.
    std::string addQuestion(Question question);
};

}  // namespace platform
