// The fault proxy itself, in front of a small echo server: what each mode does to the
// connections open when it starts and to new ones, and that restore() brings the link back.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FaultProxy.h"

using vantrel::testsupport::FaultProxy;

namespace {

using Clock = std::chrono::steady_clock;

// How long "nothing arrives" is watched for; absence cannot be observed any other way.
constexpr int kQuietMs = 400;
// How long an expected reply or close is waited for before a check fails; eventually() polls for
// the same span.
constexpr int kPatienceMs = 5000;
// The hold the delay mode applies to each way of a connection, so an echoed line comes back at
// least twice this, 600 ms, after it was sent.
constexpr int kDelayMs = 300;

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

/// Sends back whatever each connection sends, on one thread, until destroyed.
class EchoServer {
public:
    // Binds to a kernel-chosen loopback port and reads it back with getsockname before starting
    // the thread, so port() is valid as soon as construction returns. The pipe exists only to wake
    // the thread's poll.
    EchoServer() {
        int wake[2];
        if (pipe(wake) != 0) {
            throw std::runtime_error("pipe failed");
        }
        m_wakeRead = wake[0];
        m_wakeWrite = wake[1];
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof(address);
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(m_listener, 16) != 0 ||
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("the echo server cannot listen");
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    // The byte on the pipe makes run() leave its poll and its loop; joining before the descriptors
    // are closed keeps the thread from polling a closed one.
    ~EchoServer() {
        (void)!write(m_wakeWrite, "x", 1);
        m_thread.join();
        close(m_listener);
        close(m_wakeRead);
        close(m_wakeWrite);
    }
    int port() const { return m_port; }

private:
    // Poll slots are the wake pipe, the listener, then one per client, so client i sits at index i
    // + 2. A client with no event counts as one byte read and is kept; one whose read ends or
    // fails, or whose echo is taken only in part, is closed and dropped.
    void run() {
        std::vector<int> clients;
        while (true) {
            std::vector<pollfd> fds{{m_wakeRead, POLLIN, 0}, {m_listener, POLLIN, 0}};
            for (int client : clients) {
                fds.push_back({client, POLLIN, 0});
            }
            poll(fds.data(), fds.size(), -1);
            // A wake ends the loop even when clients still have data waiting; that data is never
            // echoed.
            if (fds[0].revents) {
                break;
            }
            std::vector<int> open;
            for (size_t i = 0; i < clients.size(); ++i) {
                char buffer[4096];
                const ssize_t got =
                    fds[i + 2].revents ? recv(clients[i], buffer, sizeof(buffer), 0) : 1;
                if (got > 0 &&
                    (!fds[i + 2].revents ||
                     send(clients[i], buffer, static_cast<size_t>(got), MSG_NOSIGNAL) == got)) {
                    open.push_back(clients[i]);
                } else {
                    close(clients[i]);
                }
            }
            // A new client joins the list after this round's clients are handled, so it is polled
            // from the next round on.
            if (fds[1].revents & POLLIN) {
                open.push_back(accept(m_listener, nullptr, nullptr));
            }
            clients = std::move(open);
        }
        for (int client : clients) {
            close(client);
        }
    }

    int m_listener = -1;
    int m_port = 0;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::thread m_thread;
};

/// A test's end of one connection through the proxy.
class Link {
public:
    // The socket is blocking, so connect waits for the listener; a refused or failed connect
    // leaves connected() false rather than throwing.
    explicit Link(int port) : m_fd(socket(AF_INET, SOCK_STREAM, 0)) {
        const sockaddr_in address = loopback(port);
        m_connected =
            connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~Link() { close(m_fd); }

    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE; how
    // much was sent is not checked.
    void send(const std::string& text) { ::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL); }

    /// What arrives within `ms` milliseconds until `expected` bytes are in; sets closed() when
    /// the other end closed or reset the connection.
    std::string receive(size_t expected, int ms) {
        std::string got;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
        // Stops at the first of: enough bytes, the peer closing, or the deadline. For example,
        // receive(13, 5000) returns as soon as 13 bytes are in, even when they came in several
        // reads.
        while (got.size() < expected && !m_closed) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            pollfd fd{m_fd, POLLIN, 0};
            if (left <= 0 || poll(&fd, 1, static_cast<int>(left)) <= 0) {
                break;
            }
            char buffer[4096];
            const ssize_t read = recv(m_fd, buffer, sizeof(buffer), 0);
            if (read <= 0) {
                m_closed = true;
            } else {
                got.append(buffer, static_cast<size_t>(read));
            }
        }
        return got;
    }

    bool connected() const { return m_connected; }
    bool closed() const { return m_closed; }

private:
    int m_fd;
    bool m_connected = false;
    bool m_closed = false;
};

/// What a connection sees while a mode holds.
enum class Outcome {
    Echoed,      ///< the line comes back at once
    EchoedLate,  ///< the line comes back, held both ways
    Closed,      ///< the connection is closed or reset
    Silent,      ///< nothing comes back, the connection stays open
    HttpError,   ///< the relay answers a request with the status and closes
};

// openConnection is what a connection made before the mode was applied sees, newConnection what
// one made while the mode holds sees.
struct ModeRow {
    const char* name;
    std::function<void(FaultProxy&)> apply;
    Outcome openConnection;
    Outcome newConnection;
};

// GoogleTest calls this to print a parameter, so failure messages name the mode instead of dumping
// the struct's bytes.
void PrintTo(const ModeRow& row, std::ostream* out) {
    *out << row.name;
}

/// Sends a line on `link` and checks that `outcome` is what happens.
void expectOutcome(Link& link, Outcome outcome, const std::string& line) {
    const Clock::time_point sent = Clock::now();
    // The error mode answers HTTP instead of echoing, so a whole request is sent. Asking for 1 <<
    // 16 bytes makes receive wait for the close, and rfind at position 0 checks that the reply
    // starts with the 503 status line the instantiation asks for.
    if (outcome == Outcome::HttpError) {
        link.send(
            "POST /live/updateRoomLiving HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\na=1");
        const std::string reply = link.receive(1 << 16, kPatienceMs);
        EXPECT_EQ(reply.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << reply;
        EXPECT_TRUE(link.closed());
        return;
    }
    link.send(line);
    // Silence can only be observed by waiting, so the Silent case waits just kQuietMs; the others
    // return as soon as the whole line is back.
    const int patience = outcome == Outcome::Silent ? kQuietMs : kPatienceMs;
    const std::string echoed = link.receive(line.size(), patience);
    switch (outcome) {
        case Outcome::Echoed:
            EXPECT_EQ(echoed, line);
            break;
        case Outcome::EchoedLate:
            EXPECT_EQ(echoed, line);
            EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(2 * kDelayMs))
                << "held each way";
            break;
        case Outcome::Closed:
            EXPECT_TRUE(echoed.empty());
            // A cut may show either as a reset after the connect succeeded or as a connect that
            // failed.
            EXPECT_TRUE(link.closed() || !link.connected());
            break;
        case Outcome::Silent:
            EXPECT_TRUE(echoed.empty()) << echoed;
            EXPECT_FALSE(link.closed());
            break;
        case Outcome::HttpError:
            break;
    }
}

class FaultProxyModes : public ::testing::TestWithParam<ModeRow> {
protected:
    // Declared before m_proxy so its port exists when the proxy is built; members are destroyed in
    // reverse order, so the proxy stops first.
    EchoServer m_server;
    FaultProxy m_proxy{m_server.port()};
};

TEST_P(FaultProxyModes, ActsOnOpenAndNewConnectionsUntilRestored) {
    const ModeRow& row = GetParam();
    Link open(m_proxy.port());
    expectOutcome(open, Outcome::Echoed, "before\n");

    row.apply(m_proxy);
    expectOutcome(open, row.openConnection, "during, open\n");
    Link fresh(m_proxy.port());
    expectOutcome(fresh, row.newConnection, "during, new\n");

    m_proxy.restore();
    // Only the black hole holds bytes instead of dropping or answering them; 13 and 12 are the
    // lengths of the two lines sent during it.
    if (row.openConnection == Outcome::Silent) {
        // Held, not lost: what waited comes through once the link is back, in order.
        EXPECT_EQ(open.receive(13, kPatienceMs), "during, open\n");
        EXPECT_EQ(fresh.receive(12, kPatienceMs), "during, new\n");
        expectOutcome(open, Outcome::Echoed, "after\n");
    }
    Link later(m_proxy.port());
    expectOutcome(later, Outcome::Echoed, "after, new\n");
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FaultProxyModes,
    ::testing::Values(
        ModeRow{"pass", [](FaultProxy&) {}, Outcome::Echoed, Outcome::Echoed},
        ModeRow{"cut", [](FaultProxy& proxy) { proxy.cut(); }, Outcome::Closed, Outcome::Closed},
        ModeRow{"blackHole", [](FaultProxy& proxy) { proxy.blackHole(); }, Outcome::Silent,
                Outcome::Silent},
        ModeRow{"delay", [](FaultProxy& proxy) { proxy.delay(kDelayMs); }, Outcome::EchoedLate,
                Outcome::EchoedLate},
        ModeRow{"answerHttpError", [](FaultProxy& proxy) { proxy.answerHttpError(503); },
                Outcome::Closed, Outcome::HttpError}),
    [](const ::testing::TestParamInfo<ModeRow>& info) { return std::string(info.param.name); });

// Polls every 10 ms for at most kPatienceMs; the proxy's counts are updated by its relay thread,
// so they are waited for rather than read once.
bool eventually(const std::function<bool()>& done) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(FaultProxy, AClientHangingUpInABlackHoleIsClosedUpstreamToo) {
    EchoServer server;
    FaultProxy proxy(server.port());
    auto link = std::make_unique<Link>(proxy.port());
    expectOutcome(*link, Outcome::Echoed, "hello\n");
    proxy.blackHole();
    // Destroying the Link closes its socket; while holding, the relay watches client sockets only
    // for a hang-up, so that event alone must still drop the connection.
    link.reset();
    EXPECT_TRUE(eventually([&] { return proxy.openConnections() == 0; }));
}

TEST(FaultProxy, AnUpstreamThatIsDownRefusesThroughTheProxy) {
    int upstreamPort = 0;
    {
        // The server is destroyed at the end of this block, so its port has no listener left and
        // the proxy's upstream connect is refused.
        EchoServer gone;
        upstreamPort = gone.port();
    }
    FaultProxy proxy(upstreamPort);
    Link link(proxy.port());
    expectOutcome(link, Outcome::Closed, "anyone?\n");
    EXPECT_TRUE(eventually([&] { return proxy.openConnections() == 0; }));
}

TEST(FaultProxy, ALargeTransferArrivesWholeThroughADelay) {
    EchoServer server;
    FaultProxy proxy(server.port());
    proxy.delay(50);
    Link link(proxy.port());
    std::string payload;
    // About 200000 bytes of counted numbers, far more than one 16384-byte relay read, so the
    // payload crosses the proxy as many delayed chunks.
    for (int i = 0; payload.size() < 200000; ++i) {
        payload += std::to_string(i) + ",";
    }
    // Sending on another thread lets the test read the echo meanwhile; the socket is blocking, so
    // sending everything first would stall once the buffers both ways are full.
    std::thread sender([&] { link.send(payload); });
    // Four times the usual patience, 20 s, leaves room for the many held chunks.
    EXPECT_EQ(link.receive(payload.size(), 4 * kPatienceMs), payload);
    sender.join();
}

}  // namespace
