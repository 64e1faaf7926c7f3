#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "Backend.h"

namespace avengine::media {

/// Plays one stream of the media server: reads it (libavformat), decodes its video (H.264
/// with libavcodec) and hands every picture on as BGR24 (libswscale).
///
/// Threads: one thread of its own, started by the constructor, which calls the frame handler
/// for every picture (the frame is valid only during the call). When the stream cannot be
/// opened or ends, the thread tries again a second later, until stopped. The destructor stops
/// it: it signals the thread (FFmpeg's interrupt callback aborts a blocking read or connect
/// at once), joins it and releases the FFmpeg objects; no handler call runs or follows once
/// it has returned.
class StreamPlayer {
public:
    using FrameHandler = std::function<void(devices::RawFrame& frame)>;

    /// `url` is played as given; the caller builds it from names it has checked.
    StreamPlayer(std::string url, FrameHandler onFrame);
    ~StreamPlayer();

    StreamPlayer(const StreamPlayer&) = delete;
    StreamPlayer& operator=(const StreamPlayer&) = delete;

private:
    void run();
    /// Plays until the stream ends, fails or the player stops.
    void playOnce();
    static int interrupted(void* opaque);

    const std::string m_url;
    const FrameHandler m_onFrame;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
};

}  // namespace avengine::media
