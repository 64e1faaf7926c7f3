#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace avengine {

/// The context's callback thread: runs posted tasks one at a time in posting order. Every
/// completion and device operation of a context runs here, which is what makes each of them
/// happen exactly once and never concurrently with another.
class CallbackThread {
public:
    CallbackThread();
    /// Runs the tasks still queued, then joins.
    ~CallbackThread();

    CallbackThread(const CallbackThread&) = delete;
    CallbackThread& operator=(const CallbackThread&) = delete;

    /// Queues a task; callable from any thread, including tasks themselves.
    void post(std::function<void()> task);
    /// True when called on this thread.
    bool isCurrent() const;

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace avengine
