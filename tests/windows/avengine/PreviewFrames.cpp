/*
 * Collects a device's preview frames and lets the test thread wait for them. onFrame runs on the
 * device's thread. Under m_mutex it checks the frame's format, copies it into m_latest, raises
 * m_count and then wakes the waiters. next and waitForMore wait under the same mutex for m_count
 * to grow, with a time limit. malformed reads the tally of frames that failed the check.
 */
#include "PreviewFrames.h"

#include <chrono>

namespace avtest {

PreviewFrames::PreviewFrames(int expectedSourceType) : m_expectedSourceType(expectedSourceType) {}

void PreviewFrames::onFrame(const avengine::VideoFrame* frame, void* data) {
    auto* self = static_cast<PreviewFrames*>(data);
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        // A frame must carry exactly width × height × 3 bytes, so 640×480 needs 921600. A frame
        // that fails the check is still stored and counted.
        if (frame->colorFormat != avengine::kColorFormatBgr24 || frame->width <= 0 ||
            frame->dataSize != static_cast<uint32_t>(frame->width) * frame->height * 3 ||
            frame->srcType != self->m_expectedSourceType || frame->rotate != 0) {
            ++self->m_malformed;
        }
        self->m_latest.width = frame->width;
        self->m_latest.height = frame->height;
        self->m_latest.bgr.assign(frame->data, frame->data + frame->dataSize);
        ++self->m_count;
    }
    // The notification is sent after the lock is released, so a woken waiter can take the mutex at
    // once.
    self->m_arrived.notify_all();
}

Shot PreviewFrames::next(int left, int top) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // This waits for two frames rather than one, because the next frame may have begun before the
    // call. For example, with m_count at 5 it waits for 7.
    const int wanted = m_count + 2;
    if (!m_arrived.wait_for(lock, std::chrono::seconds(10), [&] { return m_count >= wanted; })) {
        // On time-out the caller gets a default Shot with zero sizes and no bytes.
        return {};
    }
    Shot shot = m_latest;
    shot.left = left;
    shot.top = top;
    return shot;
}

bool PreviewFrames::waitForMore(int frames) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const int wanted = m_count + frames;
    return m_arrived.wait_for(lock, std::chrono::seconds(20), [&] { return m_count >= wanted; });
}

int PreviewFrames::malformed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_malformed;
}

}  // namespace avtest
