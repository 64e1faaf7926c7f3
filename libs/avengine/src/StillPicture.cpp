/*
 * Keeps a copy of a camera picture at most once a second. Replays the last one through a
 * ReplayStream, whose paced thread hands the sink a fresh copy of the stored pixels at the
 * requested rate.
 */
#include "StillPicture.h"

#include "PacedThread.h"

namespace avengine {

namespace {

class ReplayStream final : public devices::Stream {
public:
    ReplayStream(int width, int height, std::vector<uint8_t> pixels, int fps,
                 devices::FrameSink sink)
        : m_width(width),
          m_height(height),
          m_pixels(std::move(pixels)),
          m_frame(m_pixels.size()),
          m_sink(std::move(sink)),
          m_thread("avengine-still", fps, [this] {
              // Copied again on every tick because the sink may change the frame in place. m_frame
              // already has the picture's size, so assign does not reallocate.
              m_frame.assign(m_pixels.begin(), m_pixels.end());
              devices::RawFrame frame{m_width, m_height, m_frame.data(),
                                      static_cast<uint32_t>(m_frame.size())};
              m_sink(frame);
              return true;
          }) {}

private:
    const int m_width;
    const int m_height;
    const std::vector<uint8_t> m_pixels;
    std::vector<uint8_t> m_frame;
    const devices::FrameSink m_sink;
    // Last, so the thread starts after and stops before everything it uses.
    devices::PacedThread m_thread;
};

}  // namespace

void StillPicture::keep(const devices::RawFrame& raw) {
    const auto now = std::chrono::steady_clock::now();
    // The first picture is always kept because the buffer is empty; after that, pictures arriving
    // within a second of the last kept one are skipped.
    if (!m_pixels.empty() && now - m_keptAt < std::chrono::seconds(1)) {
        return;
    }
    m_keptAt = now;
    m_width = raw.width;
    m_height = raw.height;
    m_pixels.assign(raw.data, raw.data + raw.size);
}

std::unique_ptr<devices::Stream> StillPicture::replay(int fps, devices::FrameSink sink) {
    if (m_pixels.empty()) {
        return nullptr;
    }
    // The pixels move into the stream without a copy.
    auto stream = std::make_unique<ReplayStream>(m_width, m_height, std::move(m_pixels), fps,
                                                 std::move(sink));
    // Leaves the moved-from buffer empty for certain, so a second replay() returns null until
    // keep() stores a picture again.
    m_pixels.clear();
    return stream;
}

}  // namespace avengine
