#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

/// Counts the push-stop and record-stop requests that still wait for the IM library's answer.
/// The service ends a broadcast's channel and recordings only for the session that asks, so the
/// teardown lets those answers arrive before it logs out of IM.
///
/// Threads: `begin` on the GUI thread when a request is sent, `finish` on the library's thread
/// when it is answered (exactly once per request), `waitUntilIdle` on the GUI thread.
class MediaRequestTracker {
public:
    void begin();
    void finish();
    /// Blocks until nothing is outstanding or `timeout` has passed; true when nothing is.
    bool waitUntilIdle(std::chrono::milliseconds timeout);

private:
    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_outstanding = 0;
};
