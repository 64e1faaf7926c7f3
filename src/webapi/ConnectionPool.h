#pragma once

#include <curl/curl.h>

#include <mutex>
#include <vector>

namespace HttpRequestByCURL {

/// libcurl multi handles kept between transfers, each with the connections its last transfers
/// left open, so that the next request to the platform goes out on a kept-alive connection
/// instead of opening a new one (a TCP handshake, a round trip on a slow link).
///
/// libcurl's own share interface cannot share a connection cache between threads safely, so the
/// handles themselves are lent: a run takes one, uses it alone on its thread and gives it back.
/// A connection the server closed meanwhile is noticed by libcurl, which opens a new one.
///
/// Threading: take() and give() from any thread. Ownership: the pool owns the idle handles; a
/// taken handle belongs to the taker until given back.
class ConnectionPool {
public:
    /// Idle handles kept; more given back at once (concurrent requests) are cleaned up.
    static constexpr std::size_t kMaxIdle = 4;

    /// The process's pool.
    static ConnectionPool& instance();

    ~ConnectionPool();

    /// An idle handle, the most recently used first (its connection is the likeliest alive), or
    /// a new one; null when libcurl cannot make one.
    CURLM* take();
    /// Returns a handle whose transfers have all been removed.
    void give(CURLM* multi);

private:
    std::mutex m_mutex;
    std::vector<CURLM*> m_idle;
};

}  // namespace HttpRequestByCURL
