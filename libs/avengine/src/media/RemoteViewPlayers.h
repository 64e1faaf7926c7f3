#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Backend.h"
#include "media/RemoteViews.h"
#include "media/StreamPlayer.h"

namespace avengine::media {

/// The players of a room's requested views: one per (member, view type) whose member has
/// announced a stream, playing `<rtmp url>/<stream name>` and handing each picture to the
/// sink of that view type with the member as the frame's identifier.
///
/// Threads: every method may be called from any thread (the room's callers and its
/// transport). Players that are no longer wanted are stopped (and joined) after the lock is
/// released, on the calling thread. stopAll() returns when no player is left; the sink is not
/// called after that.
class RemoteViewPlayers final : public RemoteViews {
public:
    RemoteViewPlayers(std::string rtmpUrl, Sink sink);
    ~RemoteViewPlayers() override;

    /// Replaces the requested views: (identifier, kVideoSrcTypeCamera or kVideoSrcTypeScreen).
    void setViews(const std::vector<std::pair<std::string, int>>& views) override;
    /// A member's stream name (empty: none); only plain names are played.
    void setStream(const std::string& identifier, const std::string& streamName) override;
    /// A member left: its players stop and its stream is forgotten.
    void memberLeft(const std::string& identifier) override;
    /// Stops every player for good.
    void stopAll() override;

private:
    using Key = std::pair<std::string, int>;
    struct Running {
        std::string streamName;
        std::unique_ptr<StreamPlayer> player;
    };

    /// Brings the players in line with the views and streams; returns those to be dropped.
    std::vector<std::unique_ptr<StreamPlayer>> reconcileLocked();

    const std::string m_rtmpUrl;
    const Sink m_sink;
    std::mutex m_mutex;
    bool m_stopped = false;
    std::vector<Key> m_views;
    std::map<std::string, std::string> m_streams;
    std::map<Key, Running> m_players;
};

}  // namespace avengine::media
