#pragma once

#include <cstdint>

/// Tells when a microphone has delivered only silence for a while: every reading of its level
/// below kSilentBelowDbfs, or no new samples at all (an unplugged microphone delivers nothing),
/// since `delayMs`. One sound above the threshold starts the wait again.
///
/// Plain C++; the caller passes monotonic milliseconds, so tests need no waiting.
class SilenceDetector {
public:
    /// The root mean square level under which a window counts as silence.
    static constexpr float kSilentBelowDbfs = -60.0f;

    explicit SilenceDetector(std::int64_t delayMs) : m_delayMs(delayMs) {}

    void setDelayMs(std::int64_t delayMs) { m_delayMs = delayMs; }
    std::int64_t delayMs() const { return m_delayMs; }

    /// One reading at `nowMs`: `rmsDbfs` of the latest window and whether that window is new
    /// since the last reading. Returns silent().
    bool update(std::int64_t nowMs, float rmsDbfs, bool freshWindow);
    /// Forgets the quiet so far (another microphone, or the meter stopped).
    void reset();
    bool silent() const { return m_silent; }

private:
    std::int64_t m_delayMs;
    bool m_quiet = false;
    std::int64_t m_quietSinceMs = 0;
    bool m_silent = false;
};
