#pragma once

#include <string>

/// One chat post to the platform, which relays it into the room's chat group.
/// A plain value; the defaults are what a post carries when nothing else is set.
struct ChatRecord {
    /// Fills sendTime with the system tick count and random with a number drawn from a
    /// generator seeded with the current second (records of the same second share it).
    ChatRecord();

    std::string token;
    std::string roomId;
    std::string roomCode;
    std::string fromUserId;
    std::string fromUserName;
    std::string contentType = "IMTextElem";
    std::string msgType = "chat";
    std::string content;
    std::string toUser;
    std::string sendTime;
    std::string sendDevice = "PC";
    std::string groupId;
    std::string random;
};
