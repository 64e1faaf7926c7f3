#include "DeferredTasks.h"

#include <algorithm>

namespace platform {

DeferredTasks::DeferredTasks() : m_thread([this] { run(); }) {}

DeferredTasks::~DeferredTasks() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void DeferredTasks::post(std::chrono::milliseconds delay, Job job) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back({std::chrono::steady_clock::now() + delay, std::move(job)});
    }
    m_changed.notify_all();
}

void DeferredTasks::run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        if (m_entries.empty()) {
            m_changed.wait(lock);
            continue;
        }
        auto next = std::min_element(m_entries.begin(), m_entries.end(),
                                     [](const Entry& a, const Entry& b) { return a.due < b.due; });
        if (next->due > std::chrono::steady_clock::now()) {
            // A copy: the wait reads the time again after waking, and a post() meanwhile may
            // have moved the entries.
            const std::chrono::steady_clock::time_point due = next->due;
            m_changed.wait_until(lock, due);
            continue;
        }
        Job job = std::move(next->job);
        m_entries.erase(next);
        // Jobs talk to the media server; posting must not wait for them.
        lock.unlock();
        job();
        lock.lock();
    }
}

}  // namespace platform
