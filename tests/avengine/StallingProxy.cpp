/*
 * Relays TCP connections from a loopback listener to a loopback target port on one poll-driven
 * thread, using small socket buffers so that a stall backs up senders quickly. pause() and
 * resume() only flip a flag and write a byte to a self-pipe. The wake makes the thread rebuild its
 * poll set, which while paused holds the pipe alone, so no connection is accepted and no byte
 * moves. When either side of a pair closes or fails, the whole pair ends.
 */
#include "StallingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace avtest {

namespace {

constexpr int kBufferBytes = 4096;

// Return values are ignored: a socket that keeps its default buffers still relays, it only stalls
// later.
void shrinkBuffers(int fd) {
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kBufferBytes, sizeof(kBufferBytes));
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kBufferBytes, sizeof(kBufferBytes));
}

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

/// One relayed connection: the client's socket and the one to the server.
struct Pair {
    int client = -1;
    int server = -1;
};

/// Moves what is readable on `from` to `to`; false when either side is done.
bool relay(int from, int to) {
    // Reads once, at most 4096 bytes, then writes them all with blocking writes, so one busy pair
    // holds up the others until its receiver takes the bytes. A read of 0 (the peer closed) or an
    // error ends the pair.
    char buffer[kBufferBytes];
    const ssize_t got = read(from, buffer, sizeof(buffer));
    if (got <= 0) {
        return false;
    }
    ssize_t sent = 0;
    while (sent < got) {
        const ssize_t written = write(to, buffer + sent, static_cast<size_t>(got - sent));
        if (written <= 0) {
            return false;
        }
        sent += written;
    }
    return true;
}

}  // namespace

StallingProxy::StallingProxy(int targetPort) : m_targetPort(targetPort) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    m_wakeRead = pipeFds[0];
    m_wakeWrite = pipeFds[1];
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    // Set before listening, so that accepted sockets have them from the start.
    shrinkBuffers(m_listener);
    // Port 0 lets the kernel pick a free port, which getsockname then reports.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof(address);
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(m_listener, 8) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("the proxy cannot listen");
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

StallingProxy::~StallingProxy() {
    // The flag is set before the wake, so the thread sees it when poll returns and leaves the
    // loop. The descriptors are closed only after join, when nothing polls them any more.
    m_stopping = true;
    wake();
    m_thread.join();
    close(m_listener);
    close(m_wakeRead);
    close(m_wakeWrite);
}

void StallingProxy::pause() {
    m_paused = true;
    wake();
}

void StallingProxy::resume() {
    m_paused = false;
    wake();
}

void StallingProxy::wake() {
    const char byte = 1;
    (void)!write(m_wakeWrite, &byte, 1);
}

void StallingProxy::run() {
    std::vector<Pair> pairs;
    while (!m_stopping) {
        // Read once per round, so the poll set and the handling below agree even if pause() is
        // called in between.
        const bool paused = m_paused;
        std::vector<pollfd> fds{{m_wakeRead, POLLIN, 0}};
        if (!paused) {
            fds.push_back({m_listener, POLLIN, 0});
            for (const Pair& pair : pairs) {
                fds.push_back({pair.client, POLLIN, 0});
                fds.push_back({pair.server, POLLIN, 0});
            }
        }
        // A poll error, such as an interrupt, just rebuilds the set and tries again.
        if (poll(fds.data(), fds.size(), -1) < 0) {
            continue;
        }
        // A wake only drains the pipe and restarts the loop to pick up a changed pause or stop
        // flag. Up to 64 bytes are read, so several wakes collapse into one round, and other ready
        // descriptors stay ready for the next round.
        if (fds[0].revents) {
            char drained[64];
            (void)!read(m_wakeRead, drained, sizeof(drained));
            continue;
        }
        std::vector<Pair> open;
        // fds[1] is the listener. A new pair goes straight into open, because its sockets were not
        // in this round's poll set. The connect to the target blocks, and if the accept or the
        // connect fails, both sockets are closed.
        if (fds[1].revents & POLLIN) {
            Pair pair;
            pair.client = accept(m_listener, nullptr, nullptr);
            pair.server = socket(AF_INET, SOCK_STREAM, 0);
            shrinkBuffers(pair.server);
            const sockaddr_in target = loopback(m_targetPort);
            if (pair.client >= 0 && connect(pair.server, reinterpret_cast<const sockaddr*>(&target),
                                            sizeof(target)) == 0) {
                open.push_back(pair);
            } else {
                close(pair.client);
                close(pair.server);
            }
        }
        // Pair i was polled at fds[2+2i] (client) and fds[3+2i] (server). Any event, including a
        // hang-up or error, leads to a read, and a failed read ends the pair.
        for (size_t i = 0; i < pairs.size(); ++i) {
            const short fromClient = fds[2 + 2 * i].revents;
            const short fromServer = fds[3 + 2 * i].revents;
            bool alive = true;
            if (fromClient) {
                alive = relay(pairs[i].client, pairs[i].server);
            }
            if (alive && fromServer) {
                alive = relay(pairs[i].server, pairs[i].client);
            }
            if (alive) {
                open.push_back(pairs[i]);
            } else {
                close(pairs[i].client);
                close(pairs[i].server);
            }
        }
        // The pairs still alive, plus any new one, form the next round's set.
        pairs = std::move(open);
    }
    for (const Pair& pair : pairs) {
        close(pair.client);
        close(pair.server);
    }
}

}  // namespace avtest
