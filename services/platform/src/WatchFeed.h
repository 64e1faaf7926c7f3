#pragma once

#include "PlatformListener.h"

#include <imcore/IMMessage.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class GuestBook;
class PlatformState;

/// One server-sent event of the watch page.
struct WatchEvent {
    uint64_t seq = 0;
    std::string name;     ///< "chat", "notice", "muted", "expelled"
    std::string data;     ///< compact JSON text
    std::string guestId;  ///< empty: for everyone watching the broadcast; else for that guest
};

/// What the watch pages of each broadcast are told: every message that reached the broadcast's
/// chat group (the teacher's lines, viewers' lines, gifts, arrivals), turned into page events,
/// and a guest's own muting and expulsion. Keeps the latest events of each broadcast, so that a
/// page that connects shows the recent chat and a stream that reconnects misses nothing.
///
/// Threading: every member may be called from any thread; waitFor() blocks the calling thread
/// (a server thread serving an event stream) until events come, the timeout passes or stop().
class WatchFeed : public PlatformListener {
public:
    /// Events kept per broadcast, and how many of them a page gets when it connects.
    static constexpr size_t kKeptEvents = 300;
    static constexpr size_t kHistoryLines = 50;

    /// `state` and `guests` outlive the feed.
    WatchFeed(PlatformState& state, GuestBook& guests);

    /// A message that reached the group `groupId` (of `liveId`, when the sender knew it).
    /// Called on the relay's thread.
    void messageDelivered(const std::string& liveId, const std::string& groupId,
                          const imcore::IMMessage& message);

    /// The last chat lines and notices of `liveId` for everyone, oldest first, and the sequence
    /// number to wait after.
    std::vector<WatchEvent> history(const std::string& liveId, uint64_t& cursor) const;

    /// Events of `liveId` after `cursor` meant for everyone or for `guestId`; waits at most
    /// `timeout` for the first. Advances `cursor`. Empty after stop().
    std::vector<WatchEvent> waitFor(const std::string& liveId, const std::string& guestId,
                                    uint64_t& cursor, std::chrono::milliseconds timeout);

    /// Wakes every waiting stream for good.
    void stop();
    bool stopped() const;

    void userSignIssued(const User&) override {}
    void chatStored(const StoredPost&, const std::string&) override {}
    /// The teacher muted (SHUT) or expelled (OUT) someone: when a guest, his page is told.
    void eventStored(const StoredPost& post, const std::string& groupId) override;
    void groupRegistered(const std::string&, const std::vector<std::string>&) override {}

private:
    void publish(const std::string& liveId, std::string name, std::string data,
                 std::string guestId = {});
    /// The page event of one custom element, or an event without name when the page shows
    /// nothing for it.
    WatchEvent eventOf(const std::string& liveId, const std::string& desc,
                       const std::string& dataText) const;

    PlatformState& m_state;
    GuestBook& m_guests;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, std::deque<WatchEvent>> m_events;  ///< by live id
    uint64_t m_nextSeq = 1;
    bool m_stopping = false;
};

}  // namespace platform
