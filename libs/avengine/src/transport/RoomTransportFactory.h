#pragma once

#include <memory>

#include "RoomTransport.h"
#include "avengine/AVContext.h"
#include "config/LibraryConfig.h"

namespace avengine {

/// The transport `[room] transport` asks for: the XMPP server's rooms, logged in as the
/// context's identifier with its user signature, or the rooms of this process only.
std::unique_ptr<RoomTransport> createRoomTransport(const LibraryConfig& library,
                                                   const AVContext::Config& context);

}  // namespace avengine
