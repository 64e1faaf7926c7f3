/*
 * Keeps requested views and members' stream names under one mutex; every change calls
 * reconcileLocked, which maps each wanted (member, view type) to its stream and diffs that against
 * the running players. Unwanted players go into a local vector declared before the lock guard, so
 * they are destroyed after the unlock. stopAll sets m_stopped, after which nothing is wanted
 * again.
 */
#include "media/RemoteViewPlayers.h"

#include "RoomTransport.h"

namespace avengine::media {

RemoteViewPlayers::RemoteViewPlayers(std::string rtmpUrl, Sink sink)
    : m_rtmpUrl(std::move(rtmpUrl)), m_sink(std::move(sink)) {}

RemoteViewPlayers::~RemoteViewPlayers() {
    // Joins every player before the members they could reach are destroyed.
    stopAll();
}

void RemoteViewPlayers::setViews(const std::vector<std::pair<std::string, int>>& views) {
    std::vector<std::unique_ptr<StreamPlayer>> dropped;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_views = views;
    dropped = reconcileLocked();
    // `dropped` is declared first, so its players are joined after the lock is released.
}

void RemoteViewPlayers::setStream(const std::string& identifier, const std::string& streamName) {
    std::vector<std::unique_ptr<StreamPlayer>> dropped;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A name that fails isPlainStreamName is treated like no stream.
    if (streamName.empty() || !isPlainStreamName(streamName)) {
        m_streams.erase(identifier);
    } else {
        m_streams[identifier] = streamName;
    }
    dropped = reconcileLocked();
}

void RemoteViewPlayers::memberLeft(const std::string& identifier) {
    std::vector<std::unique_ptr<StreamPlayer>> dropped;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_streams.erase(identifier);
    dropped = reconcileLocked();
}

void RemoteViewPlayers::stopAll() {
    std::vector<std::unique_ptr<StreamPlayer>> dropped;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = true;
    dropped = reconcileLocked();
}

std::vector<std::unique_ptr<StreamPlayer>> RemoteViewPlayers::reconcileLocked() {
    // Once stopped, nothing is wanted, so every player is dropped.
    std::map<Key, std::string> wanted;
    if (!m_stopped) {
        for (const Key& view : m_views) {
            auto stream = m_streams.find(view.first);
            if (stream != m_streams.end()) {
                wanted[view] = stream->second;
            }
        }
    }
    std::vector<std::unique_ptr<StreamPlayer>> dropped;
    for (auto it = m_players.begin(); it != m_players.end();) {
        auto want = wanted.find(it->first);
        // A renamed stream drops the old player; the loop below starts a new one.
        if (want == wanted.end() || want->second != it->second.streamName) {
            dropped.push_back(std::move(it->second.player));
            it = m_players.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [key, streamName] : wanted) {
        if (m_players.count(key)) {
            continue;
        }
        const std::string identifier = key.first;
        const int videoSrcType = key.second;
        // The callback captures copies of the sink, type and identifier, not this object.
        Sink sink = m_sink;
        m_players[key] =
            Running{streamName, std::make_unique<StreamPlayer>(
                                    m_rtmpUrl + "/" + streamName,
                                    [sink, videoSrcType, identifier](devices::RawFrame& frame) {
                                        sink(videoSrcType, identifier, frame);
                                    })};
    }
    return dropped;
}

std::unique_ptr<RemoteViews> createRemoteViews(std::string rtmpUrl, RemoteViews::Sink sink) {
    return std::make_unique<RemoteViewPlayers>(std::move(rtmpUrl), std::move(sink));
}

}  // namespace avengine::media
