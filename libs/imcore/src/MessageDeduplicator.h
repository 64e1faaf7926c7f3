#pragma once

#include <strophe.h>

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_set>

namespace imcore {

/// Remembers which group messages have been handed to the application, so that one the server
/// sends again after a reconnection (resent by a resumed stream, or replayed as the history a
/// rejoin asks for) reaches it once.
///
/// A message is known by the id its group gave it (`<stanza-id by='group'>`, which the server
/// adds to every message it archives, live and replayed alike). A message without one is known
/// by its sender, its id attribute and a digest of its payload, and only when it has an id
/// attribute: two equal texts of one sender without ids are two messages. Holds the most recent
/// `capacity` keys. Loop thread only.
class MessageDeduplicator {
public:
    explicit MessageDeduplicator(size_t capacity = 20000) : m_capacity(capacity) {}

    /// True when `message` from the group `roomJid` has not been seen before; remembers it.
    bool firstDelivery(xmpp_stanza_t* message, const std::string& roomJid);
    void clear();

private:
    static std::string keyOf(xmpp_stanza_t* message, const std::string& roomJid);

    size_t m_capacity;
    std::unordered_set<std::string> m_seen;
    std::deque<std::string> m_order;
};

}  // namespace imcore
