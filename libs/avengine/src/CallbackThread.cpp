/*
 * Runs posted tasks on one worker thread that waits on a condition variable over a mutex-guarded
 * deque. The destructor sets m_stopping, wakes the thread and joins it.
 */
#include "CallbackThread.h"

#include "CrashReport.h"

namespace avengine {

CallbackThread::CallbackThread() : m_thread([this] { run(); }) {}

CallbackThread::~CallbackThread() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CallbackThread::post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

bool CallbackThread::isCurrent() const {
    return std::this_thread::get_id() == m_thread.get_id();
}

void CallbackThread::run() {
    runGuarded("avengine-callbacks", [this] {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            // Only an empty queue ends the loop, so tasks queued before stopping still run.
            if (m_tasks.empty()) {
                return;
            }
            auto task = std::move(m_tasks.front());
            m_tasks.pop_front();
            // Unlocked while the task runs, so the task can post further tasks without deadlock.
            lock.unlock();
            task();
            lock.lock();
        }
    });
}

}  // namespace avengine
