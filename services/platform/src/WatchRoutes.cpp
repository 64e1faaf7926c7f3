/*
 * Routes the watch page's requests. handle dispatches by method and route to the page, its static
 * files, the broadcast's HLS, the room JSON, the event stream or the guests' POST calls. Each
 * route that needs a broadcast resolves it through broadcast(), which checks the
 * "<liveId>,<userId>" share parameter against the shared state and builds the page's room object;
 * the HLS link is added afterwards from the media service. Errors go out as JSON through
 * sendWatchError, except the page itself, which falls back to a fixed HTML page.
 */
#include "WatchRoutes.h"

#include "ApiServer.h"
#include "JsonText.h"
#include "MediaService.h"
#include "PlatformState.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>

namespace platform {

namespace {

// Routes arrive without a leading slash; handle strips these prefixes before passing the rest of
// the route on.
constexpr const char* kPageRoute = "share-live.html";
constexpr const char* kStaticPrefix = "viewer/static/";
constexpr const char* kHlsPrefix = "viewer/hls/";

// The page runs nothing but its own files; the player's workers are made from blobs.
constexpr const char* kPagePolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "media-src 'self' blob:; connect-src 'self'; worker-src 'self' blob:; object-src 'none'; "
    "base-uri 'none'; frame-ancestors 'none'";

// Sent with status 404 both when the share parameter names no broadcast and when the page file
// cannot be read, so the viewer cannot tell the two apart.
constexpr const char* kNoBroadcastPage =
    "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
    "<title>没有这个直播</title></head><body><h1>没有这个直播</h1>"
    "<p>这个分享链接不对应任何直播，请向老师要一个新的链接。</p></body></html>";

// compare clamps its count at the end of text, so a text shorter than the prefix simply compares
// unequal instead of throwing.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Checks characters only: "007" passes, "" and "12a" fail, and the 20-digit bound keeps the text
// short.
bool isDecimalId(const std::string& text) {
    return !text.empty() && text.size() <= 20 &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

// Returns nullopt only when the file cannot be opened; an existing empty file yields an empty
// string.
std::optional<std::string> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace

void sendWatchError(httplib::Response& response, int status, const char* word,
                    const char* message) {
    Json::Value out(Json::objectValue);
    out["error"] = word;
    out["message"] = message;
    sendJson(response, out, status);
}

// m_feed is built from m_guests, which works because the header declares m_guests first and
// members initialise in declaration order.
WatchRoutes::WatchRoutes(PlatformState& state, const MediaService& media, ImRelay* relay,
                         std::string webDir, const std::string& baseUrl)
    : m_state(state),
      m_media(media),
      m_relay(relay),
      m_webDir(std::move(webDir)),
      m_guests(baseUrl),
      m_feed(state, m_guests) {}

bool WatchRoutes::serves(const std::string& route) {
    return route == kPageRoute || startsWith(route, "viewer/");
}

void WatchRoutes::stop() {
    m_feed.stop();
}

void WatchRoutes::handle(const httplib::Request& request, const std::string& route,
                         const std::string& body, httplib::Response& response) {
    // Set before dispatch, so every answer carries it, errors and HLS included.
    response.set_header("Cache-Control", "no-cache");
    const bool get = request.method == "GET";
    // The page, files, HLS, room and events answer only GET; any other method falls through to the
    // final 404.
    if (get && route == kPageRoute) {
        servePage(request, response);
    } else if (get && startsWith(route, kStaticPrefix)) {
        // For example "viewer/static/app.js" becomes "app.js".
        serveStatic(route.substr(std::string(kStaticPrefix).size()), response);
    } else if (get && startsWith(route, kHlsPrefix)) {
        serveHls(route.substr(std::string(kHlsPrefix).size()), response);
    } else if (get && route == "viewer/api/room") {
        // A missing "params" query value reads as an empty string, which has no comma and so gives
        // no broadcast.
        const std::optional<Broadcast> found = broadcast(request.get_param_value("params"));
        if (!found) {
            sendWatchError(response, 404, "no-broadcast", "没有这个直播");
            return;
        }
        sendJson(response, found->room);
    } else if (get && route == "viewer/api/events") {
        openStream(request, response);
    } else if (request.method == "POST" &&
               (route == "viewer/api/join" || route == "viewer/api/chat" ||
                route == "viewer/api/question")) {
        Json::Value input;
        // Arrays, scalars and unparsable bodies are all turned away here, so join and post only
        // ever see an object.
        if (!parseJson(body, input) || !input.isObject()) {
            sendWatchError(response, 400, "bad-request", "请求格式不对");
            return;
        }
        if (route == "viewer/api/join") {
            join(input, response);
        } else {
            post(input, route == "viewer/api/question", response);
        }
    } else {
        sendWatchError(response, 404, "not-found", "没有这个地址");
    }
}

std::optional<WatchRoutes::Broadcast> WatchRoutes::broadcast(const std::string& params) const {
    // Splits at the first comma: "12,34,5" gives userId "34,5", which isDecimalId then rejects.
    const size_t comma = params.find(',');
    if (comma == std::string::npos) {
        return std::nullopt;
    }
    const std::string liveId = params.substr(0, comma);
    const std::string userId = params.substr(comma + 1);
    if (!isDecimalId(liveId) || !isDecimalId(userId)) {
        return std::nullopt;
    }
    std::string anchorId;
    std::string roomCode;
    // anchorId and roomCode are copied out of the callback so that the media lookup below runs
    // after the read has returned.
    std::optional<Broadcast> found = m_state.read([&](const PlatformData& data) {
        std::optional<Broadcast> out;
        const Live* live = data.liveById(liveId);
        const Room* room = live == nullptr ? nullptr : data.roomById(live->roomId);
        if (room == nullptr || !PlatformData::mayUseRoom(*room, userId)) {
            return out;
        }
        const User* teacher = data.userById(room->anchorId);
        anchorId = room->anchorId;
        roomCode = live->roomCode;
        out.emplace();
        out->liveId = liveId;
        out->groupId = live->groupId;
        // Any state other than living or over is shown as "waiting".
        out->state = live->state == kStateLiving ? "live"
                     : live->state == kStateOver ? "over"
                                                 : "waiting";
        Json::Value& json = out->room;
        json["liveId"] = liveId;
        // An untitled live falls back to its room's title.
        json["title"] = toValidUtf8(live->title.empty() ? room->title : live->title);
        json["teacher"]["name"] = teacher == nullptr ? "" : toValidUtf8(teacher->nickName);
        json["teacher"]["avatar"] = teacher == nullptr ? "" : toValidUtf8(teacher->avatar);
        json["state"] = out->state;
        // Counts only the viewers of this live whose present flag is set.
        json["audience"] = static_cast<Json::Int>(
            std::count_if(data.viewers.begin(), data.viewers.end(),
                          [&](const Viewer& v) { return v.liveId == liveId && v.present; }));
        return out;
    });
    if (!found) {
        return found;
    }
    // The media server knows the broadcast by its room code, as the client's room does.
    const std::string playlist =
        found->state == "live"
            ? m_media.livePlaylist(
                  anchorId, static_cast<uint32_t>(std::strtoul(roomCode.c_str(), nullptr, 10)))
            : std::string();
    // A playlist "abc" becomes "/viewer/hls/abc.m3u8"; the field is an empty string when the
    // broadcast is not live or the media service names no playlist.
    found->room["hls"] = playlist.empty() ? "" : "/" + std::string(kHlsPrefix) + playlist + ".m3u8";
    return found;
}

void WatchRoutes::servePage(const httplib::Request& request, httplib::Response& response) const {
    std::optional<std::string> page;
    // The page file is read only after the share parameter checks out; otherwise page stays empty
    // and the fallback page is sent.
    if (broadcast(request.get_param_value("params"))) {
        page = readFile(m_webDir + "/share-live.html");
    }
    if (!page) {
        response.status = 404;
        response.set_content(kNoBroadcastPage, "text/html; charset=utf-8");
        return;
    }
    // These headers go only on the real page, not on the fallback.
    response.set_header("Content-Security-Policy", kPagePolicy);
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("Referrer-Policy", "no-referrer");
    response.set_content(*page, "text/html; charset=utf-8");
}

void WatchRoutes::serveStatic(const std::string& name, httplib::Response& response) const {
    // The page's own scripts and styles lie in the web folder itself; the player comes from
    // the package installed beside them. No other name reaches the file system.
    static const std::regex ownFile("[a-z0-9][a-z0-9-]*\\.(js|mjs|css)");
    // Names that match neither case leave path empty, so nothing is read; the pattern admits no
    // "/", no leading dot and no uppercase letters.
    std::string path;
    if (name == "hls.min.js") {
        path = m_webDir + "/node_modules/hls.js/dist/hls.min.js";
    } else if (std::regex_match(name, ownFile)) {
        path = m_webDir + "/" + name;
    }
    const std::optional<std::string> content = path.empty() ? std::nullopt : readFile(path);
    if (!content) {
        sendWatchError(response, 404, "not-found", "没有这个文件");
        return;
    }
    // Only a ".css" ending gives the style type; every other accepted name ends in js or mjs,
    // including hls.min.js.
    const bool style = name.size() > 4 && name.compare(name.size() - 4, 4, ".css") == 0;
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_content(*content,
                         style ? "text/css; charset=utf-8" : "text/javascript; charset=utf-8");
}

void WatchRoutes::serveHls(const std::string& file, httplib::Response& response) const {
    std::string content;
    std::string type;
    // The media service supplies both the bytes and their content type; any failure becomes a 404.
    if (!m_media.readChannelHls(file, content, type)) {
        sendWatchError(response, 404, "not-found", "直播流不在了");
        return;
    }
    response.set_content(content, type.c_str());
}

}  // namespace platform
