#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace avengine {

/// What a member sends into the room.
enum class MediaKind { Audio, Camera, Screen };

/// How a room reaches the other members. The room only sees this interface, so members on
/// other machines come in through another implementation without touching the room.
class RoomTransport {
public:
    /// Receives the other members' changes, and the echo of the own member's. Called on any
    /// thread, possibly with the transport's lock held: it must only record state and queue
    /// work, never call back into the transport.
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void onMemberEntered(const std::string& identifier, bool audio, bool camera,
                                     bool screen) = 0;
        virtual void onMemberLeft(const std::string& identifier) = 0;
        virtual void onMemberMedia(const std::string& identifier, MediaKind kind, bool on) = 0;
    };

    virtual ~RoomTransport() = default;

    /// Joins the room with this relation id as identifier. The listener hears the members
    /// already present (then the own member) before join returns. Returns 0 and sets roomId,
    /// or an AVError code.
    virtual int join(uint32_t relationId, bool create, const std::string& identifier,
                     Listener* listener, uint32_t& roomId) = 0;
    /// Leaves; the listener is not called any more once this returns.
    virtual void leave() = 0;
    /// Announces that the own member starts or stops sending a medium.
    virtual void publish(MediaKind kind, bool on) = 0;
};

}  // namespace avengine
