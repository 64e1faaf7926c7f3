/*
 * Runs the probe cycle on engine timers. scheduleProbe waits intervalMs, then probe arms a
 * timeoutMs timer and pings. An answer cancels that timer and schedules the next cycle; if the
 * timer fires first, the link is reported dead. m_timer holds whichever timer is pending.
 */
#include "LinkMonitor.h"

namespace imcore {

LinkMonitor::LinkMonitor(int intervalMs, int timeoutMs)
    : m_intervalMs(intervalMs), m_timeoutMs(timeoutMs) {}

LinkMonitor::~LinkMonitor() {
    stop();
}

void LinkMonitor::start(Ping ping, std::function<void()> onDead) {
    // Restarting first cancels any pending timer and invalidates answers to earlier pings.
    stop();
    m_ping = std::move(ping);
    m_onDead = std::move(onDead);
    scheduleProbe();
}

void LinkMonitor::stop() {
    ++m_generation;
    if (m_timer != 0) {
        Engine::instance().cancelTimer(m_timer);
        m_timer = 0;
    }
    m_ping = nullptr;
    m_onDead = nullptr;
}

void LinkMonitor::scheduleProbe() {
    m_timer = Engine::instance().addTimer(m_intervalMs, [this] { probe(); });
}

void LinkMonitor::probe() {
    const unsigned generation = m_generation;
    m_timer = Engine::instance().addTimer(m_timeoutMs, [this] {
        m_timer = 0;
        // onDead is taken out before stop(), which clears m_onDead.
        std::function<void()> onDead = std::move(m_onDead);
        stop();
        if (onDead) {
            onDead();
        }
    });
    m_ping([this, generation] {
        // An answer from before a stop or restart is dropped.
        if (generation != m_generation) {
            return;
        }
        Engine::instance().cancelTimer(m_timer);
        scheduleProbe();
    });
}

}  // namespace imcore
