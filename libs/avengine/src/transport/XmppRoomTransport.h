#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "RoomTransport.h"
#include "transport/MediaPresence.h"
#include "transport/StropheHandles.h"
#include "transport/WakeEvent.h"

namespace avengine {

/// Members meet in a multi-user chat room of an XMPP server: the room "av<relation id>" on
/// the MUC domain, entered with the identifier as nick. Each member's presence in the room
/// carries its media (see MediaPresence.h); the other members' presences are what the
/// listener hears.
///
/// Threads: one connection on a thread of its own, from join until leave (or destruction),
/// which runs libstrophe and calls the listener. join, leave, publish and setStream may be
/// called from any thread, one at a time; publish and setStream queue their work and return.
/// The password (the user signature) is handed to libstrophe and never logged.
class XmppRoomTransport final : public RoomTransport {
public:
    struct Settings {
        std::string host;
        int port = 0;
        std::string domain;
        std::string mucDomain;
        std::string resource;
        /// The account's password (the user signature). A secret.
        std::string password;
        /// How long join waits for the server before it gives up with kErrRoomServer.
        std::chrono::milliseconds joinTimeout{10000};
    };

    explicit XmppRoomTransport(Settings settings);
    /// Leaves and joins the thread.
    ~XmppRoomTransport() override;

    XmppRoomTransport(const XmppRoomTransport&) = delete;
    XmppRoomTransport& operator=(const XmppRoomTransport&) = delete;

    /// Connects, logs in as identifier@domain/resource and enters the room. With create false
    /// a room that does not exist yet gives kErrNotInRoom and is not made. Other results:
    /// kErrAlreadyDone (joined already, or the nick is taken), kErrRoomLoginRefused,
    /// kErrRoomServer (unreachable, no answer within the timeout, refused the entry).
    int join(uint32_t relationId, bool create, const std::string& identifier, Listener* listener,
             uint32_t& roomId) override;
    void leave() override;
    void publish(MediaKind kind, bool on) override;
    void setStream(const std::string& streamName) override;

private:
    enum class Phase { Idle, Connecting, Checking, Entering, Configuring, InRoom, Closed };

    // Any thread.
    void post(std::function<void()> task);
    void finishJoin(int result);
    void stopThread();

    // Loop thread only from here on.
    void run(uint32_t relationId, bool create, std::string identifier);
    void turnStrophe();
    void waitForWork();
    bool runTasks();
    void onConnected();
    void onDisconnected();
    void onStanza(xmpp_stanza_t* stanza);
    void onIqResult(xmpp_stanza_t* stanza);
    void onPresence(xmpp_stanza_t* stanza);
    void onOwnPresence(xmpp_stanza_t* stanza, bool createdNow);
    void applyOccupant(const std::string& nick, xmpp_stanza_t* stanza);
    void sendEntry();
    void sendMedia();
    void sendUnavailable();
    void send(xmpp::Stanza stanza);
    void reportLost();
    /// Calls the listener unless leave has begun; holds the lock so that leave, once it has
    /// cleared the listener, knows no call is running.
    void notify(const std::function<void(Listener&)>& call);
    void sendIq(const char* type, const char* id, xmpp::Stanza query);

    static void connectionHandler(xmpp_conn_t* conn, xmpp_conn_event_t event, int error,
                                  xmpp_stream_error_t* streamError, void* userdata);
    static int stanzaHandler(xmpp_conn_t* conn, xmpp_stanza_t* stanza, void* userdata);
    static int socketOpened(xmpp_conn_t* conn, void* sock);

    const Settings m_settings;
    WakeEvent m_wake;
    std::thread m_thread;

    std::mutex m_mutex;
    std::condition_variable m_joinDone;
    std::optional<int> m_joinResult;
    std::deque<std::function<void()>> m_tasks;
    /// From join until leave has joined the thread.
    bool m_running = false;
    bool m_stopping = false;
    Listener* m_listener = nullptr;

    // Loop thread only.
    xmpp::Context m_ctx;
    xmpp::Connection m_conn;
    int m_socket = -1;
    bool m_reachedServer = false;
    bool m_create = false;
    Phase m_phase = Phase::Idle;
    std::string m_identifier;
    std::string m_roomJid;
    xmpp::MemberMedia m_ownMedia;
    /// Occupants by nick, the own member included, with what their presence last announced.
    std::map<std::string, xmpp::MemberMedia> m_occupants;
};

}  // namespace avengine
