/*
 * Holds issued stream names and publish keys in a mutex-guarded vector that is searched linearly.
 * issue first drops the identifier's entries from other signatures, then returns its entry for the
 * relation id or creates one with a fresh random name and key. verify maps a name and key back to
 * the owner, and revoke drops all of an identifier's entries.
 */
#include "StreamKeys.h"

#include "Crypto.h"

#include <algorithm>

namespace platform {

namespace {

constexpr size_t kRandomBytes = 16;

}  // namespace

StreamKeys::Issued StreamKeys::issue(const std::string& identifier, uint32_t relationId,
                                     const std::string& signature) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Keys of an older login must not publish any more.
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry& entry) {
                                       // Signatures are compared in constant time, like keys.
                                       return entry.owner.identifier == identifier &&
                                              !constantTimeEquals(entry.owner.signature, signature);
                                   }),
                    m_entries.end());
    // After the sweep, each remaining entry of this identifier carries the current signature, so a
    // match here belongs to this login.
    for (const Entry& entry : m_entries) {
        if (entry.owner.identifier == identifier && entry.owner.relationId == relationId) {
            return {entry.streamName, entry.key};
        }
    }
    Entry entry;
    entry.owner = {identifier, relationId, signature};
    entry.streamName = randomHex(kRandomBytes);
    entry.key = randomHex(kRandomBytes);
    m_entries.push_back(entry);
    return {entry.streamName, entry.key};
}

std::optional<StreamKeys::Owner> StreamKeys::verify(const std::string& streamName,
                                                    const std::string& key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Entry& entry : m_entries) {
        // The first entry with the name decides: a wrong key ends the search with no match. Only
        // the key is compared in constant time.
        if (entry.streamName == streamName) {
            if (constantTimeEquals(entry.key, key)) {
                return entry.owner;
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string StreamKeys::streamOf(const std::string& identifier, uint32_t relationId) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Entry& entry : m_entries) {
        if (entry.owner.identifier == identifier && entry.owner.relationId == relationId) {
            return entry.streamName;
        }
    }
    return std::string();
}

void StreamKeys::revoke(const std::string& identifier) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.erase(
        std::remove_if(m_entries.begin(), m_entries.end(),
                       [&](const Entry& entry) { return entry.owner.identifier == identifier; }),
        m_entries.end());
}

bool StreamKeys::wellFormedName(const std::string& name) {
    // Example: 16 random bytes give 32 digits; uppercase hex digits are refused.
    return name.size() == 2 * kRandomBytes && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace platform
