/*
 * Relays TCP connections from a kernel-chosen loopback port to a fixed loopback upstream port on
 * one background thread, and on demand breaks them in one of several ways: cutting them, holding
 * their bytes, delaying them, or answering HTTP requests with an error status. The public setters
 * only store new Settings under the mutex with a bumped generation and write a byte to a wake
 * pipe. The thread's loop then has Relay::apply act on the open connections once per generation,
 * publishes the connection counts and runs one poll round. Each connection keeps two Ways of timed
 * chunks, so a delay is a due time stamped on each read, while a black hole stops moving bytes and
 * leaves them in kernel buffers.
 */
#include "FaultProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel::testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Each successful recv becomes one Chunk of at most this many bytes.
constexpr size_t kReadBytes = 16384;
// Past this much held on one way, the relay stops reading its source, so that a slow or
// delayed way pushes back on its sender instead of growing without bound.
constexpr size_t kMaxHeldBytes = 1 << 20;
// A request head larger than this is answered anyway.
constexpr size_t kMaxRequestHead = 65536;

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Relay sockets are non-blocking so that a socket that cannot give or take bytes does not hold up
// the single relay thread; a call that would block returns EAGAIN, which is treated as no
// progress.
void makeNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

/// Closes with a reset instead of an orderly end, as a refused or broken connection looks.
void resetAndClose(int fd) {
    // SO_LINGER on with a zero timeout makes close() send a reset and discard unsent data.
    const linger abort{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
    close(fd);
}

// Statuses not listed still get a reply, with the phrase Error.
const char* reasonPhrase(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "Error";
    }
}

std::string httpErrorReply(int status) {
    // For 503 the body is the text 503 Service Unavailable plus a newline, 24 bytes, so
    // Content-Length is 24; Connection: close tells the client no further request will be served.
    const std::string body = std::to_string(status) + " " + reasonPhrase(status) + "\n";
    return "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

/// One chunk read from a socket and the moment it may be written on.
struct Chunk {
    // `written` counts the bytes already sent from a chunk the socket took only part of.
    Clock::time_point due;
    std::string bytes;
    size_t written = 0;
};

/// The bytes travelling one way of a connection.
struct Way {
    // heldBytes sums the whole chunks still in held, partly written ones included, and is the
    // figure the read cap checks.
    std::deque<Chunk> held;
    size_t heldBytes = 0;
    bool sourceEnded = false;  ///< its source sent its end; pass it on once `held` is empty
    bool endPassed = false;

    // The check comes before a read, so a way can overshoot the cap by up to one kReadBytes chunk.
    bool wantsRead() const { return !sourceEnded && heldBytes < kMaxHeldBytes; }
    // Only the front is checked: chunks leave in the order they were read, so after the delay
    // changes, a later chunk with an earlier due time still waits behind it.
    bool hasDueBytes(Clock::time_point now) const {
        return !held.empty() && held.front().due <= now;
    }
};

/// A relayed connection, or (without upstream) one the relay answers itself.
struct Connection {
    int client = -1;
    int upstream = -1;
    Way toUpstream;
    Way toClient;
    // For an answered connection toClient carries the error reply and toUpstream.sourceEnded
    // records the client's hang-up; upstream stays -1.
    bool answeredHere = false;
    std::string requestHead;
    // A broken connection is dropped at the next dropFinished and its client closed with a reset.
    bool broken = false;

    // A relayed connection is done only once each way has passed its end on, so a half-closed
    // connection keeps relaying the other way.
    bool finished() const {
        if (answeredHere) {
            return broken || toUpstream.sourceEnded;
        }
        return broken || (toUpstream.endPassed && toClient.endPassed);
    }
};

/// Reads what `from` has into `way`, due `delayMs` from now; false when the socket broke.
bool readInto(int from, Way& way, int delayMs) {
    char buffer[kReadBytes];
    // Zero means the source sent its end; a would-block or interrupted read is not a failure and
    // simply adds nothing.
    const ssize_t got = recv(from, buffer, sizeof(buffer), 0);
    if (got == 0) {
        way.sourceEnded = true;
        return true;
    }
    if (got < 0) {
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    }
    // With delayMs 0 the chunk is due at once; with 300 it is written no sooner than 300 ms after
    // it was read.
    way.held.push_back({Clock::now() + std::chrono::milliseconds(delayMs),
                        std::string(buffer, static_cast<size_t>(got))});
    way.heldBytes += static_cast<size_t>(got);
    return true;
}

/// Writes the due chunks of `way` to `to` as far as the socket takes them; false when it broke.
bool writeFrom(Way& way, int to) {
    // The time is taken once, so chunks falling due during the loop wait for the next round.
    const Clock::time_point now = Clock::now();
    while (way.hasDueBytes(now)) {
        Chunk& chunk = way.held.front();
        const ssize_t sent = send(to, chunk.bytes.data() + chunk.written,
                                  chunk.bytes.size() - chunk.written, MSG_NOSIGNAL);
        if (sent < 0) {
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        }
        chunk.written += static_cast<size_t>(sent);
        // A partial send leaves the rest of the chunk at the front, to go on when poll next
        // reports the socket writable.
        if (chunk.written < chunk.bytes.size()) {
            return true;
        }
        // Held bytes are released only when a chunk is fully written, which is what lets wantsRead
        // resume reading.
        way.heldBytes -= chunk.bytes.size();
        way.held.pop_front();
    }
    return true;
}

/// Passes a source's end on to the other side once everything before it was written.
void passEnd(Way& way, int to) {
    if (way.sourceEnded && way.held.empty() && !way.endPassed) {
        // SHUT_WR sends the end to the other side while still letting this side read, so a
        // half-close travels through the relay.
        shutdown(to, SHUT_WR);
        way.endPassed = true;
    }
}

// Yields 0 when neither is wanted; runOnce then takes the socket out of the poll.
short readWriteEvents(bool read, bool write) {
    return static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0));
}

}  // namespace

/// The relay thread's own state: the open connections and one poll round over them.
class FaultProxy::Relay {
public:
    // The listener and wake pipe belong to FaultProxy; the relay only uses them and closes just
    // its connections' sockets.
    Relay(int listener, int wakeRead, int upstreamPort)
        : m_listener(listener), m_wakeRead(wakeRead), m_upstreamPort(upstreamPort) {}
    ~Relay() {
        for (Connection& connection : m_connections) {
            closeConnection(connection);
        }
    }

    void apply(const Settings& settings) {
        // The thread calls this every round with a fresh copy, so the generation alone decides
        // whether anything changed.
        if (settings.generation == m_applied.generation) {
            return;
        }
        m_applied = settings;
        for (Connection& connection : m_connections) {
            // A cut ends everything; an erroring server no longer serves what it served before.
            if (settings.mode == Mode::Cut ||
                (settings.mode == Mode::HttpError && !connection.answeredHere)) {
                connection.broken = true;
            }
        }
        // Broken connections are closed now, with a reset, rather than after the next poll.
        dropFinished();
    }

    /// Waits for and handles one round of socket events.
    void runOnce() {
        const Clock::time_point now = Clock::now();
        const bool holding = m_applied.mode == Mode::BlackHole;
        // Slot 0 is the wake pipe, slot 1 the listener, then two slots per connection in list
        // order; the handle loop below walks the list in the same order, so no connection may be
        // added or removed in between.
        std::vector<pollfd> fds{{m_wakeRead, POLLIN, 0}, {m_listener, POLLIN, 0}};
        for (const Connection& connection : m_connections) {
            if (connection.answeredHere) {
                fds.push_back({connection.client,
                               readWriteEvents(true, connection.toClient.hasDueBytes(now)), 0});
                // A placeholder keeps two slots per connection; poll ignores negative descriptors.
                fds.push_back({-1, 0, 0});
            } else if (holding) {
                // Only a client's hang-up is noticed; the upstream side is not looked at.
                fds.push_back({connection.client, POLLRDHUP, 0});
                fds.push_back({-1, 0, 0});
            } else {
                fds.push_back({connection.client,
                               readWriteEvents(connection.toUpstream.wantsRead(),
                                               connection.toClient.hasDueBytes(now)),
                               0});
                fds.push_back({connection.upstream,
                               readWriteEvents(connection.toClient.wantsRead(),
                                               connection.toUpstream.hasDueBytes(now)),
                               0});
            }
            // poll reports POLLHUP and POLLERR even for events 0, so a socket with nothing wanted
            // this round is removed rather than left to wake poll again and again.
            for (size_t last = fds.size() - 2; last < fds.size(); ++last) {
                if (fds[last].events == 0) {
                    fds[last].fd = -1;
                }
            }
        }
        // While holding, poll waits with no timeout; otherwise until the next held chunk falls
        // due, or without limit when none is held. A failed poll, such as one interrupted by a
        // signal, just ends the round and the thread's loop retries.
        if (poll(fds.data(), fds.size(), holding ? -1 : nextDueInMs(now)) < 0) {
            return;
        }
        // Up to 64 wake bytes are drained at once, so several changes in a row cost one round;
        // other events of this round go unhandled and, poll being level-triggered, are reported
        // again next round.
        if (fds[0].revents) {
            // A mode change or the stop: apply it before another byte moves.
            char drained[64];
            (void)!read(m_wakeRead, drained, sizeof(drained));
            return;
        }
        size_t index = 2;
        for (Connection& connection : m_connections) {
            handle(connection, fds[index].revents, fds[index + 1].revents, holding);
            index += 2;
        }
        dropFinished();
        // Accepting after the handle loop and dropFinished keeps the new connection out of this
        // round's slot layout.
        if (fds[1].revents & POLLIN) {
            acceptOne();
        }
    }

    int openConnections() const { return static_cast<int>(m_connections.size()); }
    int acceptedConnections() const { return m_accepted; }

private:
    // Rounds up, so a chunk due in 0.3 ms gives a 1 ms wait rather than 0, which would make poll
    // return at once and spin; an overdue chunk gives 0, nothing held gives -1, no limit.
    int nextDueInMs(Clock::time_point now) const {
        Clock::time_point next = Clock::time_point::max();
        for (const Connection& connection : m_connections) {
            for (const Way* way : {&connection.toUpstream, &connection.toClient}) {
                if (!way->held.empty()) {
                    next = std::min(next, way->held.front().due);
                }
            }
        }
        if (next == Clock::time_point::max()) {
            return -1;
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
        return static_cast<int>(std::max<long long>(wait, 0));
    }

    void handle(Connection& connection, short fromClient, short fromUpstream, bool holding) {
        if (connection.answeredHere) {
            answer(connection, fromClient);
            return;
        }
        if (holding) {
            // While holding, any event on the client is a hang-up or an error, which ends the
            // connection; its upstream side is closed with it.
            connection.broken = fromClient != 0;
            return;
        }
        // Only the delay mode stamps a future due time; chunks already held keep the due time they
        // were read with.
        const int delayMs = m_applied.mode == Mode::Delay ? m_applied.delayMs : 0;
        bool alive = true;
        // POLLHUP and POLLERR are included so that recv runs and reports the end (0) or the error.
        if (fromClient & (POLLIN | POLLHUP | POLLERR)) {
            alive = readInto(connection.client, connection.toUpstream, delayMs);
        }
        if (alive && (fromUpstream & (POLLIN | POLLHUP | POLLERR))) {
            alive = readInto(connection.upstream, connection.toClient, delayMs);
        }
        // Both ways are written every round, not only on POLLOUT, since a chunk may just have
        // fallen due; the && stops at the first broken socket.
        alive = alive && writeFrom(connection.toUpstream, connection.upstream) &&
                writeFrom(connection.toClient, connection.client);
        connection.broken = !alive;
        // Ends are passed after the writes, so a source's end follows the last of its bytes.
        passEnd(connection.toUpstream, connection.upstream);
        passEnd(connection.toClient, connection.client);
    }

    /// Reads the request head, answers it with the error status, then waits for the client to
    /// hang up (closing with its body unread would reset the reply away).
    void answer(Connection& connection, short events) {
        if (events & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[kReadBytes];
            const ssize_t got = recv(connection.client, buffer, sizeof(buffer), 0);
            // The client hung up, which is what finished() waits for on an answered connection.
            if (got == 0) {
                connection.toUpstream.sourceEnded = true;
                return;
            }
            if (got < 0) {
                connection.broken = errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
                return;
            }
            // Once a reply is queued or sent, further bytes such as a request body are still read
            // but thrown away, so nothing unread is left to turn the close into a reset.
            if (connection.toClient.endPassed || !connection.toClient.held.empty()) {
                return;
            }
            connection.requestHead.append(buffer, static_cast<size_t>(got));
            if (connection.requestHead.find("\r\n\r\n") != std::string::npos ||
                connection.requestHead.size() > kMaxRequestHead) {
                const std::string reply = httpErrorReply(m_applied.status);
                // Due at once; marking the source ended makes passEnd shut the client's writing
                // side after the reply's last byte, while the connection stays open until the
                // client hangs up.
                connection.toClient.held.push_back({Clock::now(), reply});
                connection.toClient.heldBytes += reply.size();
                connection.toClient.sourceEnded = true;
            }
        }
        // Runs on every round with an event, so a reply the socket took only in part goes on once
        // it is writable again.
        connection.broken = !writeFrom(connection.toClient, connection.client);
        passEnd(connection.toClient, connection.client);
    }

    void acceptOne() {
        const int client = accept(m_listener, nullptr, nullptr);
        if (client < 0) {
            return;
        }
        // Counted even when the connection is then reset by a cut or a failed upstream connect.
        ++m_accepted;
        if (m_applied.mode == Mode::Cut) {
            // The client sees its connect succeed and then the connection reset.
            resetAndClose(client);
            return;
        }
        makeNonBlocking(client);
        Connection connection;
        connection.client = client;
        if (m_applied.mode == Mode::HttpError) {
            // No upstream connection is made; the relay reads the request and answers it itself.
            connection.answeredHere = true;
            m_connections.push_back(std::move(connection));
            return;
        }
        // Loopback connects at once or is refused at once, so a blocking connect is fine here.
        connection.upstream = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in target = loopback(m_upstreamPort);
        if (connection.upstream < 0 ||
            connect(connection.upstream, reinterpret_cast<const sockaddr*>(&target),
                    sizeof(target)) != 0) {
            // What the upstream does to a connection, the client sees.
            resetAndClose(client);
            if (connection.upstream >= 0) {
                close(connection.upstream);
            }
            return;
        }
        // Made non-blocking only after connecting, so the connect itself blocks as the comment
        // above relies on.
        makeNonBlocking(connection.upstream);
        m_connections.push_back(std::move(connection));
    }

    void dropFinished() {
        // std::list erase returns the next element and leaves the others in place.
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if (it->finished()) {
                closeConnection(*it);
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
    }

    static void closeConnection(Connection& connection) {
        if (connection.broken) {
            resetAndClose(connection.client);
        } else {
            close(connection.client);
        }
        if (connection.upstream >= 0) {
            close(connection.upstream);
        }
    }

    const int m_listener;
    const int m_wakeRead;
    const int m_upstreamPort;
    // The settings the relay currently acts on; runOnce and handle read the mode and delay here,
    // not from FaultProxy.
    Settings m_applied;
    std::list<Connection> m_connections;
    int m_accepted = 0;
};

// Both pipe ends are non-blocking: a wake does not block its caller when the pipe is full, since
// bytes already wait then, and the drain in runOnce does not block once the pipe is empty. The
// thread starts last, once the listener and port are ready.
FaultProxy::FaultProxy(int upstreamPort) : m_upstreamPort(upstreamPort) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    m_wakeRead = pipeFds[0];
    m_wakeWrite = pipeFds[1];
    makeNonBlocking(m_wakeRead);
    makeNonBlocking(m_wakeWrite);
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof(address);
    if (m_listener < 0 ||
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(m_listener, 64) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(m_listener);
        close(m_wakeRead);
        close(m_wakeWrite);
        throw std::runtime_error("the fault proxy cannot listen");
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

FaultProxy::~FaultProxy() {
    {
        // The flag is set under the mutex and then the thread woken, so a poll blocked without
        // timeout returns and the loop sees the flag at its top.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    wake();
    // Joined before the listener and pipe are closed, since the relay thread polls them; the
    // Relay's destructor, run as run() returns, closes the connections still open.
    m_thread.join();
    close(m_listener);
    close(m_wakeRead);
    close(m_wakeWrite);
}

void FaultProxy::cut() {
    change(Mode::Cut, 0, 0);
}

void FaultProxy::blackHole() {
    change(Mode::BlackHole, 0, 0);
}

void FaultProxy::delay(int milliseconds) {
    change(Mode::Delay, milliseconds, 0);
}

void FaultProxy::answerHttpError(int status) {
    change(Mode::HttpError, 0, status);
}

void FaultProxy::restore() {
    change(Mode::Pass, 0, 0);
}

int FaultProxy::openConnections() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_openConnections;
}

int FaultProxy::acceptedConnections() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_acceptedConnections;
}

// The generation is bumped even when the values repeat, so setting the same mode twice still
// reaches Relay::apply.
void FaultProxy::change(Mode mode, int delayMs, int status) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_settings.mode = mode;
        m_settings.delayMs = delayMs;
        m_settings.status = status;
        ++m_settings.generation;
    }
    wake();
}

// A copy taken under the lock, so the relay thread never reads Settings while a setter writes
// them.
FaultProxy::Settings FaultProxy::settings() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settings;
}

// The write's result is ignored: when the pipe is full, unread wake bytes already make the thread
// wake.
void FaultProxy::wake() {
    const char byte = 1;
    (void)!write(m_wakeWrite, &byte, 1);
}

// Each round checks for the stop, applies the newest settings, publishes the counts and then
// blocks in runOnce. The counts are those from before the round; a connection dropped in a round
// shows in openConnections() when the next round starts, which follows at once.
void FaultProxy::run() {
    Relay relay(m_listener, m_wakeRead, m_upstreamPort);
    while (true) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping) {
                return;
            }
        }
        relay.apply(settings());
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Copied under the mutex so openConnections() and acceptedConnections() can read them
            // from other threads without touching the relay.
            m_openConnections = relay.openConnections();
            m_acceptedConnections = relay.acceptedConnections();
        }
        relay.runOnce();
    }
}

}  // namespace vantrel::testsupport
