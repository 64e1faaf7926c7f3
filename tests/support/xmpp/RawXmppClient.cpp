/*
 * Drives one libstrophe connection on the calling thread. Every incoming stanza passes through
 * onStanza into a flat ReceivedStanza appended to m_received. The waiting methods turn the event
 * loop until a condition over those records holds or ten seconds pass. query and
 * waitForPresenceFrom are waitFor with fixed conditions, while createdRoom only inspects what has
 * already arrived. The constructor runs the connect to completion, and the destructor disconnects
 * before it releases the connection and the context.
 */
#include "RawXmppClient.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace xmpptest {

namespace {

std::string attribute(xmpp_stanza_t* stanza, const char* name) {
    const char* value = xmpp_stanza_get_attribute(stanza, name);
    return value == nullptr ? std::string() : value;
}

// Absent attributes become empty strings, and status codes come only from the muc#user x child.
// For a stanza of type error, the condition is the first child of <error> other than <text>.
ReceivedStanza describe(xmpp_stanza_t* stanza) {
    ReceivedStanza received;
    const char* name = xmpp_stanza_get_name(stanza);
    received.name = name == nullptr ? "" : name;
    received.type = attribute(stanza, "type");
    received.from = attribute(stanza, "from");
    received.id = attribute(stanza, "id");
    char* text = nullptr;
    size_t length = 0;
    // The serialized text belongs to the stanza's context and is freed through it.
    if (xmpp_stanza_to_text(stanza, &text, &length) == XMPP_EOK) {
        received.xml.assign(text, length);
        xmpp_free(xmpp_stanza_get_context(stanza), text);
    }
    xmpp_stanza_t* x =
        xmpp_stanza_get_child_by_name_and_ns(stanza, "x", "http://jabber.org/protocol/muc#user");
    for (xmpp_stanza_t* child = x ? xmpp_stanza_get_children(x) : nullptr; child;
         child = xmpp_stanza_get_next(child)) {
        const char* childName = xmpp_stanza_get_name(child);
        if (childName != nullptr && std::strcmp(childName, "status") == 0) {
            received.statusCodes.push_back(attribute(child, "code"));
        }
    }
    if (received.type == "error") {
        xmpp_stanza_t* error = xmpp_stanza_get_child_by_name(stanza, "error");
        for (xmpp_stanza_t* child = error ? xmpp_stanza_get_children(error) : nullptr; child;
             child = xmpp_stanza_get_next(child)) {
            const char* childName = xmpp_stanza_get_name(child);
            if (childName != nullptr && std::strcmp(childName, "text") != 0) {
                received.errorCondition = childName;
                break;
            }
        }
    }
    return received;
}

}  // namespace

RawXmppClient::RawXmppClient(int port, const std::string& user, const std::string& password) {
    xmpp_initialize();
    m_ctx = xmpp_ctx_new(nullptr, nullptr);
    m_conn = xmpp_conn_new(m_ctx);
    xmpp_conn_set_flags(m_conn, XMPP_CONN_FLAG_DISABLE_TLS);
    xmpp_conn_set_jid(m_conn, (user + "@localhost/raw").c_str());
    xmpp_conn_set_pass(m_conn, password.c_str());
    // The handler has no name, namespace or type filter, so every stanza is recorded.
    xmpp_handler_add(m_conn, &RawXmppClient::onStanza, nullptr, nullptr, nullptr, this);
    if (xmpp_connect_client(m_conn, "127.0.0.1", static_cast<unsigned short>(port),
                            &RawXmppClient::onConnection, this) == XMPP_EOK) {
        // The wait runs only for a connect that started. If the connect fails, or neither event
        // arrives within ten seconds, connected() stays false.
        runUntil([this] { return m_connected || m_closed; });
    }
}

RawXmppClient::~RawXmppClient() {
    // The close event is awaited so that the stream has ended before the connection is released.
    if (m_connected && !m_closed) {
        xmpp_disconnect(m_conn);
        runUntil([this] { return m_closed; });
    }
    xmpp_conn_release(m_conn);
    xmpp_ctx_free(m_ctx);
}

void RawXmppClient::send(const std::string& xml) {
    xmpp_stanza_t* stanza = xmpp_stanza_new_from_string(m_ctx, xml.c_str());
    if (!stanza) {
        throw std::runtime_error("not XML: " + xml);
    }
    xmpp_send(m_conn, stanza);
    xmpp_stanza_release(stanza);
    // A single non-blocking loop turn pushes the queued stanza out without waiting for any reply.
    xmpp_run_once(m_ctx, 0);
}

std::optional<ReceivedStanza> RawXmppClient::waitFor(
    const std::function<bool(const ReceivedStanza&)>& match) {
    std::optional<ReceivedStanza> found;
    runUntil([&] {
        // The scan covers every stanza received so far, earlier ones included, so the first match
        // in arrival order wins, and the same stanza can satisfy later calls again.
        auto it = std::find_if(m_received.begin(), m_received.end(), match);
        if (it != m_received.end()) {
            found = *it;
        }
        return found.has_value();
    });
    return found;
}

std::optional<ReceivedStanza> RawXmppClient::query(const std::string& iqXml,
                                                   const std::string& id) {
    send(iqXml);
    return waitFor([&](const ReceivedStanza& stanza) {
        // The answer is matched by id and by a result or error type, so an incoming get or set
        // with the same id is not taken for it.
        return stanza.name == "iq" && stanza.id == id &&
               (stanza.type == "result" || stanza.type == "error");
    });
}

bool RawXmppClient::waitForPresenceFrom(const std::string& fullJid) {
    return waitFor([&](const ReceivedStanza& stanza) {
               return stanza.name == "presence" && stanza.from == fullJid;
           })
        .has_value();
}

bool RawXmppClient::createdRoom() const {
    return std::any_of(m_received.begin(), m_received.end(), [](const ReceivedStanza& stanza) {
        return stanza.name == "presence" &&
               std::count(stanza.statusCodes.begin(), stanza.statusCodes.end(), "201") > 0;
    });
}

// Returns false once the 10 s deadline passes. done is checked before each turn, so a condition
// that already holds costs no waiting.
bool RawXmppClient::runUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // Blocks in libstrophe's own wait for at most this long.
        xmpp_run_once(m_ctx, 50);
    }
    return true;
}

void RawXmppClient::onConnection(xmpp_conn_t*, xmpp_conn_event_t event, int, xmpp_stream_error_t*,
                                 void* userdata) {
    auto* self = static_cast<RawXmppClient*>(userdata);
    if (event == XMPP_CONN_CONNECT) {
        self->m_connected = true;
    } else {
        self->m_closed = true;
    }
}

int RawXmppClient::onStanza(xmpp_conn_t*, xmpp_stanza_t* stanza, void* userdata) {
    // Returning 1 keeps the handler registered for later stanzas.
    static_cast<RawXmppClient*>(userdata)->m_received.push_back(describe(stanza));
    return 1;
}

}  // namespace xmpptest
