#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

extern "C" {
#include <libavformat/avio.h>
}

namespace avengine::media {

/// FFmpeg's interrupt callback for the blocking calls of one thread (connecting, writing): a
/// call gives up once its owner stops or the deadline armed before it has passed. FFmpeg asks
/// at least every 0.1 s while it waits on the network, so that is how soon a call ends.
///
/// arm()/armAt() on the owning thread; the stop flag is set from any thread and must outlive
/// this object.
class InterruptDeadline {
public:
    using Clock = std::chrono::steady_clock;

    explicit InterruptDeadline(const std::atomic<bool>& stopping) : m_stopping(stopping) {}

    InterruptDeadline(const InterruptDeadline&) = delete;
    InterruptDeadline& operator=(const InterruptDeadline&) = delete;

    void arm(Clock::duration limit) { armAt(Clock::now() + limit); }
    void armAt(Clock::time_point deadline) { m_deadline = deadline.time_since_epoch().count(); }

    /// For AVFormatContext::interrupt_callback; valid while this object lives.
    AVIOInterruptCB callback() { return AVIOInterruptCB{&InterruptDeadline::onInterrupt, this}; }

private:
    static int onInterrupt(void* data) {
        auto* self = static_cast<InterruptDeadline*>(data);
        return self->m_stopping || Clock::now().time_since_epoch().count() > self->m_deadline ? 1
                                                                                              : 0;
    }

    const std::atomic<bool>& m_stopping;
    /// Steady-clock ticks after which a blocking call gives up.
    std::atomic<Clock::rep> m_deadline{0};
};

}  // namespace avengine::media
