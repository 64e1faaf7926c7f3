/*
 * Chooses the test XMPP server from VANTREL_XMPP_SERVER, with unset and empty both meaning
 * Prosody, and starts it by constructing the matching class.
 */
#include "XmppServerProcess.h"

#include <cstdlib>
#include <stdexcept>

#include "EjabberdProcess.h"
#include "ProsodyProcess.h"

std::unique_ptr<XmppServerProcess> startXmppServer() {
    const char* chosen = std::getenv("VANTREL_XMPP_SERVER");
    const std::string kind = chosen != nullptr ? chosen : "";
    if (kind.empty() || kind == "prosody") {
        return std::make_unique<ProsodyProcess>();
    }
    if (kind == "ejabberd") {
        return std::make_unique<EjabberdProcess>();
    }
    throw std::runtime_error("VANTREL_XMPP_SERVER names no known server: " + kind);
}
