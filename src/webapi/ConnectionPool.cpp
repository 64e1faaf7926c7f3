/*
 * Lends libcurl multi handles under one mutex. take pops the most recent idle handle or makes one
 * outside the lock. give keeps up to kMaxIdle handles and cleans up the rest, and the destructor
 * cleans up every idle handle.
 */
#include "webapi/ConnectionPool.h"

namespace HttpRequestByCURL {

ConnectionPool& ConnectionPool::instance() {
    static ConnectionPool pool;
    return pool;
}

ConnectionPool::~ConnectionPool() {
    for (CURLM* multi : m_idle) {
        curl_multi_cleanup(multi);
    }
}

CURLM* ConnectionPool::take() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_idle.empty()) {
            CURLM* multi = m_idle.back();
            m_idle.pop_back();
            return multi;
        }
    }
    return curl_multi_init();
}

void ConnectionPool::give(CURLM* multi) {
    if (multi == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_idle.size() < kMaxIdle) {
            m_idle.push_back(multi);
            return;
        }
    }
    curl_multi_cleanup(multi);
}

}  // namespace HttpRequestByCURL
