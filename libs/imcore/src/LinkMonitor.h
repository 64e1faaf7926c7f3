#pragma once

#include <functional>

#include "Engine.h"

namespace imcore {

/// Notices a connection that stays open but carries nothing any more (a "black hole"): every
/// `intervalMs` it asks the server for an answer through `ping`, and when that answer has not
/// come within `timeoutMs` it calls `onDead` once and stops.
///
/// Loop thread only. `ping` sends the request and arranges for the function it is given to be
/// called when any answer (even an error) arrives; answers that come after `stop` are ignored.
class LinkMonitor {
public:
    using Answered = std::function<void()>;
    using Ping = std::function<void(Answered answered)>;

    LinkMonitor(int intervalMs, int timeoutMs);
    ~LinkMonitor();
    LinkMonitor(const LinkMonitor&) = delete;
    LinkMonitor& operator=(const LinkMonitor&) = delete;

    void start(Ping ping, std::function<void()> onDead);
    void stop();

private:
    void scheduleProbe();
    void probe();

    int m_intervalMs;
    int m_timeoutMs;
    Ping m_ping;
    std::function<void()> m_onDead;
    Engine::TimerId m_timer = 0;
    /// Changes at every start and stop, so that answers to earlier probes are recognised.
    unsigned m_generation = 0;
};

}  // namespace imcore
