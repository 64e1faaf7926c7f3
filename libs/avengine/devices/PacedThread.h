#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace avengine::devices {

/// A thread that calls a function at a fixed rate until stopped. Between calls it sleeps on a
/// condition variable, so stop() wakes it at once; stop() then joins it.
class PacedThread {
public:
    /// tick returns false to end the thread early (device lost).
    PacedThread(std::string name, int fps, std::function<bool()> tick);
    ~PacedThread();

    PacedThread(const PacedThread&) = delete;
    PacedThread& operator=(const PacedThread&) = delete;

    /// Signals the thread and joins it; idempotent. Must not be called from tick.
    void stop();

private:
    void run();

    std::string m_name;
    std::chrono::nanoseconds m_period;
    std::function<bool()> m_tick;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace avengine::devices
