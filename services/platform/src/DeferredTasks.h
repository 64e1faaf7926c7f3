#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

/// Runs small jobs a little later, one after the other, on a thread of its own: things that must
/// wait until the media server has acted on the hook being answered right now.
///
/// Threading: post() from any thread. The destructor stops the thread (signal, join); jobs not
/// yet due are dropped. Jobs must not call post() with zero delay in a loop.
class DeferredTasks {
public:
    using Job = std::function<void()>;

    DeferredTasks();
    ~DeferredTasks();
    DeferredTasks(const DeferredTasks&) = delete;
    DeferredTasks& operator=(const DeferredTasks&) = delete;

    /// Runs `job` once `delay` has passed.
    void post(std::chrono::milliseconds delay, Job job);

private:
    struct Entry {
        std::chrono::steady_clock::time_point due;
        Job job;
    };

    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Entry> m_entries;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace platform
