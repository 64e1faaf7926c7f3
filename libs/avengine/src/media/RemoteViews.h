#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Backend.h"

namespace avengine::media {

/// The players of a room's requested views, as the room sees them. Which implementation a
/// build has is decided by CMake: RemoteViewPlayers where FFmpeg is built in, otherwise one
/// that plays nothing and says so once on stderr.
///
/// Threads: every method may be called from any thread. stopAll() returns when no player is
/// left; the sink is not called after that.
class RemoteViews {
public:
    /// Receives a picture of `identifier`'s stream for a view of `videoSrcType`, on a
    /// player's thread.
    using Sink =
        std::function<void(int videoSrcType, const std::string& identifier, devices::RawFrame&)>;

    virtual ~RemoteViews() = default;

    /// Replaces the requested views: (identifier, kVideoSrcTypeCamera or kVideoSrcTypeScreen).
    virtual void setViews(const std::vector<std::pair<std::string, int>>& views) = 0;
    /// A member's stream name (empty: none); only plain names are played.
    virtual void setStream(const std::string& identifier, const std::string& streamName) = 0;
    /// A member left: its players stop and its stream is forgotten.
    virtual void memberLeft(const std::string& identifier) = 0;
    /// Stops every player for good.
    virtual void stopAll() = 0;
};

/// This build's players of `<rtmpUrl>/<stream name>`.
std::unique_ptr<RemoteViews> createRemoteViews(std::string rtmpUrl, RemoteViews::Sink sink);

}  // namespace avengine::media
