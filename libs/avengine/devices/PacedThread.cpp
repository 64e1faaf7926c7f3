#include "PacedThread.h"

#include "CrashReport.h"

namespace avengine::devices {

PacedThread::PacedThread(std::string name, int fps, std::function<bool()> tick)
    : m_name(std::move(name)),
      m_period(std::chrono::nanoseconds(1000000000LL / (fps > 0 ? fps : 1))),
      m_tick(std::move(tick)),
      m_thread([this] { run(); }) {}

PacedThread::~PacedThread() {
    stop();
}

void PacedThread::stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void PacedThread::run() {
    runGuarded(m_name.c_str(), [this] {
        // Deadlines advance by whole periods from the start, so a slow tick does not make
        // the rate drift; when a tick overran by more than a period the schedule restarts.
        auto next = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stopping) {
            lock.unlock();
            const bool keepGoing = m_tick();
            lock.lock();
            if (!keepGoing) {
                return;
            }
            next += m_period;
            const auto now = std::chrono::steady_clock::now();
            if (next < now - m_period) {
                next = now;
            }
            m_wake.wait_until(lock, next, [this] { return m_stopping; });
        }
    });
}

}  // namespace avengine::devices
