#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "Backend.h"

namespace avengine {

/// The last picture a camera captured, kept so that a camera that has been unplugged while open
/// can go on showing it: replay() hands it to a paced thread that delivers a fresh copy of it
/// at the capture rate (a copy, because the pre-processing may change a frame in place).
/// One picture a second is kept, not every one: copying each 720p frame would cost the capture
/// thread tens of megabytes a second for a picture that is only ever shown frozen, and one up to
/// a second older than the last is as good for that.
///
/// keep() runs on the capture thread; replay() only once that thread has been joined, and
/// keep() not again before the replay stream has been destroyed.
class StillPicture {
public:
    /// Copies the picture as captured (before anything changed it) when none is kept yet or the
    /// kept one is a second old; the buffer is reused.
    void keep(const devices::RawFrame& raw);
    /// Starts delivering the kept picture to sink, fps times a second, on a thread of its own
    /// until the returned stream is destroyed; the picture moves into the stream. Null when no
    /// picture was kept.
    std::unique_ptr<devices::Stream> replay(int fps, devices::FrameSink sink);

private:
    std::chrono::steady_clock::time_point m_keptAt;
    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_pixels;
};

}  // namespace avengine
