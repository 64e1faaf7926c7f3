#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "media/EncodedPacket.h"

namespace avengine::media {

/// The bounded queue between the encoder thread (producer) and a consumer that may fall behind
/// (the sender thread on the network, the local recorder on the disk), so that capture and
/// encoding never wait on either.
///
/// When the link stalls and more than the soft limit is queued, whole groups of pictures are
/// dropped: every queued video packet from the oldest queued key frame on, and the pictures of
/// that group that are still to come, up to the next key frame. The group the sender is in the
/// middle of is kept. Only past the hard limit, with no whole group left to drop, is the rest of
/// the current group refused too (the stream then goes on at the next key frame); sound is
/// dropped only past the hard limit with no picture queued. After a drop the encoder is asked
/// for a key frame so the gap stays short.
///
/// Thread-safe; push never blocks, pop blocks until a packet arrives, stop() or close().
class PacketQueue {
public:
    explicit PacketQueue(size_t softLimit = 240, size_t hardLimit = 480);

    /// Adds a packet (encoder thread).
    void push(EncodedPacket packet);
    /// Takes the oldest packet; false once stopped, or once closed and empty.
    bool pop(EncodedPacket& packet);
    enum class Taken { Packet, TimedOut, Ended };
    /// As pop, waiting until `deadline` at most: TimedOut when nothing came by then, Ended
    /// where pop answers false.
    Taken popUntil(EncodedPacket& packet, std::chrono::steady_clock::time_point deadline);
    /// Wakes pop() for good; what is queued is left.
    void stop();
    /// The end of the input: pushes are ignored from now on, pop still takes what is queued.
    void close();

    /// For a new connection: drops what is queued before the first video key frame and, when
    /// none is queued, every picture until the next one (which is then asked for).
    void restartAtKeyFrame();

    /// True once after a key frame was asked for (read by the encoder thread).
    bool takeKeyFrameRequest();

    size_t depth() const;
    /// Pictures dropped so far, counted one by one.
    uint64_t droppedVideoFrames() const;

private:
    void dropQueuedGroups();
    /// Moves the oldest packet out; false when stopped or empty. Called with the lock held.
    bool takeFront(EncodedPacket& packet);

    const size_t m_softLimit;
    const size_t m_hardLimit;
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<EncodedPacket> m_packets;
    bool m_stopped = false;
    bool m_closed = false;
    /// Refuse pictures until the next key frame.
    bool m_skipToKeyFrame = false;
    bool m_keyFrameWanted = false;
    uint64_t m_droppedVideo = 0;
};

}  // namespace avengine::media
