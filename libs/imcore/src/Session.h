#pragma once

#include <json/value.h>
#include <strophe.h>

#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "LinkMonitor.h"
#include "MessageDeduplicator.h"
#include "PendingRequests.h"
#include "ReconnectBackoff.h"
#include "WireFormat.h"
#include "imcore/IMCallBack.h"
#include "imcore/IMConfig.h"
#include "imcore/IMMessage.h"
#include "imcore/IMUser.h"

namespace imcore {

/// One account's XMPP session and every request it has in flight.
///
/// States: Offline, Connecting (login under way), Online, Reconnecting (the connection was lost
/// and the session is getting it back by itself: resuming the stream where the server allows,
/// else logging in again and rejoining its groups). Session.cpp holds the login and the
/// requests, SessionRecovery.cpp the way back after a lost connection, SessionGroupAccess.cpp
/// who may be in a group and who sent a message.
///
/// Lives on the library's thread: every method except the constructor, `identifier` and
/// `isLoggedIn` runs there (the public classes post to it). Each request ends in exactly one
/// call of its success or failure function, also there.
class Session : public std::enable_shared_from_this<Session> {
public:
    using Fail = PendingRequests::Fail;
    using Done = std::function<void()>;

    explicit Session(IMConfig config);
    ~Session();

    const IMConfig& config() const { return m_config; }

    void login(const IMUser& user, const std::string& userSig, Done ok, Fail fail);
    void logout(Done ok);
    /// Answers everything with `kIMErrCancelled`, disconnects and forgets the callbacks.
    void shutdown();

    void setMessageCallBack(IMMessageCallBack* cb) { m_messageCallBack = cb; }
    void setForceOfflineCallBack(IMForceOfflineCallBack* cb) { m_forceOfflineCallBack = cb; }
    void setConnectionCallBack(IMConnectionCallBack* cb) { m_connectionCallBack = cb; }

    void createGroup(const std::string& type, const std::vector<std::string>& members,
                     const std::string& name, std::function<void(const std::string&)> ok,
                     Fail fail);
    void addGroupMembers(const std::string& groupId, const std::vector<std::string>& members,
                         Done ok, Fail fail);
    void applyJoinGroup(const std::string& groupId, const std::string& hello, Done ok, Fail fail);
    void sendGroupMessage(const std::string& groupId, const IMMessage& msg, Done ok, Fail fail);
    /// Changes the nickname, the face URL or both (null leaves one as it is).
    void setProfile(const std::string* nickName, const std::string* faceUrl, Done ok, Fail fail);
    void getProfile(const std::string& identifier, std::function<void(const IMProfile&)> ok,
                    Fail fail);

    /// Registers a media request: fails at once when not logged in, else returns its id.
    /// Returns 0 when it has already been answered.
    uint64_t addMediaRequest(Fail fail);
    /// POSTs `body` to the media service path for request `id`. Transport failures, HTTP
    /// errors and replies whose "code" is not 0 answer the request; a reply with code 0 goes
    /// to `onReply`, which answers it through `pending()`.
    void postMedia(uint64_t id, const std::string& path, const Json::Value& body,
                   std::function<void(const Json::Value& reply)> onReply);
    PendingRequests& pending() { return m_pending; }

    /// Any thread.
    std::string identifier() const;
    bool isLoggedIn() const;

private:
    enum class State { Offline, Connecting, Online, Reconnecting };
    using IqReply = std::function<void(xmpp_stanza_t* reply, bool isError)>;

    struct Room {
        bool joined = false;
        /// Called with the session's own presence from the room (or the error in its place).
        std::function<void(xmpp_stanza_t* presence, bool isError)> onEntered;
        /// Further joins that arrived while the first one was on its way.
        std::vector<uint64_t> laterJoins;
        /// When the last message from the group arrived (or the session entered it); a rejoin
        /// asks for the history since then.
        std::time_t lastReceived = 0;
        /// Rejoined after a lost connection and still receiving the history asked for, which
        /// the group ends with its subject.
        bool replayingHistory = false;
        /// The group said (disco#info) that it is configured as the library configures groups.
        bool closed = true;
        /// Nickname of each occupant seen → its account (empty when the group does not show
        /// it). Kept after an occupant leaves, so that a message replayed from history still
        /// finds its sender; nicknames are few in a members-only group.
        std::map<std::string, std::string> occupants;
    };
    struct SmStateRelease {
        void operator()(xmpp_sm_state_t* state) const { xmpp_free_sm_state(state); }
    };
    /// What a lost stream needs to be resumed on a new connection.
    using StreamState = std::unique_ptr<xmpp_sm_state_t, SmStateRelease>;

    static void onConnection(xmpp_conn_t* conn, xmpp_conn_event_t event, int error,
                             xmpp_stream_error_t* streamError, void* userdata);
    static int onStanza(xmpp_conn_t* conn, xmpp_stanza_t* stanza, void* userdata);

    void handleConnected();
    void handleDisconnected(int error, xmpp_stream_error_t* streamError);
    void handleIq(xmpp_stanza_t* stanza);
    void handlePresence(xmpp_stanza_t* stanza);
    void handleMessage(xmpp_stanza_t* stanza);
    /// Whether a group message carrying <delay> is one this session missed: history asked for
    /// by a rejoin, or a message the server sends again on a resumed stream.
    bool acceptsDelayed(xmpp_stanza_t* delay, const Room& room) const;
    void deliverInbox();

    /// Opens a new connection for the account and starts connecting it, resuming `resume`
    /// when given. False when it could not even start.
    bool openConnection(StreamState resume);
    /// Gives the connection up and forgets the replies it awaits and the groups being entered;
    /// requests stay pending and joined groups stay known.
    void detachConnection();
    /// Detaches, forgets every group and stops reconnecting: the session ends up Offline.
    void dropConnection();

    // SessionRecovery.cpp: the way back after a lost connection.
    void connectionLost(const std::string& why, bool mayResume);
    void scheduleReconnect();
    void attemptReconnect();
    void attemptFailed();
    void handleReconnected();
    void rejoinGroups();
    /// Enters a joined group again, asking for the history missed; `done` tells whether it
    /// worked (a group that refuses is forgotten).
    void reenterRoom(const std::string& roomJid, std::function<void(bool entered)> done);
    void reconnectionDone();
    void handleStreamManagement(xmpp_stanza_t* stanza);
    void startLinkMonitor();
    void sendPing(std::function<void()> answered);
    std::string historySince(const Room& room) const;
    bool requireOnline(const Fail& fail);
    std::string nextStanzaId();
    void sendIq(Stanza iq, IqReply reply);
    void sendPresence(const std::string& to, const std::string& type, xmpp_stanza_t* payload);
    /// Enters a group; `historySince` (a UTC time stamp) asks for the messages sent since then,
    /// empty asks for none.
    void enterRoom(const std::string& roomJid, const std::string& status,
                   const std::string& historySince = {});
    std::string roomJid(const std::string& groupId) const;
    void finishJoin(const std::string& roomJid, uint64_t id, int code, const std::string& desc);

    // SessionGroupAccess.cpp: who may be in a group and who sent what.
    using Affiliations = std::vector<std::pair<std::string, const char*>>;
    /// `members` as members and, with `withServices`, the service accounts as admins.
    Affiliations affiliationsFor(const std::vector<std::string>& members, bool withServices) const;
    /// Gives each account its affiliation in the group; a refusal fails request `id`, else
    /// `done` runs.
    void grantAffiliations(const std::string& roomJid, const Affiliations& grants, uint64_t id,
                           std::function<void()> done);
    /// Asks the group for its blank owner's form, then submits groupConfigForm() (named `name`
    /// when given) shaped by it; `reply` gets the answer to whichever of the two failed, else to
    /// the submission.
    void configureGroup(const std::string& roomJid, std::optional<std::string> name, IqReply reply);
    /// Submits the owner's form that closes the group (keeping its name) and grants the service
    /// accounts; a refusal leaves the group and fails join `id`, else `done` runs.
    void closeGroup(const std::string& roomJid, uint64_t id, std::function<void()> done);
    void noteOccupant(Room& room, const std::string& nick, xmpp_stanza_t* presence);
    /// The account of the occupant `nick`, empty when the group did not show it.
    std::string senderAccount(const Room& room, const std::string& nick) const;
    bool isServiceAccount(const std::string& account) const;
    void runNextProfileChange();

    IMConfig m_config;
    PendingRequests m_pending;
    IMMessageCallBack* m_messageCallBack = nullptr;
    IMForceOfflineCallBack* m_forceOfflineCallBack = nullptr;
    IMConnectionCallBack* m_connectionCallBack = nullptr;

    State m_state = State::Offline;
    xmpp_conn_t* m_conn = nullptr;
    std::string m_identifier;
    std::string m_userSig;
    uint64_t m_loginRequest = 0;
    Done m_loginOk;
    uint64_t m_nextStanza = 1;
    std::map<std::string, IqReply> m_iqReplies;
    std::map<std::string, Room> m_rooms;
    std::map<std::string, uint64_t> m_sentMessages;
    std::map<uint64_t, Done> m_sentOk;
    std::vector<IMMessage> m_inbox;
    std::deque<std::function<void()>> m_profileChanges;
    uint64_t m_profileChange = 0;

    ReconnectBackoff m_backoff;
    LinkMonitor m_linkMonitor;
    MessageDeduplicator m_delivered;
    StreamState m_streamState;
    /// The server said the current stream may be resumed after a cut.
    bool m_resumable = false;
    /// The current reconnection attempt carries a stream to resume.
    bool m_triedResume = false;
    /// The server answered the library's request to manage a fresh stream: the attempt did
    /// not resume.
    bool m_freshStream = false;
    Engine::TimerId m_reconnectTimer = 0;
    Engine::TimerId m_attemptTimer = 0;
    size_t m_groupsToRejoin = 0;

    mutable std::mutex m_snapshotMutex;
    std::string m_onlineIdentifier;
};

}  // namespace imcore
