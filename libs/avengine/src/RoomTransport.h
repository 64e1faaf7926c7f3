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
    /// thread, possibly with the transport's lock held: it must only record state, queue work
    /// and start or stop players (which never wait for the transport), never call back into
    /// the transport.
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void onMemberEntered(const std::string& identifier, bool audio, bool camera,
                                     bool screen) = 0;
        virtual void onMemberLeft(const std::string& identifier) = 0;
        virtual void onMemberMedia(const std::string& identifier, MediaKind kind, bool on) = 0;
        /// The name of the stream a member publishes on the media server changed; empty when
        /// the member publishes none. Only names of [A-Za-z0-9_-] arrive here.
        virtual void onMemberStream(const std::string& identifier,
                                    const std::string& streamName) = 0;
    };

    virtual ~RoomTransport() = default;

    /// Joins the room with this relation id as identifier; blocks until joined or refused.
    /// The listener hears the members already present (then the own member) before join
    /// returns. Returns 0 and sets roomId, or an AVError code.
    virtual int join(uint32_t relationId, bool create, const std::string& identifier,
                     Listener* listener, uint32_t& roomId) = 0;
    /// Leaves; the listener is not called any more once this returns.
    virtual void leave() = 0;
    /// Announces that the own member starts or stops sending a medium.
    virtual void publish(MediaKind kind, bool on) = 0;
    /// Announces the name of the stream the own member publishes (empty: none). A name that is
    /// not plain [A-Za-z0-9_-] is not announced.
    virtual void setStream(const std::string& streamName) = 0;
};

/// True for a non-empty name of letters, digits, '_' and '-' only: what may go into a URL.
inline bool isPlainStreamName(const std::string& name) {
    if (name.empty() || name.size() > 128) {
        return false;
    }
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!plain) {
            return false;
        }
    }
    return true;
}

}  // namespace avengine
