/*
 * Drives one XMPP account over libstrophe. login opens a connection, and libstrophe's connection
 * and stanza callbacks are routed back to their session through a static connection map, moving
 * the state among Offline, Connecting, Online and Reconnecting. Each caller-facing operation
 * registers a PendingRequests entry that its reply, timer or teardown answers exactly once, plus
 * an abandon action that undoes that request's bookkeeping in m_rooms, m_sentMessages, the profile
 * queue or an HTTP transfer. Groups are multi-user rooms tracked in m_rooms, and a send is
 * confirmed when the room echoes its stanza id. Incoming group messages are batched in m_inbox and
 * delivered once per loop turn.
 */
#include "Session.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cstring>
#include <random>

#include "Engine.h"
#include "imcore/IMErrors.h"

namespace imcore {

namespace {

// libstrophe calls back with the connection only; this maps it to its session. Loop thread.
std::map<xmpp_conn_t*, Session*>& sessionsByConnection() {
    static std::map<xmpp_conn_t*, Session*> sessions;
    return sessions;
}

// Builds "g" followed by 16 lowercase hex digits, taken from the low nibble of one 64-bit random
// value, least significant first, so every id is 17 characters long; createGroup detects an id
// that is already taken by the missing status 201.
std::string newGroupId() {
    static std::mt19937_64 random{std::random_device{}()};
    static const char* digits = "0123456789abcdef";
    std::string id = "g";
    uint64_t bits = random();
    for (int i = 0; i < 16; ++i, bits >>= 4) {
        id += digits[bits & 0xf];
    }
    return id;
}

}  // namespace

// The later initializers read m_config, so m_config must be declared before m_backoff and
// m_linkMonitor in the class.
Session::Session(IMConfig config)
    : m_config(std::move(config)),
      m_backoff(m_config.reconnect_base_ms, m_config.reconnect_max_ms),
      m_linkMonitor(m_config.ping_interval_ms, m_config.ping_timeout_ms) {}

// dropConnection removes the connection from the connection map, so libstrophe callbacks that
// arrive afterwards find no session.
Session::~Session() {
    dropConnection();
}

// The mutex guards m_onlineIdentifier, which handleConnected sets and dropConnection clears, so it
// is non-empty only while logged in.
std::string Session::identifier() const {
    std::lock_guard<std::mutex> lock(m_snapshotMutex);
    return m_onlineIdentifier;
}

bool Session::isLoggedIn() const {
    std::lock_guard<std::mutex> lock(m_snapshotMutex);
    return !m_onlineIdentifier.empty();
}

// Reports the failure through the callback itself and returns false, so callers only need to
// return; Connecting and Offline both count as not logged in.
bool Session::requireOnline(const Fail& fail) {
    if (m_state == State::Online) {
        return true;
    }
    if (m_state == State::Reconnecting) {
        fail(kIMErrNetwork, "reconnecting to the server");
        return false;
    }
    fail(kIMErrNotLoggedIn, "not logged in");
    return false;
}

// Yields "imcore" followed by a counter that grows on each call; the result keys both m_iqReplies
// and m_sentMessages, so it must not repeat within a session.
std::string Session::nextStanzaId() {
    return "imcore" + std::to_string(m_nextStanza++);
}

std::string Session::roomJid(const std::string& groupId) const {
    return groupId + "@" + m_config.muc_domain;
}

// Only allowed from Offline. The login's fail callback is kept in m_pending and its ok callback in
// m_loginOk, and handleConnected or handleDisconnected answers them.
void Session::login(const IMUser& user, const std::string& userSig, Done ok, Fail fail) {
    if (m_state != State::Offline) {
        fail(kIMErrAlreadyLoggedIn, "already logged in or logging in");
        return;
    }
    if (!isValidLocalPart(user.identifier) || userSig.empty()) {
        fail(kIMErrInvalidParam, "identifier or user signature missing or malformed");
        return;
    }
    // m_userSig is also the bearer credential that postMedia sends; dropConnection clears it.
    m_identifier = user.identifier;
    m_userSig = userSig;
    m_resumable = false;
    m_state = State::Connecting;
    m_loginRequest = m_pending.add(m_config.request_timeout_ms, std::move(fail));
    const uint64_t request = m_loginRequest;
    // A login that ends without success leaves nothing behind.
    m_pending.setAbandon(request, [this] { dropConnection(); });
    m_loginOk = std::move(ok);
    // When the connect call refuses to start, failing the request runs its abandon action, which
    // drops the half-built connection.
    if (!openConnection(nullptr)) {
        m_pending.fail(request, kIMErrNetwork, "cannot connect to " + m_config.host);
    }
}

// Registers the new connection in the map before any callback can fire, sets TLS mode, JID and
// password, and routes every stanza to onStanza. Returns false only when xmpp_connect_client
// refuses to start.
bool Session::openConnection(StreamState resume) {
    m_conn = xmpp_conn_new(Engine::instance().xmppContext());
    sessionsByConnection()[m_conn] = this;
    if (m_config.requiresTls()) {
        // libstrophe verifies the certificate against the domain and refuses a plain stream.
        xmpp_conn_set_flags(m_conn, XMPP_CONN_FLAG_MANDATORY_TLS);
        if (!m_config.ca_file.empty()) {
            xmpp_conn_set_cafile(m_conn, m_config.ca_file.c_str());
        }
    } else {
        xmpp_conn_set_flags(m_conn, XMPP_CONN_FLAG_DISABLE_TLS);
    }
    // For identifier "u1" the JID is "u1@<domain>/<resource>".
    const std::string jid = m_identifier + "@" + m_config.domain + "/" + m_config.resource;
    xmpp_conn_set_jid(m_conn, jid.c_str());
    xmpp_conn_set_pass(m_conn, m_userSig.c_str());
    // Null namespace, name and type match every stanza, so onStanza does its own dispatch.
    xmpp_handler_add(m_conn, &Session::onStanza, nullptr, nullptr, nullptr, nullptr);
    // When libstrophe rejects the saved state, resume keeps ownership of it.
    if (resume && xmpp_conn_set_sm_state(m_conn, resume.get()) == 0) {
        resume.release();  // the connection owns it now
    }
    Engine::instance().watch(m_conn);
    return xmpp_connect_client(m_conn, m_config.host.c_str(),
                               static_cast<unsigned short>(m_config.port), &Session::onConnection,
                               nullptr) == 0;
}

// Events for a connection no longer in the map, meaning already detached, are ignored; events
// other than connect, disconnect and fail are dropped.
void Session::onConnection(xmpp_conn_t* conn, xmpp_conn_event_t event, int error,
                           xmpp_stream_error_t* streamError, void*) {
    auto it = sessionsByConnection().find(conn);
    if (it == sessionsByConnection().end()) {
        return;
    }
    if (event == XMPP_CONN_CONNECT) {
        it->second->handleConnected();
    } else if (event == XMPP_CONN_DISCONNECT || event == XMPP_CONN_FAIL) {
        it->second->handleDisconnected(error, streamError);
    }
}

// A connect while Reconnecting goes to handleReconnected; in any other state it completes a login.
void Session::handleConnected() {
    if (m_state == State::Reconnecting) {
        handleReconnected();
        return;
    }
    m_state = State::Online;
    startLinkMonitor();
    Engine::instance().established(m_conn);
    {
        std::lock_guard<std::mutex> lock(m_snapshotMutex);
        m_onlineIdentifier = m_identifier;
    }
    // An initial presence with no recipient, type or payload announces the account as available.
    sendPresence({}, {}, nullptr);
    // m_loginOk is moved out so it runs at most once; take returns false when the login already
    // timed out, and ok is then dropped.
    Done ok = std::move(m_loginOk);
    if (m_pending.take(m_loginRequest) && ok) {
        ok();
    }
}

void Session::handleDisconnected(int error, xmpp_stream_error_t* streamError) {
    if (m_state == State::Connecting) {
        // Before the stream is up a closed connection means the socket failed, the stream could
        // not be encrypted as required (no TLS offered, or a certificate that does not verify)
        // or the server refused the credentials.
        if (Engine::instance().reachedServer(m_conn) && m_config.requiresTls() &&
            !Engine::instance().wasSecured(m_conn)) {
            // This is checked first because a server that was reached but never secured closes
            // without a socket error, and would otherwise be reported as refused credentials.
            m_pending.fail(m_loginRequest, kIMErrNetwork,
                           "no TLS stream with a verified certificate for " + m_config.domain);
        } else if (error != 0 || !Engine::instance().reachedServer(m_conn)) {
            m_pending.fail(m_loginRequest, kIMErrNetwork,
                           error != 0 ? std::string("connection failed: ") + std::strerror(error)
                                      : "cannot connect to the server");
        } else if (streamError != nullptr) {
            m_pending.fail(m_loginRequest, kIMErrServer,
                           std::string("stream error: ") +
                               (streamError->text != nullptr ? streamError->text : "unknown"));
        } else {
            // The server was reached with no socket error and no stream error, so the close is
            // taken as an authentication refusal.
            m_pending.fail(m_loginRequest, kIMErrAuthFailed, "identifier or signature refused");
        }
        // Any failure above ran the login's abandon action, dropConnection, so the session is
        // Offline by now.
        return;
    }
    // Offline means the connection was already dropped, so there is nothing left to do.
    if (m_state == State::Offline) {
        return;
    }
    if (streamError != nullptr && streamError->type == XMPP_SE_CONFLICT) {
        // Replaced by a login elsewhere: final, whether online or on the way back.
        IMForceOfflineCallBack* forceOffline = m_forceOfflineCallBack;
        dropConnection();
        m_pending.failAll(kIMErrCancelled, "forced offline: logged in elsewhere");
        if (forceOffline != nullptr) {
            forceOffline->OnForceOffline();
        }
        return;
    }
    // Online means an established stream was lost; the remaining state, Reconnecting, means a
    // reconnection attempt failed.
    if (m_state == State::Online) {
        connectionLost("connection to the server lost", true);
    } else {
        attemptFailed();
    }
}

// Drops what belongs to the current connection while keeping the account. Rooms already joined are
// kept and rooms still being entered are erased.
void Session::detachConnection() {
    m_linkMonitor.stop();
    if (m_attemptTimer != 0) {
        Engine::instance().cancelTimer(m_attemptTimer);
        m_attemptTimer = 0;
    }
    // Reply handlers are discarded without being called; their requests stay in m_pending and end
    // by their timers or by failAll.
    m_iqReplies.clear();
    for (auto it = m_rooms.begin(); it != m_rooms.end();) {
        it = it->second.joined ? std::next(it) : m_rooms.erase(it);
    }
    m_sentMessages.clear();
    m_sentOk.clear();
    m_profileChanges.clear();
    // Zero marks that no profile change is running.
    m_profileChange = 0;
    if (m_conn != nullptr) {
        // The connection is erased from the map before it is retired, so late libstrophe callbacks
        // for it are ignored by onConnection and onStanza.
        sessionsByConnection().erase(m_conn);
        xmpp_handler_delete(m_conn, &Session::onStanza);
        Engine::instance().retire(m_conn);
        m_conn = nullptr;
    }
}

// Full teardown to Offline. It does not answer pending requests, so logout and shutdown call
// failAll first.
void Session::dropConnection() {
    m_state = State::Offline;
    {
        std::lock_guard<std::mutex> lock(m_snapshotMutex);
        m_onlineIdentifier.clear();
    }
    detachConnection();
    if (m_reconnectTimer != 0) {
        Engine::instance().cancelTimer(m_reconnectTimer);
        m_reconnectTimer = 0;
    }
    // Saved stream-management state is discarded, so the next login starts a fresh stream.
    m_streamState.reset();
    m_rooms.clear();
    m_delivered.clear();
    m_loginOk = nullptr;
    m_userSig.clear();
}

// Pending requests fail before teardown, so their abandon actions still find m_rooms and the other
// tables intact.
void Session::logout(Done ok) {
    m_pending.failAll(kIMErrCancelled, "logged out");
    dropConnection();
    if (ok) {
        ok();
    }
}

// The callbacks are cleared first so nothing the teardown triggers reaches the application; each
// request's own fail callback is still answered.
void Session::shutdown() {
    m_messageCallBack = nullptr;
    m_forceOfflineCallBack = nullptr;
    m_connectionCallBack = nullptr;
    m_pending.failAll(kIMErrCancelled, "library shut down");
    dropConnection();
}

// Returns 1 in every case, which keeps the handler registered. Stream-management elements are
// recognized by namespace because they are not iq, presence or message.
int Session::onStanza(xmpp_conn_t* conn, xmpp_stanza_t* stanza, void*) {
    auto it = sessionsByConnection().find(conn);
    const char* name = xmpp_stanza_get_name(stanza);
    if (it == sessionsByConnection().end() || name == nullptr) {
        return 1;
    }
    if (std::strcmp(name, "iq") == 0) {
        it->second->handleIq(stanza);
    } else if (std::strcmp(name, "presence") == 0) {
        it->second->handlePresence(stanza);
    } else if (std::strcmp(name, "message") == 0) {
        it->second->handleMessage(stanza);
    } else {
        const char* ns = xmpp_stanza_get_ns(stanza);
        if (ns != nullptr && std::strcmp(ns, kStreamManagementNs) == 0) {
            it->second->handleStreamManagement(stanza);
        }
    }
    return 1;
}

// Stamps a fresh id and stores the handler under it; handleIq matches the answer by that id. A
// handler whose answer never arrives stays until detachConnection clears it.
void Session::sendIq(Stanza iq, IqReply reply) {
    const std::string id = nextStanzaId();
    xmpp_stanza_set_id(iq.get(), id.c_str());
    m_iqReplies[id] = std::move(reply);
    xmpp_send(m_conn, iq.get());
}

// A get or set from others is a request to this client; a result or error answers an earlier
// sendIq.
void Session::handleIq(xmpp_stanza_t* stanza) {
    const std::string type = attribute(stanza, "type");
    if (type == "get" || type == "set") {
        // Nothing is offered to others; say so instead of leaving them waiting.
        Stanza error(xmpp_stanza_reply_error(stanza, "cancel", "service-unavailable", nullptr));
        if (error) {
            xmpp_send(m_conn, error.get());
        }
        return;
    }
    auto it = m_iqReplies.find(attribute(stanza, "id"));
    if (it == m_iqReplies.end()) {
        return;
    }
    // The handler is moved out and erased before it is called, so a handler that sends another iq
    // or clears m_iqReplies does not disturb this entry.
    IqReply reply = std::move(it->second);
    m_iqReplies.erase(it);
    reply(stanza, type == "error");
}

// Empty to and type leave those attributes off, which gives a plain available presence.
void Session::sendPresence(const std::string& to, const std::string& type, xmpp_stanza_t* payload) {
    Stanza presence(xmpp_presence_new(Engine::instance().xmppContext()));
    if (!to.empty()) {
        xmpp_stanza_set_to(presence.get(), to.c_str());
    }
    if (!type.empty()) {
        xmpp_stanza_set_type(presence.get(), type.c_str());
    }
    if (payload != nullptr) {
        xmpp_stanza_add_child(presence.get(), payload);
    }
    xmpp_send(m_conn, presence.get());
}

// Enters as room/identifier, so our own identifier is the room nickname; handlePresence and
// handleMessage rely on that to recognize themselves.
void Session::enterRoom(const std::string& roomJid, const std::string& status,
                        const std::string& historySince) {
    xmpp_ctx_t* ctx = Engine::instance().xmppContext();
    Stanza x = newElement(ctx, "x", kMucNs);
    // Old messages of the group are not replayed to a member who enters, only those missed by
    // a member who comes back.
    Stanza history = newElement(ctx, "history");
    // maxstanzas 0 asks for no history; a since timestamp asks only for what came after it.
    if (historySince.empty()) {
        xmpp_stanza_set_attribute(history.get(), "maxstanzas", "0");
    } else {
        xmpp_stanza_set_attribute(history.get(), "since", historySince.c_str());
    }
    xmpp_stanza_add_child(x.get(), history.get());
    Stanza presence(xmpp_presence_new(ctx));
    const std::string to = roomJid + "/" + m_identifier;
    xmpp_stanza_set_to(presence.get(), to.c_str());
    xmpp_stanza_add_child(presence.get(), x.get());
    if (!status.empty()) {
        addTextChild(presence.get(), "status", status);
    }
    xmpp_send(m_conn, presence.get());
}

// Considers only presences of the form room/nick for a tracked room. Occupant data is recorded for
// any presence that is not an error; only self-presence, meaning our own nickname or status 110,
// goes further.
void Session::handlePresence(xmpp_stanza_t* stanza) {
    const std::string from = attribute(stanza, "from");
    const size_t slash = from.find('/');
    if (slash == std::string::npos) {
        return;
    }
    const std::string room = from.substr(0, slash);
    const std::string nick = from.substr(slash + 1);
    auto it = m_rooms.find(room);
    if (it == m_rooms.end()) {
        return;
    }
    const std::string type = attribute(stanza, "type");
    if (type != "error") {
        noteOccupant(it->second, nick, stanza);
    }
    if (nick != m_identifier && !hasStatusCode(stanza, "110")) {
        return;
    }
    if (type == "unavailable") {
        // A self unavailable presence for a room that is still being entered is ignored here.
        if (!it->second.joined) {
            return;
        }
        // Dropped for a technical reason (the server shutting down, a stanza that bounced):
        // still a member, so enter again.
        if (hasStatusCode(stanza, "332") || hasStatusCode(stanza, "333")) {
            if (m_state == State::Online) {
                reenterRoom(it->first, [](bool) {});
            }
            return;
        }
        // Removed from the group (expelled, or the group was destroyed).
        m_rooms.erase(it);
        return;
    }
    // The first self-presence after enterRoom answers onEntered; it is cleared before the call so
    // a second presence cannot run it again.
    if (it->second.onEntered) {
        auto entered = std::move(it->second.onEntered);
        it->second.onEntered = nullptr;
        entered(stanza, type == "error");
    }
}

// On success, marks the room joined and stamps lastReceived; on failure, erases it. Duplicate
// joins queued in laterJoins get the same error on failure, or already-member on success. On
// success the main id is left for the caller to take.
void Session::finishJoin(const std::string& roomJid, uint64_t id, int code,
                         const std::string& desc) {
    // laterJoins is swapped out before the room may be erased, since the erase destroys the
    // vector.
    std::vector<uint64_t> later;
    auto it = m_rooms.find(roomJid);
    if (it != m_rooms.end()) {
        later.swap(it->second.laterJoins);
        if (code != 0) {
            m_rooms.erase(it);
        } else {
            it->second.joined = true;
            it->second.lastReceived = std::time(nullptr);
        }
    }
    // Each fail runs its request's abandon action; the room is already erased or joined by now, so
    // that action's not-joined check erases nothing.
    if (code != 0) {
        m_pending.fail(id, code, desc);
        for (uint64_t other : later) {
            m_pending.fail(other, code, desc);
        }
        return;
    }
    for (uint64_t other : later) {
        m_pending.fail(other, kIMErrAlreadyGroupMember, "already in the group");
    }
}

// Enters a room under a generated id, which creates the room, and requires status 201 to confirm
// it is new. It then configures the room, marks it joined, grants the members their affiliations
// and answers ok with the group id.
void Session::createGroup(const std::string& type, const std::vector<std::string>& members,
                          const std::string& name, std::function<void(const std::string&)> ok,
                          Fail fail) {
    if (!requireOnline(fail)) {
        return;
    }
    if (type != "ChatRoom") {
        fail(kIMErrUnsupported, "group type \"" + type + "\" is not supported");
        return;
    }
    for (const std::string& member : members) {
        if (!isValidLocalPart(member)) {
            fail(kIMErrInvalidParam, "malformed member identifier");
            return;
        }
    }
    const std::string groupId = newGroupId();
    const std::string jid = roomJid(groupId);
    const uint64_t id = m_pending.add(m_config.request_timeout_ms, std::move(fail));
    // When the request ends without success, a room still being entered is forgotten, while a room
    // already joined stays.
    m_pending.setAbandon(id, [this, jid] {
        auto it = m_rooms.find(jid);
        if (it != m_rooms.end() && !it->second.joined) {
            m_rooms.erase(it);
        }
    });
    // Creating the entry here lets handlePresence accept presences from the room.
    Room& room = m_rooms[jid];
    room.onEntered = [this, jid, groupId, members, name, id, ok](xmpp_stanza_t* presence,
                                                                 bool isError) {
        if (isError) {
            finishJoin(jid, id, kIMErrServer, "cannot create group: " + errorCondition(presence));
            return;
        }
        if (!hasStatusCode(presence, "201")) {
            // Someone else's group answered: the generated id was taken. Leave it untouched.
            sendPresence(jid + "/" + m_identifier, "unavailable", nullptr);
            finishJoin(jid, id, kIMErrServer, "generated group id already in use");
            return;
        }
        configureGroup(
            jid, name, [this, jid, groupId, members, id, ok](xmpp_stanza_t* reply, bool failed) {
                if (failed) {
                    finishJoin(jid, id, kIMErrServer,
                               "cannot configure group: " + errorCondition(reply));
                    return;
                }
                // The room is marked joined before affiliations are granted, so from here on the
                // abandon action no longer erases it.
                finishJoin(jid, id, 0, {});
                // take fails when the request already timed out, and ok is then skipped.
                grantAffiliations(jid, affiliationsFor(members, true), id, [this, id, groupId, ok] {
                    if (m_pending.take(id)) {
                        ok(groupId);
                    }
                });
            });
    };
    enterRoom(jid, {});
}

// Asks the room for its disco#info before entering, then enters with hello as the presence status.
void Session::applyJoinGroup(const std::string& groupId, const std::string& hello, Done ok,
                             Fail fail) {
    if (!requireOnline(fail)) {
        return;
    }
    if (!isValidLocalPart(groupId)) {
        fail(kIMErrInvalidParam, "malformed group id");
        return;
    }
    const std::string jid = roomJid(groupId);
    auto known = m_rooms.find(jid);
    // A room that is already joined fails at once without registering a request.
    if (known != m_rooms.end() && known->second.joined) {
        fail(kIMErrAlreadyGroupMember, "already in the group");
        return;
    }
    const uint64_t id = m_pending.add(m_config.request_timeout_ms, std::move(fail));
    // A join already under way: this request waits in laterJoins and is answered by finishJoin of
    // the first one.
    if (known != m_rooms.end()) {
        known->second.laterJoins.push_back(id);
        return;
    }
    m_pending.setAbandon(id, [this, jid] {
        auto it = m_rooms.find(jid);
        if (it != m_rooms.end() && !it->second.joined) {
            m_rooms.erase(it);
        }
    });
    m_rooms[jid].onEntered = [this, jid, id, ok](xmpp_stanza_t* presence, bool isError) {
        if (isError) {
            finishJoin(jid, id, kIMErrServer, "cannot join group: " + errorCondition(presence));
            return;
        }
        auto room = m_rooms.find(jid);
        // An owner entering a room not marked closed closes it before the join counts; a room that
        // is missing from m_rooms, or already closed, skips this step.
        const bool mustClose = room != m_rooms.end() && !room->second.closed &&
                               occupantItem(presence, m_config.domain).affiliation == "owner";
        if (!mustClose) {
            finishJoin(jid, id, 0, {});
            if (m_pending.take(id)) {
                ok();
            }
            return;
        }
        // A group from before groups were closed: its owner closes it now.
        closeGroup(jid, id, [this, jid, id, ok] {
            finishJoin(jid, id, 0, {});
            if (m_pending.take(id)) {
                ok();
            }
        });
    };
    // Entering a room that does not exist would create it; ask first.
    Stanza iq(xmpp_iq_new(Engine::instance().xmppContext(), "get", nullptr));
    xmpp_stanza_set_to(iq.get(), jid.c_str());
    Stanza query = newElement(Engine::instance().xmppContext(), "query", kDiscoInfoNs);
    xmpp_stanza_add_child(iq.get(), query.get());
    sendIq(std::move(iq), [this, jid, id, hello](xmpp_stanza_t* reply, bool failed) {
        // If the request timed out while waiting, its abandon action already erased the room, so
        // the handler stops here.
        if (!m_pending.contains(id)) {
            return;
        }
        if (failed) {
            const std::string condition = errorCondition(reply);
            // The error condition item-not-found gives kIMErrGroupNotFound; any other condition
            // gives kIMErrServer.
            finishJoin(jid, id, condition == "item-not-found" ? kIMErrGroupNotFound : kIMErrServer,
                       "cannot join group: " + condition);
            return;
        }
        auto room = m_rooms.find(jid);
        if (room != m_rooms.end()) {
            // The closed flag is stored for the owner check in onEntered.
            room->second.closed = groupIsClosed(reply);
        }
        enterRoom(jid, hello);
    });
}

// A send is confirmed when the room echoes a message with the same stanza id from our own
// nickname; an error with that id fails it.
void Session::sendGroupMessage(const std::string& groupId, const IMMessage& msg, Done ok,
                               Fail fail) {
    if (!requireOnline(fail)) {
        return;
    }
    auto room = m_rooms.find(roomJid(groupId));
    if (room == m_rooms.end() || !room->second.joined) {
        fail(kIMErrInvalidParam, "not in the group");
        return;
    }
    if (msg.GetElemCount() == 0) {
        fail(kIMErrInvalidParam, "message without elements");
        return;
    }
    const std::string stanzaId = nextStanzaId();
    const uint64_t id = m_pending.add(m_config.request_timeout_ms, std::move(fail));
    // The abandon action removes the send from both maps, so a late echo finds nothing to confirm.
    m_pending.setAbandon(id, [this, id, stanzaId] {
        m_sentMessages.erase(stanzaId);
        m_sentOk.erase(id);
    });
    // m_sentMessages maps stanza id to request id, and m_sentOk maps request id to the success
    // callback.
    m_sentMessages[stanzaId] = id;
    // The group echoes the message to its sender once it has passed it on; that echo is the
    // confirmation.
    m_sentOk[id] = std::move(ok);
    Stanza message =
        encodeGroupMessage(Engine::instance().xmppContext(), roomJid(groupId), stanzaId, msg);
    xmpp_send(m_conn, message.get());
}

// The steps run in order: a subject-only message ends history replay, errors are matched to sends,
// and senders outside muc_domain are dropped. Our own echo confirms a send and then falls through,
// so it is delivered like any other message. Finally, delayed, empty or repeated messages are
// filtered out.
void Session::handleMessage(xmpp_stanza_t* stanza) {
    const std::string type = attribute(stanza, "type");
    const std::string from = attribute(stanza, "from");
    const size_t at = from.find('@');
    const size_t slash = from.find('/');
    // With no slash, substr(0, npos) takes the whole address, so a bare room address still finds
    // its room.
    auto room = m_rooms.find(from.substr(0, slash));
    if (room != m_rooms.end() && xmpp_stanza_get_child_by_name(stanza, "subject") != nullptr &&
        xmpp_stanza_get_child_by_name(stanza, "body") == nullptr) {
        // A group sends its subject after the history to one who enters.
        room->second.replayingHistory = false;
        return;
    }
    auto sent = m_sentMessages.find(attribute(stanza, "id"));
    if (type == "error") {
        // A group refuses a message with an error from its own address, without a nickname
        // (the server's rate limit, a sender who is no longer in it).
        if (sent != m_sentMessages.end() && room != m_rooms.end()) {
            const uint64_t id = sent->second;
            m_sentMessages.erase(sent);
            m_pending.fail(id, kIMErrServer, "message refused: " + errorCondition(stanza));
        }
        return;
    }
    // Requires local@muc_domain/nick: for "g1@rooms/u2" with muc_domain "rooms", at is 2 and slash
    // is 8, and compare(3, 5, "rooms") matches.
    if (at == std::string::npos || slash == std::string::npos || slash < at ||
        from.compare(at + 1, slash - at - 1, m_config.muc_domain) != 0) {
        return;
    }
    if (sent != m_sentMessages.end()) {
        const uint64_t id = sent->second;
        const std::string nick = from.substr(slash + 1);
        if (nick == m_identifier) {
            m_sentMessages.erase(sent);
            auto ok = m_sentOk.find(id);
            // The success callback is moved out and erased before take, so it runs at most once,
            // and only while the request is still pending.
            Done done = ok != m_sentOk.end() ? std::move(ok->second) : Done();
            if (ok != m_sentOk.end()) {
                m_sentOk.erase(ok);
            }
            if (m_pending.take(id) && done) {
                done();
            }
        }
    }
    if (type != "groupchat" || room == m_rooms.end()) {
        return;
    }
    xmpp_stanza_t* delay = xmpp_stanza_get_child_by_name_and_ns(stanza, "delay", kDelayNs);
    if (delay != nullptr && !acceptsDelayed(delay, room->second)) {
        return;
    }
    IMMessage msg = decodeMessage(stanza);
    // Messages with no elements, and messages firstDelivery has already seen for this room, are
    // skipped.
    if (msg.GetElemCount() == 0 || !m_delivered.firstDelivery(stanza, room->first)) {
        return;
    }
    room->second.lastReceived = std::time(nullptr);
    // The group id is the room's local part, for example "g1" from "g1@rooms/u2".
    msg.setGroupId(from.substr(0, at));
    const std::string account = senderAccount(room->second, from.substr(slash + 1));
    msg.setSender(account, isServiceAccount(account));
    m_inbox.push_back(std::move(msg));
    // Only the first message of a batch posts the delivery task; later ones join the same vector
    // until it runs.
    if (m_inbox.size() == 1) {
        // Everything that arrives in this turn of the loop goes out in one call.
        std::weak_ptr<Session> self = weak_from_this();
        Engine::instance().post([self] {
            if (auto session = self.lock()) {
                session->deliverInbox();
            }
        });
    }
}

// The inbox is swapped out before the callback, so messages arriving during it start a new batch;
// with no message callback set, the batch is discarded.
void Session::deliverInbox() {
    std::vector<IMMessage> messages;
    messages.swap(m_inbox);
    if (m_messageCallBack != nullptr && !messages.empty()) {
        m_messageCallBack->OnNewMessage(messages);
    }
}

// Queues a read-modify-write of our own vCard; m_profileChange holds the id of the running change,
// or 0 when none is running.
void Session::setProfile(const std::string* nickName, const std::string* faceUrl, Done ok,
                         Fail fail) {
    if (!requireOnline(fail)) {
        return;
    }
    const uint64_t id = m_pending.add(m_config.request_timeout_ms, std::move(fail));
    // A vCard is replaced as a whole, so changes run one after the other, each reading the
    // card the previous one wrote.
    m_pending.setAbandon(id, [this, id] {
        if (m_profileChange == id) {
            runNextProfileChange();
        }
    });
    // The strings are copied so the caller's strings need not outlive the call; a null pointer
    // stays null.
    std::shared_ptr<std::string> nick =
        nickName != nullptr ? std::make_shared<std::string>(*nickName) : nullptr;
    std::shared_ptr<std::string> face =
        faceUrl != nullptr ? std::make_shared<std::string>(*faceUrl) : nullptr;
    m_profileChanges.push_back([this, id, nick, face, ok] {
        m_profileChange = id;
        xmpp_ctx_t* ctx = Engine::instance().xmppContext();
        Stanza get(xmpp_iq_new(ctx, "get", nullptr));
        Stanza card = newElement(ctx, "vCard", kVCardNs);
        xmpp_stanza_add_child(get.get(), card.get());
        sendIq(std::move(get), [this, id, nick, face, ok](xmpp_stanza_t* reply, bool failed) {
            // A request that ended early already had its abandon action start the next change, so
            // the handler stops here.
            if (!m_pending.contains(id)) {
                return;
            }
            xmpp_stanza_t* old =
                failed ? nullptr : xmpp_stanza_get_child_by_name_and_ns(reply, "vCard", kVCardNs);
            xmpp_ctx_t* ctx = Engine::instance().xmppContext();
            Stanza set(xmpp_iq_new(ctx, "set", nullptr));
            Stanza updated = vCardWith(ctx, old, nick.get(), face.get());
            xmpp_stanza_add_child(set.get(), updated.get());
            sendIq(std::move(set), [this, id, ok](xmpp_stanza_t* reply, bool failed) {
                if (failed) {
                    m_pending.fail(id, kIMErrServer,
                                   "cannot store profile: " + errorCondition(reply));
                } else if (m_pending.take(id)) {
                    runNextProfileChange();
                    ok();
                }
            });
        });
    });
    // Starts now only when no change is running; otherwise this change waits until the running one
    // ends.
    if (m_profileChange == 0) {
        runNextProfileChange();
    }
}

// Clears the running marker first. While the session is not Online, queued changes stay queued
// until detachConnection discards them.
void Session::runNextProfileChange() {
    m_profileChange = 0;
    if (m_profileChanges.empty() || m_state != State::Online) {
        return;
    }
    auto change = std::move(m_profileChanges.front());
    m_profileChanges.pop_front();
    change();
}

void Session::getProfile(const std::string& identifier, std::function<void(const IMProfile&)> ok,
                         Fail fail) {
    if (!requireOnline(fail)) {
        return;
    }
    if (!isValidLocalPart(identifier)) {
        fail(kIMErrInvalidParam, "malformed identifier");
        return;
    }
    const uint64_t id = m_pending.add(m_config.request_timeout_ms, std::move(fail));
    xmpp_ctx_t* ctx = Engine::instance().xmppContext();
    Stanza get(xmpp_iq_new(ctx, "get", nullptr));
    const std::string to = identifier + "@" + m_config.domain;
    xmpp_stanza_set_to(get.get(), to.c_str());
    Stanza card = newElement(ctx, "vCard", kVCardNs);
    xmpp_stanza_add_child(get.get(), card.get());
    sendIq(std::move(get), [this, id, identifier, ok](xmpp_stanza_t* reply, bool failed) {
        IMProfile profile;
        if (failed) {
            // item-not-found falls through with an empty profile that carries only the identifier.
            const std::string condition = errorCondition(reply);
            // An account that never stored a profile has none to give.
            if (condition != "item-not-found") {
                m_pending.fail(id, kIMErrServer, "cannot read profile: " + condition);
                return;
            }
        } else {
            profile = decodeVCard(xmpp_stanza_get_child_by_name_and_ns(reply, "vCard", kVCardNs));
        }
        profile.identifier = identifier;
        // take fails when the request already timed out, so ok is not called then.
        if (m_pending.take(id)) {
            ok(profile);
        }
    });
}

// Returns 0 after failing when not online; m_pending ids start at 1, so 0 never names a request.
uint64_t Session::addMediaRequest(Fail fail) {
    if (!requireOnline(fail)) {
        return 0;
    }
    return m_pending.add(m_config.request_timeout_ms, std::move(fail));
}

// Posts compact JSON to media_url plus path. A transport error, a non-200 status, an unparsable
// body or a non-integer code fails the request with kIMErrMediaService, and a non-zero code fails
// it with that code. Otherwise onReply gets the parsed object and must answer id itself.
void Session::postMedia(uint64_t id, const std::string& path, const Json::Value& body,
                        std::function<void(const Json::Value& reply)> onReply) {
    Json::StreamWriterBuilder writer;
    // An empty indentation string gives single-line JSON.
    writer["indentation"] = "";
    const std::string url = m_config.media_url + path;
    // The service checks who asks with the same credential the IM server does.
    const std::vector<std::string> headers = {"Authorization: Bearer " + m_userSig};
    const uint64_t transfer = Engine::instance().startHttp(
        url, Json::writeString(writer, body), headers,
        [this, id, onReply](CURLcode result, long status, const std::string& text) {
            if (result != CURLE_OK) {
                m_pending.fail(id, kIMErrMediaService,
                               std::string("media service: ") + curl_easy_strerror(result));
                return;
            }
            Json::Value reply;
            Json::CharReaderBuilder reader;
            std::string parseError;
            std::unique_ptr<Json::CharReader> parser(reader.newCharReader());
            if (status != 200 ||
                !parser->parse(text.data(), text.data() + text.size(), &reply, &parseError) ||
                !reply.isObject() || !reply["code"].isInt()) {
                m_pending.fail(id, kIMErrMediaService,
                               "media service answered HTTP " + std::to_string(status) +
                                   " without a valid reply");
                return;
            }
            const int code = reply["code"].asInt();
            // The service's own code becomes the error: {"code": 3, "message": "x"} fails the
            // request with 3 and "x".
            if (code != 0) {
                m_pending.fail(id, code, reply["message"].asString());
                return;
            }
            onReply(reply);
        });
    // With the abandon action set, a request that ends while the transfer is running cancels the
    // transfer.
    m_pending.setAbandon(id, [transfer] { Engine::instance().cancelHttp(transfer); });
}

}  // namespace imcore
