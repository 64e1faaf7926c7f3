#pragma once

#include "PlatformListener.h"
#include "PlatformModel.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

/// What a change of the state announces to the listeners once the lock is released.
struct StateNotice {
    enum class Kind { UserSignIssued, ChatStored, EventStored, GroupRegistered };
    Kind kind;
    User user;        ///< UserSignIssued
    StoredPost post;  ///< ChatStored, EventStored
    std::string groupId;
    std::vector<std::string> members;  ///< GroupRegistered: the assistants of its rooms
};

/// The platform's state behind one mutex. Routes read it with read() and change it with modify();
/// a change is written to the data file when persistence is on, then announced to the listeners.
///
/// Threading: every member function may be called from any thread. The callables run under the
/// lock and must not call back into this object.
class PlatformState {
public:
    /// `persistPath` empty: changes stay in memory.
    PlatformState(PlatformData initial, std::string persistPath);

    /// Listeners are kept for the state's lifetime; add them before the server starts.
    void addListener(std::shared_ptr<PlatformListener> listener);

    template <class F>
    auto read(F&& f) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return f(static_cast<const PlatformData&>(m_data));
    }

    /// Runs f(data, notices) under the lock. f returns its result and whether it changed anything
    /// worth saving, as std::pair<Result, bool>; modify returns the result.
    template <class F>
    auto modify(F&& f) {
        std::vector<StateNotice> notices;
        std::unique_lock<std::mutex> lock(m_mutex);
        auto [result, changed] = f(m_data, notices);
        if (changed) {
            persistLocked();
        }
        lock.unlock();
        announce(notices);
        return result;
    }

    /// Writes the data file now (no-op without persistence). Returns false when writing failed.
    bool save();

private:
    void persistLocked();
    void announce(const std::vector<StateNotice>& notices);

    mutable std::mutex m_mutex;
    PlatformData m_data;
    std::string m_persistPath;
    std::vector<std::shared_ptr<PlatformListener>> m_listeners;
};

}  // namespace platform
