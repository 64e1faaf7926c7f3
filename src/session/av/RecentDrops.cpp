#include "session/av/RecentDrops.h"

quint64 RecentDrops::add(qint64 nowMs, quint64 total) {
    if (!m_readings.empty() && total < m_readings.back().second) {
        m_readings.clear();
    }
    m_readings.emplace_back(nowMs, total);
    const qint64 windowStart = nowMs - m_windowMs;
    // The base is the last reading at or before the window's start; older ones are not needed.
    while (m_readings.size() > 1 && m_readings[1].first <= windowStart) {
        m_readings.pop_front();
    }
    return total - m_readings.front().second;
}
