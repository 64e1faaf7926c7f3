/*
 * Computes reconnection pauses: the base is doubled once per recorded failure, capped at the
 * maximum, then jittered by up to a quarter. With base 1000 and max 8000, the third call gives
 * 4000±1000.
 */
#include "ReconnectBackoff.h"

#include <algorithm>

namespace imcore {

ReconnectBackoff::ReconnectBackoff(int baseMs, int maxMs)
    : m_baseMs(std::max(baseMs, 1)), m_maxMs(std::max(maxMs, m_baseMs)) {}

int ReconnectBackoff::nextDelayMs() {
    long long pause = m_baseMs;
    for (int i = 0; i < m_failures && pause < m_maxMs; ++i) {
        pause *= 2;
    }
    pause = std::min<long long>(pause, m_maxMs);
    ++m_failures;
    const int spread = static_cast<int>(pause / 4);
    std::uniform_int_distribution<int> jitter(-spread, spread);
    return static_cast<int>(pause) + jitter(m_random);
}

}  // namespace imcore
