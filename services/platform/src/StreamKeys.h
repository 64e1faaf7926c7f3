#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

/// The stream names and publish keys handed to members' audio/video libraries. One login of an
/// identifier (its user signature) gets one stream name and key per room relation id, the same
/// again when it asks again; names and keys are 16 random bytes from the system's generator, as
/// 32 lowercase hex digits. The key is a secret: it never leaves this class except in the answer
/// to its owner, and is compared in constant time.
///
/// Threading: every member may be called from any thread; one mutex guards the table.
class StreamKeys {
public:
    struct Issued {
        std::string streamName;
        std::string key;
    };
    /// Whom a stream name was issued to.
    struct Owner {
        std::string identifier;
        uint32_t relationId = 0;
        std::string signature;  ///< the login's signature at issue time; compared, never shown
    };

    /// The name and key of `identifier` in room `relationId` under `signature`, issued now or
    /// earlier. Keys of the identifier issued under another signature are forgotten.
    Issued issue(const std::string& identifier, uint32_t relationId, const std::string& signature);

    /// The owner of `streamName` when `key` is its key; nothing otherwise.
    std::optional<Owner> verify(const std::string& streamName, const std::string& key) const;

    /// The stream name of `identifier` in `relationId`; empty when none was issued.
    std::string streamOf(const std::string& identifier, uint32_t relationId) const;

    /// Forgets every key of `identifier`.
    void revoke(const std::string& identifier);

    /// True for 32 lowercase hex digits, the only form of names this service hands out.
    static bool wellFormedName(const std::string& name);

private:
    struct Entry {
        Owner owner;
        std::string streamName;
        std::string key;
    };

    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

}  // namespace platform
