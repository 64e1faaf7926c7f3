#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "Engine.h"

namespace imcore {

/// The requests of one session that still owe their caller an answer.
///
/// A request is answered exactly once: whoever answers first (its reply, its timer, a
/// cancellation) takes it out of the table; later attempts find nothing and do nothing. Loop
/// thread only.
class PendingRequests {
public:
    using Fail = std::function<void(int code, const std::string& desc)>;
    /// Releases what a request holds on the wire (a transfer, a reply handler) when it ends
    /// without its reply.
    using Abandon = std::function<void()>;

    PendingRequests() = default;
    ~PendingRequests();
    PendingRequests(const PendingRequests&) = delete;
    PendingRequests& operator=(const PendingRequests&) = delete;

    /// Registers a request that fails with `kIMErrTimeout` after `timeoutMs`.
    uint64_t add(int timeoutMs, Fail fail);
    /// Sets what to release when the request ends without its reply.
    void setAbandon(uint64_t id, Abandon abandon);
    /// Takes the request out for answering; false when it was answered already.
    bool take(uint64_t id);
    /// Answers the request with an error unless it was answered already.
    void fail(uint64_t id, int code, const std::string& desc);
    /// Answers every request with an error, in the order they were made.
    void failAll(int code, const std::string& desc);
    bool contains(uint64_t id) const { return m_requests.count(id) != 0; }

private:
    struct Entry {
        Fail fail;
        Abandon abandon;
        Engine::TimerId timer = 0;
    };

    uint64_t m_nextId = 1;
    std::map<uint64_t, Entry> m_requests;
};

}  // namespace imcore
