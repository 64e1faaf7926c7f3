#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace avengine::media {

/// Works out what a link took from the writes of a sender that kept it busy (the uplink test).
///
/// What a write has handed to the kernel is not yet what the server took: the socket's send
/// buffer holds the rest, and a naive count would credit a slow link with the whole buffer. The
/// sender writes faster than such a link, so once the buffer is full every write waits until the
/// kernel has sent a fixed part of it, about half (that is when it wakes a waiting writer); at
/// the end of each write that waited the buffer therefore holds about the same, and what was
/// written between the first and the last of them is what the link carried meanwhile. That stretch
/// counts when it covers at least a quarter of the test. Otherwise (a link so slow that half the
/// buffer takes most of the test, or a link faster than the sender, whose writes hardly ever wait)
/// the whole test counts, less what was written before the first wait: the buffer's fill, which the
/// link may not have carried yet (at most `bufferBytes`). For a slow link that errs low, as a
/// pre-flight check should; for a fast one it is a negligible correction.
///
/// Plain data; used by one thread.
class UplinkMeter {
public:
    using Clock = std::chrono::steady_clock;

    /// `waitedWrite`: a write lasting at least this long waited for the link. `bufferBytes`: the
    /// most the kernel holds of the connection's bytes.
    UplinkMeter(Clock::time_point start, Clock::duration waitedWrite, uint64_t bufferBytes);

    /// A write of `bytes` that began at `begun` and returned at `ended`.
    void addWrite(Clock::time_point begun, Clock::time_point ended, uint64_t bytes);
    /// The write the end of the test cut short: its bytes were handed over only in part and do
    /// not count, but when it waited the buffer was full.
    void addUnfinishedWrite(Clock::time_point begun, Clock::time_point ended);

    /// The rate the link took from the start to `end`, in kbit/s.
    int kbps(Clock::time_point end) const;

private:
    struct Mark {
        Clock::time_point at;
        uint64_t written = 0;
    };

    void noteWait(Clock::time_point begun, Clock::time_point ended);

    const Clock::time_point m_start;
    const Clock::duration m_waitedWrite;
    const uint64_t m_bufferBytes;
    uint64_t m_written = 0;
    /// Bytes written before the first write that waited; 0 while none did.
    uint64_t m_fill = 0;
    bool m_waited = false;
    std::optional<Mark> m_firstWait;
    std::optional<Mark> m_lastWait;
};

}  // namespace avengine::media
