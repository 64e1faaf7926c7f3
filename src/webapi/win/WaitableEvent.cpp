#include "webapi/WaitableEvent.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

namespace ToolsInterface {
namespace {

bool setNonBlocking(SOCKET socketHandle) {
    u_long on = 1;
    return ioctlsocket(socketHandle, FIONBIO, &on) == 0;
}

bool sameAddress(const sockaddr_in& first, const sockaddr_in& second) {
    return first.sin_family == second.sin_family && first.sin_port == second.sin_port &&
           first.sin_addr.s_addr == second.sin_addr.s_addr;
}

// Connects a pair of TCP sockets over the loopback interface: `reading` is the accepted end,
// `writing` the connecting one. Another local program that connects to the short-lived
// listener first is told apart by its address and refused.
bool connectLoopbackPair(SOCKET& reading, SOCKET& writing) {
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    writing = INVALID_SOCKET;
    reading = INVALID_SOCKET;
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        listen(listener, 1) == 0 &&
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        writing = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    }
    sockaddr_in writingAddress{};
    int writingLength = sizeof(writingAddress);
    if (writing != INVALID_SOCKET &&
        connect(writing, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(writing, reinterpret_cast<sockaddr*>(&writingAddress), &writingLength) == 0) {
        sockaddr_in peer{};
        int peerLength = sizeof(peer);
        reading = accept(listener, reinterpret_cast<sockaddr*>(&peer), &peerLength);
        if (reading != INVALID_SOCKET && !sameAddress(peer, writingAddress)) {
            closesocket(reading);
            reading = INVALID_SOCKET;
        }
    }
    closesocket(listener);
    // A signal is one byte that must reach the reading end at once, not wait for more.
    const BOOL noDelay = TRUE;
    if (reading == INVALID_SOCKET || !setNonBlocking(reading) || !setNonBlocking(writing) ||
        setsockopt(writing, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
                   sizeof(noDelay)) != 0) {
        if (reading != INVALID_SOCKET) {
            closesocket(reading);
        }
        if (writing != INVALID_SOCKET) {
            closesocket(writing);
        }
        return false;
    }
    return true;
}

}  // namespace

WaitableEvent::WaitableEvent() {
    // Winsock counts its users: each event holds one reference for its lifetime.
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        return;
    }
    SOCKET reading = INVALID_SOCKET;
    SOCKET writing = INVALID_SOCKET;
    if (!connectLoopbackPair(reading, writing)) {
        WSACleanup();
        return;  // IsValid() reports it; the transport refuses to run without its wake event
    }
    m_readEnd = reading;
    m_writeEnd = writing;
}

WaitableEvent::~WaitableEvent() {
    if (IsValid()) {
        closesocket(m_readEnd);
        closesocket(m_writeEnd);
        WSACleanup();
    }
}

// An fd_set on Windows is a list of up to FD_SETSIZE sockets, not a bit map indexed by value.
bool WaitableEvent::IsSelectable() const {
    return IsValid();
}

void WaitableEvent::Signal() {
    if (!IsValid()) {
        return;
    }
    const char byte = 1;
    // A full socket buffer already holds a pending signal, so a failed send loses nothing.
    send(m_writeEnd, &byte, 1, 0);
}

bool WaitableEvent::Wait(long timeoutMs) {
    if (!IsValid()) {
        return false;
    }
    fd_set readSet;
    FD_ZERO(&readSet);
    FD_SET(m_readEnd, &readSet);
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    // The count is ignored on Windows; a negative timeout waits without limit, as poll() does.
    if (select(0, &readSet, nullptr, nullptr, timeoutMs < 0 ? nullptr : &timeout) <= 0) {
        return false;
    }
    Reset();
    return true;
}

void WaitableEvent::Reset() {
    if (!IsValid()) {
        return;
    }
    char buffer[64];
    while (recv(m_readEnd, buffer, sizeof buffer, 0) > 0) {
    }
}

}  // namespace ToolsInterface
