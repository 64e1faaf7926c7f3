/*
 * Keeps rooms in one process-wide table behind a mutex, keyed by relation id. Each room lists its
 * members in order of entry, with their media flags and stream name. join makes a room on demand
 * and tells the newcomer about those present, then tells every member of the entry. leave, publish
 * and setStream change the caller's own entry and notify the members, all under that lock.
 */
#include "transport/LocalRoomTransport.h"

#include <map>
#include <mutex>

#include "avengine/AVError.h"

namespace avengine {
namespace {

struct Member {
    std::string identifier;
    RoomTransport::Listener* listener = nullptr;
    bool audio = false;
    bool camera = false;
    bool screen = false;
    std::string stream;
};

// roomId comes from the hub's counter when the room is made. It starts at 1 and differs from the
// relation id that keys the table.
struct SharedRoom {
    uint32_t roomId = 0;
    /// In order of entry.
    std::vector<Member> members;
};

/// The process-wide table of rooms; rooms vanish with their last member.
struct Hub {
    std::mutex mutex;
    std::map<uint32_t, SharedRoom> rooms;
    uint32_t nextRoomId = 1;
};

// A function-local static is built on first use with thread-safe initialization, so contexts on
// any thread share one table.
Hub& hub() {
    static Hub instance;
    return instance;
}

Member* findMember(SharedRoom& room, const std::string& identifier) {
    for (Member& member : room.members) {
        if (member.identifier == identifier) {
            return &member;
        }
    }
    return nullptr;
}

}  // namespace

LocalRoomTransport::~LocalRoomTransport() {
    leave();
}

int LocalRoomTransport::join(uint32_t relationId, bool create, const std::string& identifier,
                             Listener* listener, uint32_t& roomId) {
    Hub& table = hub();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.rooms.find(relationId);
    if (found == table.rooms.end()) {
        if (!create) {
            return kErrNotInRoom;
        }
        // The counter advances only when a room is made. A relation whose room emptied and
        // vanished gets a new id on its next join.
        found = table.rooms.emplace(relationId, SharedRoom{table.nextRoomId++, {}}).first;
    }
    SharedRoom& room = found->second;
    // Identifiers are unique within a room. A second join with the same identifier changes nothing
    // and returns kErrAlreadyDone.
    if (findMember(room, identifier)) {
        return kErrAlreadyDone;
    }
    for (const Member& member : room.members) {
        listener->onMemberEntered(member.identifier, member.audio, member.camera, member.screen);
        if (!member.stream.empty()) {
            listener->onMemberStream(member.identifier, member.stream);
        }
    }
    room.members.push_back(Member{identifier, listener, false, false, false, {}});
    // The newcomer is already in the list, so its own listener also hears its entry, with all
    // flags off.
    for (const Member& member : room.members) {
        member.listener->onMemberEntered(identifier, false, false, false);
    }
    roomId = room.roomId;
    m_joined = true;
    m_relationId = relationId;
    m_identifier = identifier;
    return kOk;
}

void LocalRoomTransport::leave() {
    if (!m_joined) {
        return;
    }
    // Cleared before the lookup, so a second leave, including the destructor's, does nothing even
    // when the room is gone.
    m_joined = false;
    Hub& table = hub();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.rooms.find(m_relationId);
    if (found == table.rooms.end()) {
        return;
    }
    auto& members = found->second.members;
    for (auto it = members.begin(); it != members.end(); ++it) {
        if (it->identifier == m_identifier) {
            members.erase(it);
            break;
        }
    }
    for (const Member& member : members) {
        member.listener->onMemberLeft(m_identifier);
    }
    if (members.empty()) {
        table.rooms.erase(found);
    }
}

void LocalRoomTransport::publish(MediaKind kind, bool on) {
    if (!m_joined) {
        return;
    }
    Hub& table = hub();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.rooms.find(m_relationId);
    if (found == table.rooms.end()) {
        return;
    }
    Member* self = findMember(found->second, m_identifier);
    if (!self) {
        return;
    }
    // Any kind other than Audio or Camera sets the screen flag.
    bool& flag = kind == MediaKind::Audio    ? self->audio
                 : kind == MediaKind::Camera ? self->camera
                                             : self->screen;
    // Setting the current state again notifies no one.
    if (flag == on) {
        return;
    }
    flag = on;
    for (const Member& member : found->second.members) {
        member.listener->onMemberMedia(m_identifier, kind, on);
    }
}

void LocalRoomTransport::setStream(const std::string& streamName) {
    // An empty name clears the stream and is accepted. Any other name must be plain, or the call
    // is ignored.
    if (!m_joined || (!streamName.empty() && !isPlainStreamName(streamName))) {
        return;
    }
    Hub& table = hub();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.rooms.find(m_relationId);
    if (found == table.rooms.end()) {
        return;
    }
    Member* self = findMember(found->second, m_identifier);
    if (!self || self->stream == streamName) {
        return;
    }
    self->stream = streamName;
    for (const Member& member : found->second.members) {
        member.listener->onMemberStream(m_identifier, streamName);
    }
}

}  // namespace avengine
