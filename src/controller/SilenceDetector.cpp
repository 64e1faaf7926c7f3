/*
 * Counts quiet time: a fresh window at or above -60 dBFS resets it, and any other reading, stale
 * windows included, counts toward delayMs.
 */
#include "controller/SilenceDetector.h"

bool SilenceDetector::update(std::int64_t nowMs, float rmsDbfs, bool freshWindow) {
    if (freshWindow && rmsDbfs >= kSilentBelowDbfs) {
        reset();
        return false;
    }
    if (!m_quiet) {
        m_quiet = true;
        m_quietSinceMs = nowMs;
    }
    m_silent = nowMs - m_quietSinceMs >= m_delayMs;
    return m_silent;
}

void SilenceDetector::reset() {
    m_quiet = false;
    m_quietSinceMs = 0;
    m_silent = false;
}
