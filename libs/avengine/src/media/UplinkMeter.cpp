/*
 * Turns the uplink test's timed writes into a rate. Each write updates the byte count. The first
 * write that waited fixes the buffer fill, and complete waited writes give the first and last
 * marks. kbps then uses either the stretch between those marks or the whole test less the fill.
 */
#include "media/UplinkMeter.h"

#include <algorithm>
#include <limits>

namespace avengine::media {

namespace {

// Example: 1,000,000 bytes over 2 s gives 4000 kbit/s. A span of zero or less gives 0, and a rate
// too large for an int is clamped to its maximum.
int kbpsOf(uint64_t bytes, UplinkMeter::Clock::duration span) {
    const double seconds = std::chrono::duration<double>(span).count();
    if (seconds <= 0) {
        return 0;
    }
    const double kbps = static_cast<double>(bytes) * 8.0 / seconds / 1000.0;
    return static_cast<int>(std::min(kbps, static_cast<double>(std::numeric_limits<int>::max())));
}

}  // namespace

UplinkMeter::UplinkMeter(Clock::time_point start, Clock::duration waitedWrite, uint64_t bufferBytes)
    : m_start(start), m_waitedWrite(waitedWrite), m_bufferBytes(bufferBytes) {}

void UplinkMeter::addWrite(Clock::time_point begun, Clock::time_point ended, uint64_t bytes) {
    noteWait(begun, ended);
    m_written += bytes;
    if (ended - begun >= m_waitedWrite) {
        const Mark mark{ended, m_written};
        if (!m_firstWait) {
            m_firstWait = mark;
        }
        m_lastWait = mark;
    }
}

void UplinkMeter::addUnfinishedWrite(Clock::time_point begun, Clock::time_point ended) {
    noteWait(begun, ended);
}

void UplinkMeter::noteWait(Clock::time_point begun, Clock::time_point ended) {
    if (!m_waited && ended - begun >= m_waitedWrite) {
        m_waited = true;
        m_fill = m_written;
    }
}

int UplinkMeter::kbps(Clock::time_point end) const {
    const Clock::duration test = end - m_start;
    // Example: in a 10 s test, waited marks 3 s apart count, because 3 s times 4 is 12 s, which is
    // at least 10 s. Marks 2 s apart (8 s) fall back to the whole test.
    if (m_firstWait && (m_lastWait->at - m_firstWait->at) * 4 >= test) {
        return kbpsOf(m_lastWait->written - m_firstWait->written, m_lastWait->at - m_firstWait->at);
    }
    return kbpsOf(m_written - std::min(m_fill, m_bufferBytes), test);
}

}  // namespace avengine::media
