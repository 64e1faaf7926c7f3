/*
 * Keeps a table of outstanding requests keyed by an increasing id, each holding its failure
 * callback, an optional release action and a timeout timer. add registers an entry and arms a
 * timer whose firing goes through fail. Both take and fail remove the entry before anything else
 * happens, so whichever comes first answers the request and every later attempt finds nothing.
 */
#include "PendingRequests.h"

#include "imcore/IMErrors.h"

namespace imcore {

PendingRequests::~PendingRequests() {
    for (auto& [id, entry] : m_requests) {
        Engine::instance().cancelTimer(entry.timer);
    }
}

uint64_t PendingRequests::add(int timeoutMs, Fail fail) {
    const uint64_t id = m_nextId++;
    Entry& entry = m_requests[id];
    entry.fail = std::move(fail);
    entry.timer = Engine::instance().addTimer(timeoutMs, [this, id, timeoutMs] {
        // The timer has fired; make sure `fail` does not try to cancel it again.
        auto it = m_requests.find(id);
        if (it != m_requests.end()) {
            it->second.timer = 0;
        }
        this->fail(id, kIMErrTimeout, "no answer within " + std::to_string(timeoutMs) + " ms");
    });
    return id;
}

void PendingRequests::setAbandon(uint64_t id, Abandon abandon) {
    auto it = m_requests.find(id);
    if (it != m_requests.end()) {
        it->second.abandon = std::move(abandon);
    }
}

bool PendingRequests::take(uint64_t id) {
    auto it = m_requests.find(id);
    if (it == m_requests.end()) {
        return false;
    }
    Engine::instance().cancelTimer(it->second.timer);
    m_requests.erase(it);
    return true;
}

void PendingRequests::fail(uint64_t id, int code, const std::string& desc) {
    auto it = m_requests.find(id);
    if (it == m_requests.end()) {
        return;
    }
    // The entry is moved out and erased before any callback runs, so an abandon or fail callback
    // that re-enters this table cannot see or answer the same request again.
    Entry entry = std::move(it->second);
    m_requests.erase(it);
    Engine::instance().cancelTimer(entry.timer);
    if (entry.abandon) {
        entry.abandon();
    }
    entry.fail(code, desc);
}

void PendingRequests::failAll(int code, const std::string& desc) {
    // begin() is read again on each pass because fail erases the entry and its callbacks may add
    // or remove others; std::map orders by id, so the oldest request fails first.
    while (!m_requests.empty()) {
        fail(m_requests.begin()->first, code, desc);
    }
}

}  // namespace imcore
