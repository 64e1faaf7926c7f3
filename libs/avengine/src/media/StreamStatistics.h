#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "avengine/AVControl.h"

namespace avengine::media {

/// The figures of the own stream, written by the encoder and sender threads and read by any
/// thread. Every member function is thread-safe.
class StreamStatistics {
public:
    void setPublishing(bool publishing) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stats.publishing = publishing;
    }
    void setStreamName(const std::string& name) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stats.streamName = name;
    }
    void setPictureSize(int width, int height) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stats.width = width;
        m_stats.height = height;
    }
    void countVideoFrame() {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_stats.videoFramesEncoded;
    }
    void countAudioFrame() {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_stats.audioFramesEncoded;
    }
    void countReconnect() {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_stats.reconnects;
    }
    /// The last failure; the text must carry no secret (no key, no signature).
    void setError(int code, const std::string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stats.lastError = code;
        m_stats.lastErrorText = text;
    }
    /// Bytes handed to the network now.
    void countSent(size_t bytes) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto now = Clock::now();
        m_sent.emplace_back(now, bytes);
        m_sentInWindow += bytes;
        trim(now);
    }

    /// The figures now; queue depth and drops come from the queue's owner.
    AVStreamStats snapshot(int queueDepth, uint64_t videoFramesDropped) {
        std::lock_guard<std::mutex> lock(m_mutex);
        trim(Clock::now());
        AVStreamStats stats = m_stats;
        stats.queueDepth = queueDepth;
        stats.videoFramesDropped = videoFramesDropped;
        stats.bitrateSent = m_sentInWindow * 8 / kWindowSeconds;
        return stats;
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr int kWindowSeconds = 2;

    void trim(Clock::time_point now) {
        while (!m_sent.empty() &&
               now - m_sent.front().first > std::chrono::seconds(kWindowSeconds)) {
            m_sentInWindow -= m_sent.front().second;
            m_sent.pop_front();
        }
    }

    std::mutex m_mutex;
    AVStreamStats m_stats;
    std::deque<std::pair<Clock::time_point, size_t>> m_sent;
    uint64_t m_sentInWindow = 0;
};

}  // namespace avengine::media
