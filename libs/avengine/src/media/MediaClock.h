#pragma once

#include <chrono>
#include <cstdint>

namespace avengine::media {

/// The one monotonic clock from which pictures and sound take their timestamps: time since
/// the pipeline started encoding. Copyable, thread-safe (read-only after construction).
class MediaClock {
public:
    MediaClock() : m_origin(std::chrono::steady_clock::now()) {}

    int64_t nowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - m_origin)
            .count();
    }
    /// Sound samples at this rate that are due by now.
    int64_t samplesDue(int sampleRate) const {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now() - m_origin)
                   .count() *
               sampleRate / 1000000;
    }

private:
    std::chrono::steady_clock::time_point m_origin;
};

}  // namespace avengine::media
