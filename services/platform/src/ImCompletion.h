#pragma once

#include <imcore/IMCallBack.h>

#include <condition_variable>
#include <mutex>
#include <string>

namespace platform {

/// The one answer of an IM library request, for a thread that waits for it.
///
/// Threading: the library answers on its own thread; wait() on any other thread. The library
/// answers every request exactly once, within its request timeout at the latest, so wait() ends
/// and the object may be destroyed once it has returned.
class ImCompletion : public imcore::IMCallBack {
public:
    void OnSuccess() override { finish(0, {}); }
    void OnError(int code, const std::string& desc) override { finish(code, desc); }

    /// Blocks until answered; returns 0 or the library's error code.
    int wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_done; });
        return m_code;
    }

    /// The description of a failure; valid after wait().
    std::string desc() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_desc;
    }

private:
    void finish(int code, const std::string& desc) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_code = code;
        m_desc = desc;
        m_done = true;
        // Notified under the lock: the waiter may destroy this object as soon as it wakes.
        m_changed.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    int m_code = 0;
    std::string m_desc;
};

}  // namespace platform
