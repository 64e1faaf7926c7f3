#pragma once

#include <atomic>
#include <thread>

#include "Backend.h"

struct pa_context;
struct pa_mainloop;

namespace avengine::devices {

/// Follows the sound server's plug events on a thread of its own: a subscription to sources,
/// sinks and the server (whose change covers a new default device). A source or sink that
/// appears or goes, a change of the server and the server itself going away or coming back
/// call notify; changes of a device's volume or state do not. Without a server it tries to
/// connect again every second (no autospawn).
///
/// The thread runs its own main loop; the destructor sets the stop flag, wakes the loop
/// (pa_mainloop_wakeup is thread-safe), joins and then frees the loop.
class PulseWatch final : public Watch {
public:
    explicit PulseWatch(ChangeNotifier notify);
    ~PulseWatch() override;

    PulseWatch(const PulseWatch&) = delete;
    PulseWatch& operator=(const PulseWatch&) = delete;

private:
    void run();
    /// Serves one connection until it fails or the watch stops; true if it became ready.
    /// announceReady: notify once it is ready (a server that was not there before).
    bool serve(pa_context* context, bool announceReady);
    /// Waits up to the retry interval, or less when woken by the stop.
    void pause();

    const ChangeNotifier m_notify;
    pa_mainloop* const m_loop;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

}  // namespace avengine::devices
