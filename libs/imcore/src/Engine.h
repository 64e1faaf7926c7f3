#pragma once

#include <curl/curl.h>
#include <strophe.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace imcore {

/// The library's one thread and its event loop.
///
/// It owns the libstrophe context with every XMPP connection of the process and the libcurl
/// multi handle of the media requests, and waits on all their sockets plus a wake-up descriptor
/// at once. Other threads hand work over with `post`, which queues a task and wakes the loop.
/// Everything but `instance`, `post`, `runSync` and `isLoopThread` is for the loop thread only.
class Engine {
public:
    using Task = std::function<void()>;
    using TimerId = uint64_t;
    /// Outcome of an HTTP transfer: curl's result, the HTTP status and the body received.
    using HttpDone = std::function<void(CURLcode result, long status, const std::string& body)>;

    /// Created on first use, stopped when the process ends.
    static Engine& instance();

    /// Queues `task` for the loop thread; any thread. Tasks run in the order they were posted.
    void post(Task task);
    /// Runs `task` on the loop thread and returns when it has run; inline when called there.
    void runSync(const Task& task);
    bool isLoopThread() const;

    xmpp_ctx_t* xmppContext() const { return m_xmpp; }

    /// Runs `task` once after `delayMs` unless cancelled first.
    TimerId addTimer(int delayMs, Task task);
    void cancelTimer(TimerId id);

    /// Prepares `conn` so that the loop waits on its socket; call before connecting it. Until
    /// `established` the connection counts as negotiating its stream.
    void watch(xmpp_conn_t* conn);
    /// The stream of `conn` is up: from now on it only sends what its owner queues.
    void established(xmpp_conn_t* conn);
    /// True once the socket of `conn` has connected, even if it closed again since.
    bool reachedServer(xmpp_conn_t* conn) const { return m_reached.count(conn) != 0; }
    /// True once the stream of `conn` has been encrypted, even if it closed again since
    /// (libstrophe forgets it on closing).
    bool wasSecured(xmpp_conn_t* conn) const { return m_secured.count(conn) != 0; }
    /// Takes over `conn`: it is disconnected and released once closed. Its handlers must
    /// ignore what still arrives.
    void retire(xmpp_conn_t* conn);

    /// Starts a POST of `body` (JSON) to `url` with the extra `headers`; `done` is called on
    /// the loop thread unless `cancelHttp` comes first.
    uint64_t startHttp(const std::string& url, const std::string& body,
                       const std::vector<std::string>& headers, HttpDone done);
    void cancelHttp(uint64_t id);

private:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    struct Transfer {
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        std::string request;
        std::string response;
        HttpDone done;
    };

    void loop();
    void runStrophe();
    bool anyReadable() const;
    void runTasks();
    void runTimers();
    void finishTransfers();
    void releaseClosed();
    int nextWaitMs() const;
    void wait(int timeoutMs);
    void drainWakeup();
    void freeTransfer(Transfer& transfer);
    static int onSocketOpened(xmpp_conn_t* conn, void* sock);

    xmpp_ctx_t* m_xmpp = nullptr;
    CURLM* m_multi = nullptr;
    int m_wakeFd = -1;
    std::thread m_thread;

    mutable std::mutex m_queueMutex;
    std::deque<Task> m_queue;
    bool m_stopping = false;

    // Loop thread only from here on.
    using Clock = std::chrono::steady_clock;
    TimerId m_nextTimerId = 1;
    std::set<std::pair<Clock::time_point, TimerId>> m_timerOrder;
    std::map<TimerId, std::pair<Clock::time_point, Task>> m_timers;
    std::map<xmpp_conn_t*, int> m_sockets;
    std::vector<xmpp_conn_t*> m_retired;
    std::set<xmpp_conn_t*> m_negotiating;
    std::set<xmpp_conn_t*> m_reached;
    std::set<xmpp_conn_t*> m_secured;
    uint64_t m_nextTransferId = 1;
    std::map<uint64_t, Transfer> m_transfers;
};

}  // namespace imcore
