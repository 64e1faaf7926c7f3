/*
 * Counts outstanding requests under one mutex. finish wakes every waiter, and waitUntilIdle
 * re-checks the count under the lock.
 */
#include "session/MediaRequestTracker.h"

void MediaRequestTracker::begin() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_outstanding;
}

void MediaRequestTracker::finish() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The floor at zero keeps a finish without a begin from making the count negative.
        if (m_outstanding > 0) {
            --m_outstanding;
        }
    }
    m_idle.notify_all();
}

bool MediaRequestTracker::waitUntilIdle(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_idle.wait_for(lock, timeout, [this] { return m_outstanding == 0; });
}
