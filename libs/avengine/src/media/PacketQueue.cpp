/*
 * A mutex-guarded deque of encoded packets with one condition variable: push appends and wakes a
 * waiter, while pop and popUntil wait for a packet, stop or close and then take the front through
 * takeFront. Overload is handled inside push. Past the soft limit, dropQueuedGroups cuts queued
 * video from the oldest key frame on. Past the hard limit, m_skipToKeyFrame refuses pictures until
 * the next key frame. Each drop raises m_keyFrameWanted, which takeKeyFrameRequest hands out once.
 * restartAtKeyFrame trims the front of the queue back to a key frame.
 */
#include "media/PacketQueue.h"

#include <algorithm>
#include <utility>

namespace avengine::media {

namespace {
bool isVideo(const EncodedPacket& packet) {
    return packet.kind == EncodedPacket::Kind::Video;
}
}  // namespace

PacketQueue::PacketQueue(size_t softLimit, size_t hardLimit)
    : m_softLimit(softLimit), m_hardLimit(hardLimit) {}

void PacketQueue::push(EncodedPacket packet) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed) {
            return;
        }
        if (isVideo(packet)) {
            // While skipping, each non-key picture is refused and counted; the first key frame
            // clears the flag below, so the stream resumes at a picture that decodes on its own.
            if (m_skipToKeyFrame && !packet.keyFrame) {
                ++m_droppedVideo;
                return;
            }
            m_skipToKeyFrame = false;
        }
        m_packets.push_back(std::move(packet));
        // With softLimit 240, the push that makes the 241st packet triggers the cut.
        if (m_packets.size() > m_softLimit) {
            dropQueuedGroups();
        }
        // This is checked after the cut, so it matters only when no key frame was queued to cut
        // at, or sound alone still exceeds the limit.
        if (m_packets.size() > m_hardLimit) {
            const bool anyVideo = std::any_of(m_packets.begin(), m_packets.end(), isVideo);
            if (anyVideo) {
                // The group in progress has no beginning left in the queue: take no more of it.
                m_skipToKeyFrame = true;
                m_keyFrameWanted = true;
            } else {
                // With only sound queued, the oldest packet goes, so the size stays at hardLimit.
                m_packets.pop_front();
            }
        }
    }
    // Every push notifies, even a refused one; the wait predicates recheck, so such a wake just
    // waits again.
    m_arrived.notify_one();
}

void PacketQueue::dropQueuedGroups() {
    // Everything before the oldest key frame is kept: the rest of the group the consumer is in.
    auto firstKey = std::find_if(m_packets.begin(), m_packets.end(),
                                 [](const EncodedPacket& p) { return isVideo(p) && p.keyFrame; });
    if (firstKey == m_packets.end()) {
        return;
    }
    // Sound moves ahead in its order and video behind it; the predicate runs once per element, so
    // each dropped picture is counted once. Example: [p a K a p a] keeps [p a a a] and drops K and
    // p, 2 pictures.
    const auto kept = std::stable_partition(firstKey, m_packets.end(), [this](const auto& p) {
        if (isVideo(p)) {
            ++m_droppedVideo;
            return false;
        }
        return true;
    });
    m_packets.erase(kept, m_packets.end());
    // The newest group was cut at its key frame: the rest of it must not follow.
    m_skipToKeyFrame = true;
    m_keyFrameWanted = true;
}

bool PacketQueue::pop(EncodedPacket& packet) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_arrived.wait(lock, [this] { return m_stopped || m_closed || !m_packets.empty(); });
    return takeFront(packet);
}

PacketQueue::Taken PacketQueue::popUntil(EncodedPacket& packet,
                                         std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_arrived.wait_until(lock, deadline,
                              [this] { return m_stopped || m_closed || !m_packets.empty(); })) {
        return Taken::TimedOut;
    }
    return takeFront(packet) ? Taken::Packet : Taken::Ended;
}

bool PacketQueue::takeFront(EncodedPacket& packet) {
    // Stop wins over queued packets, which stay in the deque.
    if (m_stopped || m_packets.empty()) {
        return false;
    }
    packet = std::move(m_packets.front());
    m_packets.pop_front();
    return true;
}

void PacketQueue::stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
    }
    m_arrived.notify_all();
}

void PacketQueue::close() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
    }
    m_arrived.notify_all();
}

void PacketQueue::restartAtKeyFrame() {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto firstKey = std::find_if(m_packets.begin(), m_packets.end(),
                                 [](const EncodedPacket& p) { return isVideo(p) && p.keyFrame; });
    if (firstKey == m_packets.end()) {
        // Sound is cleared as well but only pictures are counted.
        m_droppedVideo += std::count_if(m_packets.begin(), m_packets.end(), isVideo);
        m_packets.clear();
        m_skipToKeyFrame = true;
        m_keyFrameWanted = true;
        return;
    }
    // Sound before the key frame is erased too, uncounted.
    m_droppedVideo += std::count_if(m_packets.begin(), firstKey, isVideo);
    m_packets.erase(m_packets.begin(), firstKey);
}

bool PacketQueue::takeKeyFrameRequest() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Read and cleared under the lock, so a request is delivered once.
    return std::exchange(m_keyFrameWanted, false);
}

size_t PacketQueue::depth() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_packets.size();
}

uint64_t PacketQueue::droppedVideoFrames() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_droppedVideo;
}

}  // namespace avengine::media
