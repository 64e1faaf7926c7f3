/*
 * Decides whether a group message reaches the application. keyOf builds a key from the message,
 * and firstDelivery remembers it in a set for lookup and a deque in arrival order. When the deque
 * grows past capacity, the oldest key is forgotten in both.
 */
#include "MessageDeduplicator.h"

#include <cstring>
#include <functional>

#include "WireFormat.h"

namespace imcore {

std::string MessageDeduplicator::keyOf(xmpp_stanza_t* message, const std::string& roomJid) {
    for (xmpp_stanza_t* child = xmpp_stanza_get_children(message); child != nullptr;
         child = xmpp_stanza_get_next(child)) {
        const char* name = xmpp_stanza_get_name(child);
        const char* ns = xmpp_stanza_get_ns(child);
        if (name != nullptr && ns != nullptr && std::strcmp(name, "stanza-id") == 0 &&
            std::strcmp(ns, kStanzaIdNs) == 0 && attribute(child, "by") == roomJid) {
            // The "group-id" and "sender" prefixes keep the two kinds of key from colliding; a
            // stanza-id added by any other entity is skipped.
            return "group-id\n" + roomJid + "\n" + attribute(child, "id");
        }
    }
    const std::string id = attribute(message, "id");
    if (id.empty()) {
        // A message with no key is always delivered.
        return {};
    }
    std::string payload;
    for (xmpp_stanza_t* child = xmpp_stanza_get_children(message); child != nullptr;
         child = xmpp_stanza_get_next(child)) {
        const char* name = xmpp_stanza_get_name(child);
        if (name == nullptr ||
            (std::strcmp(name, "body") != 0 && std::strcmp(name, "custom") != 0 &&
             std::strcmp(name, "text") != 0)) {
            continue;
        }
        char* text = nullptr;
        size_t length = 0;
        // Each body, custom or text child is serialized in order and appended to the payload.
        if (xmpp_stanza_to_text(child, &text, &length) == 0 && text != nullptr) {
            payload.append(text, length);
            xmpp_free(xmpp_stanza_get_context(child), text);
        }
    }
    return "sender\n" + attribute(message, "from") + "\n" + id + "\n" +
           std::to_string(std::hash<std::string>()(payload));
}

bool MessageDeduplicator::firstDelivery(xmpp_stanza_t* message, const std::string& roomJid) {
    std::string key = keyOf(message, roomJid);
    if (key.empty()) {
        return true;
    }
    if (!m_seen.insert(key).second) {
        // A duplicate returns false, and its place in the order is not refreshed.
        return false;
    }
    m_order.push_back(std::move(key));
    // With capacity 2, a third new key evicts the first, which could then be delivered again.
    if (m_order.size() > m_capacity) {
        m_seen.erase(m_order.front());
        m_order.pop_front();
    }
    return true;
}

void MessageDeduplicator::clear() {
    m_seen.clear();
    m_order.clear();
}

}  // namespace imcore
