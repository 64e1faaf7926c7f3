#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace avengine {

/// An eventfd that one thread polls and others signal to wake it. Owns the descriptor.
class WakeEvent {
public:
    WakeEvent() : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        if (m_fd < 0) {
            throw std::runtime_error("eventfd failed");
        }
    }
    ~WakeEvent() { close(m_fd); }
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    int fd() const { return m_fd; }
    /// Any thread.
    void signal() const {
        const uint64_t one = 1;
        (void)!write(m_fd, &one, sizeof one);
    }
    /// The polling thread, after it woke.
    void drain() const {
        uint64_t count = 0;
        (void)!read(m_fd, &count, sizeof count);
    }

private:
    const int m_fd;
};

}  // namespace avengine
