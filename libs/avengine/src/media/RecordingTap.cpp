/*
 * Holds an optional queue pointer under one mutex. offer copies packets into it, attach sets a
 * pending key-frame request, and takeKeyFrameRequest merges that request with the queue's own.
 */
#include "media/RecordingTap.h"

#include <utility>

namespace avengine::media {

void RecordingTap::attach(PacketQueue& queue) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue = &queue;
    m_keyFrameWanted = true;
}

void RecordingTap::detach() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue = nullptr;
    m_keyFrameWanted = false;
}

void RecordingTap::offer(const EncodedPacket& packet) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_queue) {
        m_queue->push(packet);
    }
}

bool RecordingTap::takeKeyFrameRequest() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Both requests are consumed, so neither repeats on the next call.
    const bool dropped = m_queue && m_queue->takeKeyFrameRequest();
    return std::exchange(m_keyFrameWanted, false) || dropped;
}

}  // namespace avengine::media
