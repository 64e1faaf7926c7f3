#pragma once

#include "GuestBook.h"
#include "WatchFeed.h"

#include <httplib.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

namespace platform {

class ImRelay;
class MediaService;
class PlatformState;

/// The viewer's side of the school: the watch page behind the teacher's share link
/// ("share-live.html?params=<liveId>,<userId>"), its files, its JSON calls under "viewer/api/"
/// (room, join, chat, question), its event stream ("viewer/api/events", server-sent events from
/// WatchFeed) and the broadcast's HLS under "viewer/hls/". Viewers are anonymous guests
/// (GuestBook); what they post goes into the room's chat group through the relay, exactly as the
/// platform relays a viewer's chat, and their questions into the question list. Answers of the
/// JSON calls: 200, or {"error": word, "message": text} with a 4xx/5xx status.
///
/// Threading: any server thread; an event stream holds its thread while it is open (at most
/// kMaxStreams at once). Ownership: refers to the state, the media service and the relay (null
/// without the IM side), which outlive it.
class WatchRoutes {
public:
    static constexpr int kMaxStreams = 48;
    /// A comment line keeps idle streams open through proxies, and finds closed ones.
    static constexpr std::chrono::seconds kPingInterval{5};

    /// `webDir`: the page's files (share-live.html, scripts, styles, node_modules/hls.js);
    /// `baseUrl`: the stand-in's own, for guests' avatars.
    WatchRoutes(PlatformState& state, const MediaService& media, ImRelay* relay, std::string webDir,
                const std::string& baseUrl);

    /// True for the routes this serves; the share page's and "viewer/".
    static bool serves(const std::string& route);

    /// `route`: the path without leading slashes.
    void handle(const httplib::Request& request, const std::string& route, const std::string& body,
                httplib::Response& response);

    /// Ends every open event stream (before the server stops).
    void stop();

    WatchFeed& feed() { return m_feed; }

private:
    /// A broadcast as its watch page shows it.
    struct Broadcast {
        std::string liveId;
        std::string state;  ///< "waiting", "live", "over"
        std::string groupId;
        Json::Value room;  ///< the "room" object of the page
    };
    struct Stream;

    /// The broadcast named by "<liveId>,<userId>" where that user is its room's teacher or an
    /// assistant; none for anything else.
    std::optional<Broadcast> broadcast(const std::string& params) const;
    void servePage(const httplib::Request& request, httplib::Response& response) const;
    void serveStatic(const std::string& name, httplib::Response& response) const;
    void serveHls(const std::string& file, httplib::Response& response) const;

    // The guests' calls (WatchPosts.cpp).
    void join(const Json::Value& input, httplib::Response& response);
    void post(const Json::Value& input, bool question, httplib::Response& response);
    bool muted(const std::string& liveId, const std::string& guestId) const;
    void setPresent(const Guest& guest, bool present);

    // The event stream (WatchStream.cpp).
    void openStream(const httplib::Request& request, httplib::Response& response);
    bool pump(Stream& stream, httplib::DataSink& sink);
    void closeStream(Stream& stream);

    PlatformState& m_state;
    const MediaService& m_media;
    ImRelay* const m_relay;
    const std::string m_webDir;
    GuestBook m_guests;
    WatchFeed m_feed;
    std::atomic<int> m_openStreams{0};
};

/// An error answer of the watch page's calls.
void sendWatchError(httplib::Response& response, int status, const char* word, const char* message);

}  // namespace platform
