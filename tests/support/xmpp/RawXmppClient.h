#pragma once

#include <strophe.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace xmpptest {

/// One stanza as the raw client received it.
struct ReceivedStanza {
    std::string name;  ///< "message", "presence" or "iq"
    std::string type;
    std::string from;
    std::string id;
    std::string xml;  ///< the whole stanza as text
    /// Status codes of a MUC presence or message (<x xmlns='...muc#user'><status code=.../>).
    std::vector<std::string> statusCodes;
    /// Condition of an error stanza, empty otherwise.
    std::string errorCondition;
};

/// A bare XMPP client for what our libraries never send themselves: foreign clients, forged
/// nicknames, malformed payloads. Everything runs on the calling thread; not thread-safe.
class RawXmppClient {
public:
    /// Logs in as user@localhost/raw on 127.0.0.1:`port`; connected() tells whether it
    /// succeeded. The password goes to libstrophe only.
    RawXmppClient(int port, const std::string& user, const std::string& password);
    ~RawXmppClient();
    RawXmppClient(const RawXmppClient&) = delete;
    RawXmppClient& operator=(const RawXmppClient&) = delete;

    bool connected() const { return m_connected; }
    /// Sends a stanza written as XML text.
    void send(const std::string& xml);
    /// Runs the connection until a stanza received so far (or arriving within 10 s) matches;
    /// returns the first match, or nothing.
    std::optional<ReceivedStanza> waitFor(const std::function<bool(const ReceivedStanza&)>& match);
    /// Sends an iq and waits for its answer.
    std::optional<ReceivedStanza> query(const std::string& iqXml, const std::string& id);
    /// Runs the connection until a presence from `fullJid` arrives; false if none came.
    bool waitForPresenceFrom(const std::string& fullJid);
    /// True once a room told this client that its entry created the room (status 201).
    bool createdRoom() const;
    const std::vector<ReceivedStanza>& received() const { return m_received; }

private:
    static void onConnection(xmpp_conn_t* conn, xmpp_conn_event_t event, int error,
                             xmpp_stream_error_t* streamError, void* userdata);
    static int onStanza(xmpp_conn_t* conn, xmpp_stanza_t* stanza, void* userdata);
    bool runUntil(const std::function<bool()>& done);

    xmpp_ctx_t* m_ctx = nullptr;
    xmpp_conn_t* m_conn = nullptr;
    bool m_connected = false;
    bool m_closed = false;
    std::vector<ReceivedStanza> m_received;
};

}  // namespace xmpptest
