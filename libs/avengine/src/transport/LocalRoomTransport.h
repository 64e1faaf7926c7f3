#pragma once

#include "RoomTransport.h"

namespace avengine {

/// Rooms shared by the contexts of this process: every context that enters the same relation
/// id meets the same room, through one process-wide table. Listeners are called with the
/// table's lock held. The in-process stand-in for the networked transport, used by tests that
/// need no server.
class LocalRoomTransport final : public RoomTransport {
public:
    ~LocalRoomTransport() override;

    int join(uint32_t relationId, bool create, const std::string& identifier, Listener* listener,
             uint32_t& roomId) override;
    void leave() override;
    void publish(MediaKind kind, bool on) override;
    void setStream(const std::string& streamName) override;

private:
    bool m_joined = false;
    uint32_t m_relationId = 0;
    std::string m_identifier;
};

}  // namespace avengine
