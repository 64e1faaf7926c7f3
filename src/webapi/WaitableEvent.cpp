#include "webapi/WaitableEvent.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>

namespace ToolsInterface {

WaitableEvent::WaitableEvent() {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        return;  // IsValid() reports it; the transport refuses to run without its wake event
    }
    m_readEnd = fds[0];
    m_writeEnd = fds[1];
}

WaitableEvent::~WaitableEvent() {
    if (IsValid()) {
        close(m_readEnd);
        close(m_writeEnd);
    }
}

bool WaitableEvent::IsSelectable() const {
    return IsValid() && m_readEnd < FD_SETSIZE;
}

void WaitableEvent::Signal() {
    if (!IsValid()) {
        return;
    }
    const char byte = 1;
    // A full pipe already holds a pending signal, so a failed write loses nothing.
    while (write(m_writeEnd, &byte, 1) < 0 && errno == EINTR) {
    }
}

bool WaitableEvent::Wait(long timeoutMs) {
    pollfd entry{m_readEnd, POLLIN, 0};
    int ready = 0;
    do {
        ready = poll(&entry, 1, static_cast<int>(timeoutMs));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) {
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
    while (read(m_readEnd, buffer, sizeof buffer) > 0) {
    }
}

}  // namespace ToolsInterface
