#include "Engine.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <future>

namespace imcore {

namespace {

// libstrophe runs its own timers (connect and disconnect timeouts) only when its loop is
// entered, and what its own handlers queue during stream negotiation is invisible from outside;
// while a connection is opening or closing the loop looks in at this interval.
constexpr int kStropheTickMs = 50;
// Bounds the turns of libstrophe's loop in one round, so that a flood on one connection does
// not starve the queued tasks and timers.
constexpr int kMaxStropheTurns = 8;
// Upper bound of one wait when nothing is due; keeps libstrophe's bookkeeping current.
constexpr int kIdleTickMs = 1000;

size_t appendBody(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

}  // namespace

Engine& Engine::instance() {
    static Engine engine;
    return engine;
}

Engine::Engine() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    xmpp_initialize();
    m_xmpp = xmpp_ctx_new(nullptr, nullptr);
    m_multi = curl_multi_init();
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_thread = std::thread([this] { loop(); });
}

Engine::~Engine() {
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_stopping = true;
    }
    uint64_t one = 1;
    (void)!write(m_wakeFd, &one, sizeof(one));
    m_thread.join();

    for (auto& [id, transfer] : m_transfers) {
        curl_multi_remove_handle(m_multi, transfer.easy);
        freeTransfer(transfer);
    }
    m_transfers.clear();
    for (xmpp_conn_t* conn : m_retired) {
        xmpp_conn_release(conn);
    }
    curl_multi_cleanup(m_multi);
    // Connections that sessions still hold (a client never destroyed) keep the context alive.
    if (m_sockets.empty()) {
        xmpp_ctx_free(m_xmpp);
    }
    close(m_wakeFd);
}

void Engine::post(Task task) {
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_stopping) {
            return;
        }
        m_queue.push_back(std::move(task));
    }
    uint64_t one = 1;
    (void)!write(m_wakeFd, &one, sizeof(one));
}

void Engine::runSync(const Task& task) {
    if (isLoopThread()) {
        task();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_stopping) {
            return;
        }
        m_queue.push_back([&task, done] {
            task();
            done->set_value();
        });
    }
    uint64_t one = 1;
    (void)!write(m_wakeFd, &one, sizeof(one));
    finished.wait();
}

bool Engine::isLoopThread() const {
    return std::this_thread::get_id() == m_thread.get_id();
}

Engine::TimerId Engine::addTimer(int delayMs, Task task) {
    const TimerId id = m_nextTimerId++;
    const auto due = Clock::now() + std::chrono::milliseconds(std::max(delayMs, 0));
    m_timerOrder.emplace(due, id);
    m_timers.emplace(id, std::make_pair(due, std::move(task)));
    return id;
}

void Engine::cancelTimer(TimerId id) {
    auto it = m_timers.find(id);
    if (it == m_timers.end()) {
        return;
    }
    m_timerOrder.erase({it->second.first, id});
    m_timers.erase(it);
}

void Engine::watch(xmpp_conn_t* conn) {
    xmpp_conn_set_sockopt_callback(conn, &onSocketOpened);
    m_negotiating.insert(conn);
}

void Engine::established(xmpp_conn_t* conn) {
    m_negotiating.erase(conn);
}

int Engine::onSocketOpened(xmpp_conn_t* conn, void* sock) {
    // libstrophe hides its socket; this hook is the one place where it shows it.
    const int fd = *static_cast<int*>(sock);
    instance().m_sockets[conn] = fd;
    // A stanza leaves at once: libstrophe writes one in several pieces, and Nagle's algorithm
    // would hold a piece back until the server acknowledged the previous one, which a server
    // delays by up to 40 ms.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return 0;
}

void Engine::retire(xmpp_conn_t* conn) {
    m_negotiating.erase(conn);
    m_reached.erase(conn);
    m_secured.erase(conn);
    xmpp_disconnect(conn);
    m_retired.push_back(conn);
}

uint64_t Engine::startHttp(const std::string& url, const std::string& body,
                           const std::vector<std::string>& headers, HttpDone done) {
    const uint64_t id = m_nextTransferId++;
    Transfer& transfer = m_transfers[id];
    transfer.request = body;
    transfer.done = std::move(done);
    transfer.easy = curl_easy_init();
    transfer.headers = curl_slist_append(nullptr, "Content-Type: application/json");
    for (const std::string& header : headers) {
        transfer.headers = curl_slist_append(transfer.headers, header.c_str());
    }
    CURL* easy = transfer.easy;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer.request.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(transfer.request.size()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer.response);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
    curl_multi_add_handle(m_multi, easy);
    return id;
}

void Engine::cancelHttp(uint64_t id) {
    auto it = m_transfers.find(id);
    if (it == m_transfers.end()) {
        return;
    }
    curl_multi_remove_handle(m_multi, it->second.easy);
    freeTransfer(it->second);
    m_transfers.erase(it);
}

void Engine::freeTransfer(Transfer& transfer) {
    curl_easy_cleanup(transfer.easy);
    curl_slist_free_all(transfer.headers);
    transfer.easy = nullptr;
    transfer.headers = nullptr;
}

void Engine::loop() {
    // Writing to a connection the server has closed must fail with EPIPE, not end the process.
    // Blocking the signal on this thread alone leaves the process's own handling untouched.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    for (;;) {
        runTasks();
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            if (m_stopping && m_queue.empty()) {
                return;
            }
        }
        runStrophe();
        int running = 0;
        curl_multi_perform(m_multi, &running);
        finishTransfers();
        runTimers();
        releaseClosed();
        wait(nextWaitMs());
    }
}

void Engine::runStrophe() {
    // libstrophe writes what its handlers queued only at the start of its next turn, and
    // during negotiation those writes do not show in its queue length: turn it until a turn
    // begins with nothing to read, so that the last turn only flushed.
    for (int turn = 0; turn < kMaxStropheTurns; ++turn) {
        const bool readable = anyReadable();
        xmpp_run_once(m_xmpp, 0);
        for (xmpp_conn_t* conn : m_negotiating) {
            if (xmpp_conn_is_connected(conn)) {
                m_reached.insert(conn);
            }
            if (xmpp_conn_is_secured(conn)) {
                m_secured.insert(conn);
            }
        }
        if (!readable) {
            break;
        }
    }
}

bool Engine::anyReadable() const {
    std::vector<pollfd> fds;
    for (const auto& [conn, fd] : m_sockets) {
        if (!xmpp_conn_is_disconnected(conn)) {
            fds.push_back({fd, POLLIN, 0});
        }
    }
    return !fds.empty() && poll(fds.data(), fds.size(), 0) > 0;
}

void Engine::runTasks() {
    std::deque<Task> tasks;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        tasks.swap(m_queue);
    }
    for (Task& task : tasks) {
        task();
    }
}

void Engine::runTimers() {
    const auto now = Clock::now();
    while (!m_timerOrder.empty() && m_timerOrder.begin()->first <= now) {
        const TimerId id = m_timerOrder.begin()->second;
        m_timerOrder.erase(m_timerOrder.begin());
        auto it = m_timers.find(id);
        Task task = std::move(it->second.second);
        m_timers.erase(it);
        task();
    }
}

void Engine::finishTransfers() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
        if (msg->msg != CURLMSG_DONE) {
            continue;
        }
        void* priv = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
        const uint64_t id = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(priv));
        const CURLcode result = msg->data.result;
        auto it = m_transfers.find(id);
        if (it == m_transfers.end()) {
            continue;
        }
        long status = 0;
        curl_easy_getinfo(it->second.easy, CURLINFO_RESPONSE_CODE, &status);
        curl_multi_remove_handle(m_multi, it->second.easy);
        // Detach before calling back: the callback may start or cancel transfers.
        HttpDone done = std::move(it->second.done);
        std::string body = std::move(it->second.response);
        freeTransfer(it->second);
        m_transfers.erase(it);
        done(result, status, body);
    }
}

void Engine::releaseClosed() {
    auto closed = std::stable_partition(m_retired.begin(), m_retired.end(), [](xmpp_conn_t* c) {
        return !xmpp_conn_is_disconnected(c);
    });
    for (auto it = closed; it != m_retired.end(); ++it) {
        m_sockets.erase(*it);
        xmpp_conn_release(*it);
    }
    m_retired.erase(closed, m_retired.end());
}

int Engine::nextWaitMs() const {
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (!m_queue.empty() || m_stopping) {
            return 0;
        }
    }
    long waitMs = kIdleTickMs;
    long curlMs = -1;
    curl_multi_timeout(m_multi, &curlMs);
    if (curlMs >= 0) {
        waitMs = std::min(waitMs, curlMs);
    }
    if (!m_timerOrder.empty()) {
        const auto untilDue = std::chrono::duration_cast<std::chrono::milliseconds>(
            m_timerOrder.begin()->first - Clock::now());
        waitMs = std::min<long>(waitMs, std::max<long>(0, untilDue.count() + 1));
    }
    if (!m_retired.empty()) {
        waitMs = std::min<long>(waitMs, kStropheTickMs);
    }
    if (!m_negotiating.empty()) {
        waitMs = std::min<long>(waitMs, kStropheTickMs);
    }
    return static_cast<int>(waitMs);
}

void Engine::wait(int timeoutMs) {
    std::vector<curl_waitfd> fds;
    fds.push_back({m_wakeFd, CURL_WAIT_POLLIN, 0});
    for (const auto& [conn, fd] : m_sockets) {
        if (xmpp_conn_is_disconnected(conn)) {
            continue;
        }
        short events = CURL_WAIT_POLLIN;
        if (xmpp_conn_is_connecting(conn) || xmpp_conn_send_queue_len(conn) > 0) {
            events |= CURL_WAIT_POLLOUT;
        }
        fds.push_back({fd, events, 0});
    }
    curl_multi_wait(m_multi, fds.data(), static_cast<unsigned>(fds.size()), timeoutMs, nullptr);
    drainWakeup();
}

void Engine::drainWakeup() {
    uint64_t count = 0;
    (void)!read(m_wakeFd, &count, sizeof(count));
}

}  // namespace imcore
