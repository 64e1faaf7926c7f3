/*
 * Picks the room transport from the library configuration: the in-process one for local rooms,
 * otherwise XMPP. The XMPP transport's settings come from the library's server fields, and its
 * password is the context's user signature.
 */
#include "transport/RoomTransportFactory.h"

#include "transport/LocalRoomTransport.h"
#include "transport/XmppRoomTransport.h"

namespace avengine {

std::unique_ptr<RoomTransport> createRoomTransport(const LibraryConfig& library,
                                                   const AVContext::Config& context) {
    if (library.transport == LibraryConfig::Transport::Local) {
        return std::make_unique<LocalRoomTransport>();
    }
    XmppRoomTransport::Settings settings;
    settings.host = library.xmppHost;
    settings.port = library.xmppPort;
    settings.domain = library.xmppDomain;
    settings.mucDomain = library.mucDomain;
    settings.resource = library.xmppResource;
    settings.password = context.userSig;
    return std::make_unique<XmppRoomTransport>(std::move(settings));
}

}  // namespace avengine
