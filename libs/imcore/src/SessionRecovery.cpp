// The way back after a lost connection: pauses that double, resumption of the stream where the
// server still holds it, otherwise a new login that rejoins every group and asks each for what
// was sent meanwhile.

#include <cstring>

#include "Engine.h"
#include "Session.h"
#include "imcore/IMErrors.h"

namespace imcore {

namespace {

// Asked-for history starts this much before the last message received: the server stamps its
// archive in whole seconds and its clock need not agree with ours. What this repeats is
// recognised and dropped.
constexpr std::time_t kHistoryOverlapSeconds = 10;

std::string utcStamp(std::time_t when) {
    std::tm parts{};
    gmtime_r(&when, &parts);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

}  // namespace

void Session::connectionLost(const std::string& why, bool mayResume) {
    if (mayResume && m_resumable && m_conn != nullptr) {
        m_streamState.reset(xmpp_conn_get_sm_state(m_conn));
    }
    m_state = State::Reconnecting;
    // Requests in flight may or may not have reached the server; only the caller can tell
    // whether repeating one is safe.
    m_pending.failAll(kIMErrNetwork, why);
    detachConnection();
    m_backoff.reset();
    if (m_connectionCallBack != nullptr) {
        m_connectionCallBack->OnConnectionLost(kIMErrNetwork, why);
    }
    if (m_state == State::Reconnecting) {
        scheduleReconnect();
    }
}

void Session::scheduleReconnect() {
    m_reconnectTimer = Engine::instance().addTimer(m_backoff.nextDelayMs(), [this] {
        m_reconnectTimer = 0;
        attemptReconnect();
    });
}

void Session::attemptReconnect() {
    m_triedResume = m_streamState != nullptr;
    m_freshStream = false;
    // libstrophe keeps a stream resumable for one attempt only: a later one logs in afresh.
    if (!openConnection(std::move(m_streamState))) {
        attemptFailed();
        return;
    }
    // A connection that opens but never completes (the link swallows everything) must not
    // stall the way back: give each attempt, rejoins included, the request timeout.
    m_attemptTimer = Engine::instance().addTimer(m_config.request_timeout_ms, [this] {
        m_attemptTimer = 0;
        attemptFailed();
    });
}

void Session::attemptFailed() {
    detachConnection();
    scheduleReconnect();
}

void Session::handleReconnected() {
    Engine::instance().established(m_conn);
    if (!m_triedResume) {
        sendPresence({}, {}, nullptr);
        rejoinGroups();
        return;
    }
    // A resumed stream and a fresh one look alike from here. On a fresh one libstrophe has
    // already asked the server to manage it, and the server answers in order: by the time this
    // ping is answered, that answer has come if it is coming.
    sendPing([this] {
        if (!m_freshStream) {
            reconnectionDone();
            return;
        }
        sendPresence({}, {}, nullptr);
        rejoinGroups();
    });
}

void Session::rejoinGroups() {
    m_groupsToRejoin = m_rooms.size();
    if (m_groupsToRejoin == 0) {
        reconnectionDone();
        return;
    }
    for (auto& [jid, room] : m_rooms) {
        reenterRoom(jid, [this](bool) {
            if (--m_groupsToRejoin == 0) {
                reconnectionDone();
            }
        });
    }
}

void Session::reenterRoom(const std::string& roomJid, std::function<void(bool entered)> done) {
    Room& room = m_rooms[roomJid];
    room.replayingHistory = true;
    room.onEntered = [this, roomJid, done](xmpp_stanza_t*, bool isError) {
        if (isError) {
            // The group is gone or refuses the member: nothing left to rejoin.
            m_rooms.erase(roomJid);
        }
        done(!isError);
    };
    enterRoom(roomJid, {}, historySince(room));
}

void Session::reconnectionDone() {
    if (m_attemptTimer != 0) {
        Engine::instance().cancelTimer(m_attemptTimer);
        m_attemptTimer = 0;
    }
    m_state = State::Online;
    m_backoff.reset();
    startLinkMonitor();
    if (m_connectionCallBack != nullptr) {
        m_connectionCallBack->OnConnectionBack();
    }
}

void Session::handleStreamManagement(xmpp_stanza_t* stanza) {
    const char* name = xmpp_stanza_get_name(stanza);
    if (std::strcmp(name, "enabled") == 0) {
        const std::string resume = attribute(stanza, "resume");
        m_resumable = resume == "true" || resume == "1";
        m_freshStream = true;
    } else if (std::strcmp(name, "failed") == 0) {
        m_resumable = false;
        m_freshStream = true;
    }
}

void Session::startLinkMonitor() {
    m_linkMonitor.start([this](LinkMonitor::Answered answered) { sendPing(std::move(answered)); },
                        [this] { connectionLost("the server stopped answering", false); });
}

void Session::sendPing(std::function<void()> answered) {
    xmpp_ctx_t* ctx = Engine::instance().xmppContext();
    Stanza iq(xmpp_iq_new(ctx, "get", nullptr));
    xmpp_stanza_set_to(iq.get(), m_config.domain.c_str());
    Stanza ping = newElement(ctx, "ping", kPingNs);
    xmpp_stanza_add_child(iq.get(), ping.get());
    sendIq(std::move(iq), [answered](xmpp_stanza_t*, bool) { answered(); });
}

bool Session::acceptsDelayed(xmpp_stanza_t* delay, const Room& room) const {
    // Sent again by the server on a resumed stream, stamped by it with the account's address
    // (Prosody) or with its own domain (ejabberd); the group's history bears the group's.
    const std::string stampedBy = attribute(delay, "from");
    return room.replayingHistory || stampedBy == m_identifier + "@" + m_config.domain ||
           stampedBy == m_config.domain;
}

std::string Session::historySince(const Room& room) const {
    return utcStamp(room.lastReceived - kHistoryOverlapSeconds);
}

}  // namespace imcore
