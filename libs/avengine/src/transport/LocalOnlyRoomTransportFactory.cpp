// The room transports of a build without libstrophe: rooms of this process only. An entry that
// asks for the XMPP server's rooms is refused as an unreachable server would be, and says why.
#include <cstdio>

#include "avengine/AVError.h"
#include "transport/LocalRoomTransport.h"
#include "transport/RoomTransportFactory.h"

namespace avengine {
namespace {

class XmppUnavailableTransport final : public RoomTransport {
public:
    int join(uint32_t, bool, const std::string&, Listener*, uint32_t&) override {
        std::fprintf(stderr,
                     "avengine: rooms on the XMPP server are not available in this build; "
                     "set [room] transport = local\n");
        return kErrRoomServer;
    }
    void leave() override {}
    void publish(MediaKind, bool) override {}
    void setStream(const std::string&) override {}
};

}  // namespace

std::unique_ptr<RoomTransport> createRoomTransport(const LibraryConfig& library,
                                                   const AVContext::Config&) {
    if (library.transport == LibraryConfig::Transport::Local) {
        return std::make_unique<LocalRoomTransport>();
    }
    return std::make_unique<XmppUnavailableTransport>();
}

}  // namespace avengine
