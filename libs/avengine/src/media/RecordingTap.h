#pragma once

#include <mutex>

#include "media/EncodedPacket.h"
#include "media/PacketQueue.h"

namespace avengine::media {

/// Where the encoder hands a copy of every packet it makes to the local recording, before the
/// network queue, so that a stalled or broken link does not thin the recording. Owned by the
/// pipeline, so it outlives the encoder's restarts; a recording attaches its input queue.
///
/// Thread-safe: the encoder thread offers and takes key-frame requests, any thread attaches
/// and detaches. Once detach() has returned no offer into the old queue is running.
class RecordingTap {
public:
    /// The queue that gets copies from now on (never blocks the encoder; see PacketQueue),
    /// and a key frame is asked for, at which the recording begins.
    void attach(PacketQueue& queue);
    void detach();

    /// A packet the encoder made (encoder thread); copied only while a queue is attached.
    void offer(const EncodedPacket& packet);
    /// True once after a recording was attached or its queue dropped pictures.
    bool takeKeyFrameRequest();

private:
    std::mutex m_mutex;
    PacketQueue* m_queue = nullptr;
    bool m_keyFrameWanted = false;
};

}  // namespace avengine::media
