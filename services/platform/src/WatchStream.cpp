// The watch page's event stream: server-sent events of the room, the chat and the guest's own
// muting and expulsion, for as long as the page stays open.
#include "JsonText.h"
#include "WatchRoutes.h"

#include <memory>

namespace platform {

namespace {

std::string sseEvent(const std::string& name, const std::string& data) {
    return "event: " + name + "\ndata: " + data + "\n\n";
}

/// How long one wait for news lasts; the room (state, audience, stream) is looked at after each.
constexpr std::chrono::milliseconds kWaitSlice{1000};

}  // namespace

/// One open event stream; owned by the server's response for as long as it runs.
struct WatchRoutes::Stream {
    Guest guest;
    std::string params;
    uint64_t cursor = 0;
    bool started = false;
    std::string lastRoom;
    std::chrono::steady_clock::time_point lastWrite;
};

void WatchRoutes::openStream(const httplib::Request& request, httplib::Response& response) {
    const std::string params = request.get_param_value("params");
    const std::optional<Broadcast> found = broadcast(params);
    if (!found) {
        sendWatchError(response, 404, "no-broadcast", "没有这个直播");
        return;
    }
    const std::optional<Guest> guest = m_guests.find(
        found->liveId, request.get_param_value("guest"), request.get_param_value("key"));
    if (!guest) {
        sendWatchError(response, 403, "bad-guest", "请刷新页面后再试");
        return;
    }
    if (m_guests.expelled(guest->guestId)) {
        sendWatchError(response, 403, "expelled", "你已被请出直播间");
        return;
    }
    if (m_openStreams.fetch_add(1) >= kMaxStreams) {
        m_openStreams.fetch_sub(1);
        sendWatchError(response, 503, "busy", "观看的人太多了，请稍后再试");
        return;
    }
    if (m_guests.streamOpened(guest->guestId) == 1) {
        setPresent(*guest, true);
    }
    auto stream = std::make_shared<Stream>();
    stream->guest = *guest;
    stream->params = params;
    response.set_header("X-Accel-Buffering", "no");
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, stream](size_t, httplib::DataSink& sink) { return pump(*stream, sink); },
        [this, stream](bool) { closeStream(*stream); });
}

bool WatchRoutes::pump(Stream& stream, httplib::DataSink& sink) {
    const std::string& liveId = stream.guest.liveId;
    std::string out;
    bool expelled = false;
    if (!stream.started) {
        stream.started = true;
        out += "retry: 2000\n\n";
        for (const WatchEvent& line : m_feed.history(liveId, stream.cursor)) {
            out += sseEvent(line.name, line.data);
        }
        if (muted(liveId, stream.guest.guestId)) {
            out += sseEvent("muted", "{\"muted\":true}");
        }
    } else {
        for (const WatchEvent& event :
             m_feed.waitFor(liveId, stream.guest.guestId, stream.cursor, kWaitSlice)) {
            out += sseEvent(event.name, event.data);
            expelled = expelled || event.name == "expelled";
        }
        if (m_feed.stopped()) {
            return false;
        }
    }
    const std::optional<Broadcast> found = broadcast(stream.params);
    const std::string room = found ? writeCompact(found->room) : std::string();
    if (!room.empty() && room != stream.lastRoom) {
        // The room comes first, so that a page knows the broadcast before its chat.
        out.insert(stream.lastRoom.empty() ? 0 : out.size(), sseEvent("room", room));
        stream.lastRoom = room;
    }
    const auto now = std::chrono::steady_clock::now();
    if (out.empty() && now - stream.lastWrite >= kPingInterval) {
        out = ": ping\n\n";
    }
    if (!out.empty()) {
        if (!sink.write(out.data(), out.size())) {
            return false;
        }
        stream.lastWrite = now;
    }
    if (expelled) {
        sink.done();
    }
    return true;
}

void WatchRoutes::closeStream(Stream& stream) {
    m_openStreams.fetch_sub(1);
    if (m_guests.streamClosed(stream.guest.guestId) == 0) {
        setPresent(stream.guest, false);
    }
}

}  // namespace platform
