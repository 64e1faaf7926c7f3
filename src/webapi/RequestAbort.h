#pragma once

#include <mutex>
#include <set>

namespace HttpRequestByCURL {
class CHttpRequestByCurl;
}

/// Lets the owner of requests that run on other threads give them up at once, for example when
/// the polling of a broadcast stops while the platform answers slowly.
///
/// abort() cancels every request running under it (the transfer ends within one wait slice, as
/// failed) and makes every request that starts under it afterwards fail without sending anything,
/// until reset(). Thread-safe: every member may be called from any thread. A request registers
/// itself only for as long as it runs (see Running), so an abort never touches a request that has
/// ended.
class RequestAbort {
public:
    void abort();
    void reset();
    bool aborted() const;

    /// Holds one running request under an abort for the scope of its run. With a null abort it
    /// holds nothing and always admits the request.
    class Running {
    public:
        Running(RequestAbort* abort, HttpRequestByCURL::CHttpRequestByCurl& request);
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

        /// False when the abort had been given before the request could start: do not run it.
        bool admitted() const { return m_admitted; }

    private:
        RequestAbort* m_abort;
        HttpRequestByCURL::CHttpRequestByCurl& m_request;
        bool m_admitted = true;
    };

private:
    mutable std::mutex m_lock;
    bool m_aborted = false;
    std::set<HttpRequestByCURL::CHttpRequestByCurl*> m_running;
};
