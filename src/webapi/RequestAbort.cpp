/*
 * Lets one thread cancel requests running on others. A Running guard registers its request in
 * m_running unless abort came first, and removes it when destroyed. abort sets the flag and
 * cancels each registered request under the same lock; reset clears only the flag.
 */
#include "webapi/RequestAbort.h"

#include "webapi/CHttpRequestByCurl.h"

void RequestAbort::abort() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_aborted = true;
    for (HttpRequestByCURL::CHttpRequestByCurl* request : m_running) {
        request->Cancel();
    }
}

void RequestAbort::reset() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_aborted = false;
}

bool RequestAbort::aborted() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_aborted;
}

RequestAbort::Running::Running(RequestAbort* abort, HttpRequestByCURL::CHttpRequestByCurl& request)
    : m_abort(abort), m_request(request) {
    if (m_abort == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(m_abort->m_lock);
    // A request that starts after abort and before reset is not registered, so no later abort
    // cancels it.
    m_admitted = !m_abort->m_aborted;
    if (m_admitted) {
        m_abort->m_running.insert(&m_request);
    }
}

RequestAbort::Running::~Running() {
    if (m_abort == nullptr || !m_admitted) {
        return;
    }
    std::lock_guard<std::mutex> guard(m_abort->m_lock);
    m_abort->m_running.erase(&m_request);
}
