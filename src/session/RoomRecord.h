#pragma once

#include <string>

/// One room assigned to the teacher, as the room list reply describes it.
/// Kept in the session store's rooms map, keyed by room id.
struct RoomRecord {
    std::string roomId;
    std::string liveId;
    std::string roomCode;
    std::string state;
    std::string groupId;
    std::string pic;
    std::string title;
    std::string channelName;
    std::string channelId;
};
