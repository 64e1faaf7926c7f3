#pragma once

#include <strophe.h>

#include <memory>

namespace avengine::xmpp {

struct StanzaRelease {
    void operator()(xmpp_stanza_t* stanza) const { xmpp_stanza_release(stanza); }
};
/// A stanza this code made and must release (the connection copies what it sends).
using Stanza = std::unique_ptr<xmpp_stanza_t, StanzaRelease>;

struct ConnectionRelease {
    void operator()(xmpp_conn_t* conn) const { xmpp_conn_release(conn); }
};
using Connection = std::unique_ptr<xmpp_conn_t, ConnectionRelease>;

struct ContextFree {
    void operator()(xmpp_ctx_t* ctx) const { xmpp_ctx_free(ctx); }
};
using Context = std::unique_ptr<xmpp_ctx_t, ContextFree>;

}  // namespace avengine::xmpp
