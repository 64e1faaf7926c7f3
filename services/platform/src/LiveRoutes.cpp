// Rooms and broadcasts: the room list, creating a broadcast in a room whose last one is over,
// starting and ending it, the heartbeat and the registration of the room's IM group.
#include "RouteSupport.h"

#include <algorithm>

namespace platform {

namespace {

using Result = std::pair<ApiReply, bool>;

// Refusal result for the modify callbacks; the false flag reports that nothing changed.
Result refuse(const char* code, const char* msg) {
    return {ApiReply::fail(code, msg), false};
}

// Lists each room the user may use, joined with its current broadcast; an unknown user is refused,
// a known user with no rooms gets an empty list.
ApiReply myLiveRooms(RouteContext& context, const Fields& fields) {
    if (auto missing = fields.require({"userId"})) {
        return *missing;
    }
    const std::string userId = fields.get("userId");
    return context.state.read([&](const PlatformData& data) {
        if (data.userById(userId) == nullptr) {
            return ApiReply::fail(codes::kUnknownUser, "unknown user");
        }
        Json::Value list(Json::arrayValue);
        for (const Room& room : data.rooms) {
            if (!PlatformData::mayUseRoom(room, userId)) {
                continue;
            }
            const Live* live = data.liveById(room.liveId);
            Json::Value item(Json::objectValue);
            item["roomId"] = room.roomId;
            item["liveId"] = room.liveId;
            // A room with no broadcast yet reports an empty room code.
            item["roomCode"] = live != nullptr ? live->roomCode : std::string();
            // A room without any broadcast yet needs one created, exactly like an ended one.
            item["state"] = live != nullptr ? live->state : std::string(kStateOver);
            item["groupid"] = room.groupId;
            item["pic"] = room.pic;
            item["title"] = room.title;
            item["channelName"] = room.channelName;
            item["channelId"] = room.channelId;
            list.append(item);
        }
        return ApiReply::ok(list);
    });
}

ApiReply createLive(RouteContext& context, const Fields& fields) {
    if (auto missing = fields.require({"roomId", "userId"})) {
        return *missing;
    }
    const std::string roomId = fields.get("roomId");
    const std::string userId = fields.get("userId");
    return context.state.modify([&](PlatformData& data, std::vector<StateNotice>&) -> Result {
        Room* room = data.roomById(roomId);
        if (room == nullptr) {
            return refuse(codes::kUnknownRoom, "unknown room");
        }
        if (!PlatformData::mayUseRoom(*room, userId)) {
            return refuse(codes::kNotAllowed, "the room is not this user's");
        }
        // room->liveId names the room's current broadcast, so only that one decides whether a new
        // one is made.
        Live* live = data.liveById(room->liveId);
        bool created = false;
        // Only an ended (or missing) broadcast is replaced; a running one is handed back as it
        // is, so a repeated request cannot cut off a broadcast in progress.
        if (live == nullptr || live->state == kStateOver) {
            Live fresh;
            do {
                // Ids are drawn again until one is not used by any stored broadcast.
                fresh.liveId = data.newId(30000);
            } while (data.liveById(fresh.liveId) != nullptr);
            fresh.roomCode = data.newId(600000);
            fresh.roomId = room->roomId;
            fresh.state = kStateTest;
            fresh.title = room->title;
            fresh.groupId = room->groupId;
            fresh.createdAt = nowSeconds();
            data.lives.push_back(fresh);
            // The room now names the new broadcast; the ended one stays stored in data.lives.
            room->liveId = fresh.liveId;
            // Re-pointed at the stored element, not at the local `fresh`, so the reply describes
            // what was kept.
            live = &data.lives.back();
            created = true;
        }
        Json::Value out(Json::objectValue);
        out["roomCode"] = live->roomCode;
        out["liveId"] = live->liveId;
        out["groupId"] = live->groupId;
        out["state"] = live->state;
        // The flag is false when a running broadcast is handed back, since nothing was changed.
        return {ApiReply::ok(out), created};
    });
}

/// The broadcast `liveId` of room `roomId`, checked to belong together.
template <class Data>
auto findLive(Data& data, const std::string& roomId, const std::string& liveId, ApiReply& error)
    -> decltype(data.liveById(liveId)) {
    // A template so one body serves both read-only and mutable data, the pointer type following
    // liveById; `error` is written only when null is returned.
    auto* room = data.roomById(roomId);
    if (room == nullptr) {
        error = ApiReply::fail(codes::kUnknownRoom, "unknown room");
        return nullptr;
    }
    auto* live = data.liveById(liveId);
    if (live == nullptr || live->roomId != room->roomId) {
        error = ApiReply::fail(codes::kUnknownLive, "unknown broadcast for this room");
        return nullptr;
    }
    return live;
}

ApiReply startLive(RouteContext& context, const Fields& fields) {
    if (auto missing = fields.require({"roomId", "liveId", "userId"})) {
        return *missing;
    }
    return context.state.modify([&](PlatformData& data, std::vector<StateNotice>&) -> Result {
        ApiReply error;
        Live* live = findLive(data, fields.get("roomId"), fields.get("liveId"), error);
        if (live == nullptr) {
            return {error, false};
        }
        // The room lookup cannot fail here: findLive has just found this room and checked it
        // matches live->roomId.
        if (!PlatformData::mayUseRoom(*data.roomById(live->roomId), fields.get("userId"))) {
            return refuse(codes::kNotAllowed, "the room is not this user's");
        }
        if (live->state == kStateOver) {
            return refuse(codes::kLiveOver, "the broadcast is over");
        }
        // Starting a broadcast that is already living keeps its first startedAt; a test broadcast
        // becomes living now.
        if (live->state != kStateLiving) {
            live->state = kStateLiving;
            live->startedAt = nowSeconds();
        }
        if (!fields.get("title").empty()) {
            live->title = fields.get("title");
        }
        // Reports a change even when only a repeated start came in, with no title.
        return {ApiReply::ok(), true};
    });
}

ApiReply endLive(RouteContext& context, const Fields& fields) {
    if (auto missing = fields.require({"roomId", "liveId"})) {
        return *missing;
    }
    return context.state.modify([&](PlatformData& data, std::vector<StateNotice>&) -> Result {
        ApiReply error;
        Live* live = findLive(data, fields.get("roomId"), fields.get("liveId"), error);
        if (live == nullptr) {
            return {error, false};
        }
        // Ending twice is harmless: the second request finds the broadcast over already.
        if (live->state == kStateOver) {
            return {ApiReply::ok(), false};
        }
        // No user is checked here; the room and broadcast must only belong together.
        live->state = kStateOver;
        live->endedAt = nowSeconds();
        return {ApiReply::ok(), true};
    });
}

ApiReply heartbeat(RouteContext& context, const Fields& fields) {
    // The client sends the broadcast's live id under the name "roomId".
    if (auto missing = fields.require({"roomId"})) {
        return *missing;
    }
    const std::string liveId = fields.get("roomId");
    return context.state.modify([&](PlatformData& data, std::vector<StateNotice>&) -> Result {
        Live* live = data.liveById(liveId);
        if (live == nullptr) {
            return refuse(codes::kUnknownLive, "unknown broadcast");
        }
        // The heartbeat is recorded before the state check, so an ended broadcast still gets its
        // time and count updated; the failure reply carries the true flag so that change is kept.
        live->lastHeartbeat = nowSeconds();
        ++live->heartbeatCount;
        if (live->state == kStateOver) {
            return {ApiReply::fail(codes::kLiveOver, "the broadcast is over"), true};
        }
        return {ApiReply::ok(), true};
    });
}

ApiReply updateGroupId(RouteContext& context, const Fields& fields) {
    if (auto missing = fields.require({"roomId", "liveId", "userId", "groupId"})) {
        return *missing;
    }
    return context.state.modify(
        [&](PlatformData& data, std::vector<StateNotice>& notices) -> Result {
            ApiReply error;
            Live* live = findLive(data, fields.get("roomId"), fields.get("liveId"), error);
            if (live == nullptr) {
                return {error, false};
            }
            Room* room = data.roomById(live->roomId);
            if (!PlatformData::mayUseRoom(*room, fields.get("userId"))) {
                return refuse(codes::kNotAllowed, "the room is not this user's");
            }
            room->groupId = fields.get("groupId");
            // The current broadcast takes the new group as well, so its later chat and event
            // notices go to it.
            live->groupId = room->groupId;
            StateNotice registered{StateNotice::Kind::GroupRegistered, {}, {}, room->groupId, {}};
            // The client creates one chat group per teacher (named after his phone) and registers
            // it from the room he logged in to; his other rooms without a group share it.
            for (Room& other : data.rooms) {
                // The requesting room matches too, as it now holds the new group, so its
                // assistants are listed; rooms of the same anchor that already have another group
                // keep it.
                if (other.anchorId == room->anchorId &&
                    (other.groupId.empty() || other.groupId == room->groupId)) {
                    other.groupId = room->groupId;
                    if (Live* otherLive = data.liveById(other.liveId)) {
                        otherLive->groupId = room->groupId;
                    }
                    for (const std::string& assistant : other.assistantIds) {
                        // Assistants shared by several rooms are listed once.
                        if (std::find(registered.members.begin(), registered.members.end(),
                                      assistant) == registered.members.end()) {
                            registered.members.push_back(assistant);
                        }
                    }
                }
            }
            // A single notice covers the whole group with all collected assistants.
            notices.push_back(std::move(registered));
            return {ApiReply::ok(), true};
        });
}

}  // namespace

// The handlers capture `context` by reference, so it must outlive the table.
void addLiveRoutes(RouteTable& table, RouteContext& context) {
    table.add("live/myLiveRoom", [&context](const Fields& f) { return myLiveRooms(context, f); });
    table.add("live/pcCreateLive", [&context](const Fields& f) { return createLive(context, f); });
    table.add("live/pcStartLive", [&context](const Fields& f) { return startLive(context, f); });
    table.add("live/pcEndLive", [&context](const Fields& f) { return endLive(context, f); });
    table.add("live/updateRoomLiving",
              [&context](const Fields& f) { return heartbeat(context, f); });
    table.add("live/pcUpdateGroupId",
              [&context](const Fields& f) { return updateGroupId(context, f); });
}

}  // namespace platform
