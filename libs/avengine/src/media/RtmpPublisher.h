#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "media/EncodedPacket.h"
#include "media/FfmpegPointers.h"
#include "media/InterruptDeadline.h"
#include "media/PacketQueue.h"
#include "media/StreamKeyClient.h"
#include "media/StreamStatistics.h"

namespace avengine::media {

/// The sender thread: fetches the stream key, publishes one FLV stream over RTMP to
/// `<rtmpUrl>/<streamName>?key=<key>` and writes the queue's packets into it.
///
/// Every connection starts with a key frame. After a failure it waits (0.5 s, doubling up to
/// 10 s, back to 0.5 s after a connection was accepted) and connects again, fetching a key
/// again when the key was refused or the media server refused the stream. A write that makes no
/// progress for 5 s counts as a broken connection. A change of picture format within the
/// stream goes out as a new sequence header on the same connection.
///
/// onAccepted is called on the sender thread with the stream name each time the media server
/// has accepted the stream, onBroken (when set) with the AVError code each time an accepted
/// connection broke; neither after the stop has begun. The destructor signals the thread (aborting
/// a request or write in progress within about 0.1 s), joins it and closes the connection.
class RtmpPublisher {
public:
    using AcceptedCallback = std::function<void(const std::string& streamName)>;
    using BrokenCallback = std::function<void(int error)>;

    /// queue and stats must outlive the object.
    RtmpPublisher(PacketQueue& queue, StreamStatistics& stats, StreamKeyClient keyClient,
                  std::string rtmpUrl, std::shared_ptr<const AudioFormat> audioFormat,
                  AcceptedCallback onAccepted, BrokenCallback onBroken = nullptr);
    ~RtmpPublisher();

    RtmpPublisher(const RtmpPublisher&) = delete;
    RtmpPublisher& operator=(const RtmpPublisher&) = delete;

private:
    /// What a connection attempt or a session ended with.
    enum class Outcome { Stopped, Failed, KeyRejected, Accepted, Broken };

    void run();
    /// One connection: Stopped, Failed or KeyRejected before acceptance, Broken after it.
    Outcome publishOnce();
    /// Opens the connection for a stream starting with this key frame: Accepted (and output
    /// set), Stopped, Failed or KeyRejected.
    Outcome connect(const EncodedPacket& first, OutputContextPtr& output);
    bool writePacket(AVFormatContext* output, EncodedPacket& packet);
    /// Waits for the pause or the stop; false when stopped.
    bool pause(std::chrono::milliseconds duration);

    PacketQueue& m_queue;
    StreamStatistics& m_stats;
    const StreamKeyClient m_keyClient;
    const std::string m_rtmpUrl;
    const std::shared_ptr<const AudioFormat> m_audioFormat;
    const AcceptedCallback m_onAccepted;
    const BrokenCallback m_onBroken;

    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    InterruptDeadline m_interrupt{m_stopping};

    // Owned by the thread.
    StreamKey m_key;
    bool m_haveKey = false;
    bool m_everAccepted = false;
    std::shared_ptr<const VideoFormat> m_sentFormat;
    int64_t m_baseMs = 0;
    int64_t m_lastDts[2] = {0, 0};

    std::thread m_thread;
};

}  // namespace avengine::media
