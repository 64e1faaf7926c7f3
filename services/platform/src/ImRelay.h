#pragma once

#include <imcore/IMClient.h>
#include <imcore/IMConfig.h>
#include <imcore/IMMessage.h>
#include <json/json.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace platform {

/// Sends messages into IM groups in the name of the platform's own service account: what the
/// client posted (chat, events), what the admin surface injects and what the viewer simulator
/// makes up. It also lets a room's assistants into its group: the service account is an admin of
/// every group (the IM library makes it one), and groups are members-only. Jobs run one after
/// the other, in the order they were queued, on the relay's own thread; the service account logs
/// in on first use (again after a lost connection) and enters a group the first time it sends
/// there. A message over the limits (RelayLimits) is refused when queued; its nicknames and chat
/// line are cut. Failures are logged to stderr and recorded, and never stop the relay.
///
/// Threading: every public member may be called from any thread. Ownership: owns its IM client
/// and its thread; stop() (or the destructor) ends both.
class ImRelay {
public:
    /// Messages remembered for read-back; older ones are forgotten first.
    static constexpr size_t kMaxRecords = 2000;

    /// `identifier` and `password` name the service account, which must exist on the server.
    ImRelay(imcore::IMConfig config, std::string identifier, std::string password);
    ~ImRelay();
    ImRelay(const ImRelay&) = delete;
    ImRelay& operator=(const ImRelay&) = delete;

    /// Told of every message once it reached its group: (liveId as queued, groupId, message).
    /// Called on the relay's thread, without the relay's lock held; set before start().
    using DeliveryObserver =
        std::function<void(const std::string&, const std::string&, const imcore::IMMessage&)>;
    void setDeliveryObserver(DeliveryObserver observer);

    void start();
    /// Ends the thread; messages still queued are recorded as failed. Idempotent.
    void stop();

    /// Queues `message` for the group `groupId` and returns its sequence number. `origin` ("chat",
    /// "event", "inject", "simulator") and `liveId` are kept for read-back only.
    uint64_t enqueue(const std::string& origin, const std::string& liveId,
                     const std::string& groupId, const imcore::IMMessage& message);

    /// Queues making `members` (IM identifiers) members of the group `groupId`; returns the
    /// job's sequence number (origin "members").
    uint64_t addMembers(const std::string& groupId, const std::vector<std::string>& members);

    /// Waits at most `timeoutMs` until message `seq` has been sent or has failed, and returns its
    /// record (see records()); null when it is not known (any more).
    Json::Value waitFor(uint64_t seq, int timeoutMs);

    /// Every remembered job, oldest first: {seq, origin, liveId, groupId, state ("queued",
    /// "sent", "failed", "refused" for a message over the limits), code, error, elements:
    /// [{type: "text", text} or {type: "custom", desc, data, ext, sound}], and for origin
    /// "members" members: [identifier]}.
    Json::Value records() const;

    const std::string& identifier() const { return m_identifier; }
    bool loggedIn() const;

private:
    struct Record {
        uint64_t seq = 0;
        std::string origin;
        std::string liveId;
        std::string groupId;
        imcore::IMMessage message;
        std::vector<std::string> members;  ///< origin "members"
        std::string state = "queued";
        int code = 0;
        std::string error;
    };

    void run();
    uint64_t queueLocked(Record record);
    /// Carries out one job; returns 0 or the library's code, with `error` describing a failure.
    int carryOut(const Record& job, std::string& error);
    int deliver(const std::string& groupId, const imcore::IMMessage& message, std::string& error);
    int grant(const std::string& groupId, const std::vector<std::string>& members,
              std::string& error);
    int ensureLoggedIn(std::string& error);
    int ensureJoined(const std::string& groupId, std::string& error);
    /// Ends the current session (relay thread only).
    void dropClient();
    Record* findLocked(uint64_t seq);
    static Json::Value toJson(const Record& record);

    const imcore::IMConfig m_config;
    const std::string m_identifier;
    const std::string m_password;

    /// Touched by the relay thread only.
    std::unique_ptr<imcore::IMClient> m_client;
    std::set<std::string> m_joined;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Record> m_records;  ///< queued ones at the end, in sending order
    uint64_t m_nextSeq = 1;
    uint64_t m_nextToSend = 1;
    bool m_stopping = false;
    DeliveryObserver m_delivered;
    std::thread m_thread;
};

}  // namespace platform
