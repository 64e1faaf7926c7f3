/*
 * Serves the media API: handle answers file GETs and media-server hook POSTs directly; for the
 * five JSON routes it checks the body, matches the Bearer token against the user's current
 * signature and requires a configured media server before it calls the chosen member handler. The
 * handlers share m_channels, m_recordings and m_publishers under m_mutex. startStreamer creates or
 * reuses a relay channel for a member's published stream, then waits on m_relayChanged until the
 * channel is relayed or no longer running. startRecorder starts the media server's recorder at
 * once only if the stream is live; otherwise the recording waits for a publish. The admin GETs
 * list all three collections.
 */
#include "MediaService.h"

#include "ApiServer.h"
#include "Crypto.h"
#include "JsonText.h"
#include "RouteSupport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>

namespace platform {

namespace {

/// Play URL kinds, by the "encodeType" they carry in an answer. The RTMP module serves no FLV
/// over HTTP, so there is no kind 3.
constexpr int kEncodeHls = 1;
// These numbers go out as each URL's encodeType; playUrls also takes one as the kind to list
// first, and any value other than kEncodeRtmp puts HLS first.
constexpr int kEncodeRtmp = 2;

/// How long push start waits for the relay to bring the stream under the channel's name: the
/// relay retries every second, so this is several of its attempts.
constexpr auto kRelayWait = std::chrono::seconds(4);

// Every JSON reply starts from this shape; the handlers use code 0 with an empty message for
// success.
Json::Value answer(int code, const std::string& message) {
    Json::Value out(Json::objectValue);
    out["code"] = code;
    out["message"] = message;
    return out;
}

/// A channel id given as decimal text (the contract's form) or as a plain unsigned number.
bool readChannelId(const Json::Value& value, uint64_t& id) {
    // More than 20 digits cannot fit in 64 bits, and 20 digits can still overflow past
    // 18446744073709551615; strtoull reports that overflow through ERANGE, which is why errno is
    // cleared just before the call.
    if (value.isString()) {
        const std::string text = value.asString();
        if (text.empty() || text.size() > 20 ||
            !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return false;
        }
        char* end = nullptr;
        errno = 0;
        id = std::strtoull(text.c_str(), &end, 10);
        return errno == 0 && *end == '\0';
    }
    // Only non-negative integers that fit in 64 bits pass; a negative number, a fraction or any
    // other type gives false.
    if (value.isUInt64()) {
        id = value.asUInt64();
        return true;
    }
    return false;
}

bool readInt(const Json::Value& object, const char* name, int& out) {
    if (!object.isMember(name)) {
        return true;  // optional; keeps its default
    }
    // A value that is present but of another type, such as the text "1", 1.5 or null, fails the
    // request instead of keeping the default.
    if (!object[name].isInt()) {
        return false;
    }
    out = object[name].asInt();
    return true;
}

/// A member of the request's "room", 0 when it is missing or not an unsigned 32-bit number.
uint32_t roomField(const Json::Value& request, const char* name) {
    const Json::Value& room = request["room"];
    return room.isObject() && room[name].isUInt() ? room[name].asUInt() : 0;
}

/// A random channel id above kChannelIdBase, so that ids cannot be guessed from one another.
uint64_t randomChannelId() {
    const std::string hex = randomHex(8);
    const uint64_t random = std::strtoull(hex.c_str(), nullptr, 16);
    // random % span lands in [0, span), so the id runs from kChannelIdBase + 1 up to exactly 2^63.
    const uint64_t span = (uint64_t(1) << 63) - MediaService::kChannelIdBase;
    return MediaService::kChannelIdBase + 1 + random % span;
}

Json::Value textArray(const std::vector<std::string>& texts) {
    Json::Value list(Json::arrayValue);
    for (const std::string& text : texts) {
        list.append(text);
    }
    return list;
}

}  // namespace

// With no server config there is no control client; handle then skips the file and hook routes and
// answers the JSON routes with kNoMediaServer.
MediaService::MediaService(PlatformState& state, std::optional<MediaServerConfig> server)
    : m_state(state), m_server(std::move(server)) {
    if (m_server) {
        m_control = std::make_unique<MediaServerControl>(m_server->httpPort);
    }
}

MediaService::~MediaService() = default;

void MediaService::handle(const httplib::Request& request, const std::string& route,
                          const std::string& body, httplib::Response& response) {
    const std::string files = "media/files/";
    const std::string hooks = "media/hooks/";
    // Files and hooks lose their prefix and are handled before any signature check; without a
    // media server these routes fall through to the 404 below.
    if (m_server && request.method == "GET" && route.compare(0, files.size(), files) == 0) {
        serveFile(route.substr(files.size()), response);
        return;
    }
    if (m_server && request.method == "POST" && route.compare(0, hooks.size(), hooks) == 0) {
        handleHook(route.substr(hooks.size()), parseFormBody(body), response);
        return;
    }
    Handler handler = nullptr;
    if (route == "media/publisher/key") {
        handler = &MediaService::issueKey;
    } else if (route == "media/streamer/start") {
        handler = &MediaService::startStreamer;
    } else if (route == "media/streamer/stop") {
        handler = &MediaService::stopStreamer;
    } else if (route == "media/recorder/start") {
        handler = &MediaService::startRecorder;
    } else if (route == "media/recorder/stop") {
        handler = &MediaService::stopRecorder;
    }
    // A known route requested with any method other than POST gets the same 404.
    if (handler == nullptr || request.method != "POST") {
        sendJson(response, answer(404, "unknown media path"), 404);
        return;
    }
    Json::Value input;
    const bool keyRequest = handler == &MediaService::issueKey;
    // issueKey needs a room object, while the other four handlers need param; each requires a
    // non-empty identifier text.
    if (!parseJson(body, input) || !input.isObject() || !input["identifier"].isString() ||
        input["identifier"].asString().empty() ||
        !(keyRequest ? input["room"].isObject() : input["param"].isObject())) {
        sendJson(response, answer(kBadRequest, keyRequest ? "the body must be a JSON object with "
                                                            "identifier and room"
                                                          : "the body must be a JSON object with "
                                                            "identifier and param"));
        return;
    }
    const std::string identifier = input["identifier"].asString();
    const std::string scheme = "Bearer ";
    const std::string authorization = request.get_header_value("Authorization");
    // A header without the exact, case-sensitive "Bearer " prefix counts as no token.
    const std::string presented = authorization.compare(0, scheme.size(), scheme) == 0
                                      ? authorization.substr(scheme.size())
                                      : std::string();
    const std::string current = currentSignature(identifier);
    // An unknown user gives an empty current signature, and both empty cases are refused, so an
    // empty token never matches an empty stored signature.
    if (presented.empty() || current.empty() || !constantTimeEquals(current, presented)) {
        sendJson(response, answer(kSignatureRefused, "the user signature is not valid for " +
                                                         toValidUtf8(identifier)));
        return;
    }
    // The server check comes after the signature check, so a caller who fails authentication gets
    // kSignatureRefused, never kNoMediaServer.
    if (!m_server) {
        sendJson(response, answer(kNoMediaServer, "this platform runs without a media server"));
        return;
    }
    // The accepted token goes to the handler as its signature argument; of the handlers here, only
    // issueKey reads it.
    sendJson(response, (this->*handler)(input, identifier, presented));
}

std::string MediaService::currentSignature(const std::string& identifier) const {
    return m_state.read([&](const PlatformData& data) {
        const User* user = data.userById(identifier);
        return user == nullptr ? std::string() : user->userSign;
    });
}

Json::Value MediaService::issueKey(const Json::Value& request, const std::string& identifier,
                                   const std::string& signature) {
    const Json::Value& room = request["room"];
    // Only relationId is read from room; the streamName and key returned are whatever StreamKeys
    // issued for this identifier, relation and signature.
    if (!room["relationId"].isUInt()) {
        return answer(kBadRequest, "room.relationId must be an unsigned 32-bit number");
    }
    const StreamKeys::Issued issued =
        m_keys.issue(identifier, room["relationId"].asUInt(), signature);
    Json::Value out = answer(0, "");
    out["streamName"] = issued.streamName;
    out["key"] = issued.key;
    return out;
}

Json::Value MediaService::playUrls(const std::string& channelStream, int firstKind) const {
    Json::Value urls(Json::arrayValue);
    auto add = [&](int encodeType, const std::string& url) {
        Json::Value item(Json::objectValue);
        item["encodeType"] = encodeType;
        item["url"] = url;
        item["rateType"] = 0;
        urls.append(item);
    };
    const std::string hls = "http://127.0.0.1:" + std::to_string(m_server->httpPort) + "/hls/" +
                            channelStream + ".m3u8";
    const std::string rtmp =
        "rtmp://127.0.0.1:" + std::to_string(m_server->rtmpPort) + "/channel/" + channelStream;
    // Callers take the first URL as the one to announce, so the kind asked for comes first.
    if (firstKind == kEncodeRtmp) {
        add(kEncodeRtmp, rtmp);
        add(kEncodeHls, hls);
    } else {
        add(kEncodeHls, hls);
        add(kEncodeRtmp, rtmp);
    }
    return urls;
}

Json::Value MediaService::startStreamer(const Json::Value& request, const std::string& identifier,
                                        const std::string&) {
    const Json::Value& param = request["param"];
    Channel channel;
    channel.identifier = identifier;
    channel.roomId = roomField(request, "roomId");
    channel.relationId = roomField(request, "relationId");
    int encode = kEncodeHls;
    if (!param["channelName"].isString() || param["channelName"].asString().empty() ||
        !readInt(param, "videoSource", channel.videoSource) || !readInt(param, "encode", encode)) {
        return answer(kBadRequest, "param needs a channelName; videoSource and encode are ints");
    }
    channel.channelName = param["channelName"].asString();

    std::unique_lock<std::mutex> lock(m_mutex);
    // The caller must be publishing in this relation, because the relay carries that publisher's
    // stream.
    auto publisher = std::find_if(m_publishers.begin(), m_publishers.end(), [&](const auto& p) {
        return p.identifier == identifier && p.relationId == channel.relationId;
    });
    if (publisher == m_publishers.end()) {
        return answer(kNotPublishing, "no stream of this member is being published in that room");
    }
    channel.memberStream = publisher->streamName;
    // The relay carries a member stream to one channel at a time: asking again answers the
    // channel that runs already.
    auto running = std::find_if(m_channels.begin(), m_channels.end(), [&](const Channel& c) {
        return c.running && c.memberStream == channel.memberStream;
    });
    if (running == m_channels.end()) {
        // The public channelStream comes from randomHex, separate from the member's own stream
        // name; it names the marker file and appears in both play URLs.
        channel.channelId = randomChannelId();
        channel.channelStream = randomHex(16);
        channel.urls = playUrls(channel.channelStream, encode);
        channel.startedAt = nowSeconds();
        // The marker lets the media server's HTTP side serve the channel's playlist.
        std::ofstream(m_server->folder + "/channels/" + channel.channelStream).put('\n');
        m_channels.push_back(channel);
    } else {
        // A repeat call returns the existing channel with its URLs reordered for this request's
        // encode; the stored channel keeps its original URLs and name, since only this copy
        // changes.
        channel = *running;
        channel.urls = playUrls(channel.channelStream, encode);
    }
    // The id is copied because wait_for releases the mutex, and m_channels may change meanwhile,
    // which can invalidate iterators into it.
    const uint64_t channelId = channel.channelId;
    // Answer once the relay publishes under the public name (within a second or so), so that the
    // URLs play at once; a relay that does not come leaves the channel waiting for it.
    m_relayChanged.wait_for(lock, kRelayWait, [&] {
        // The predicate looks the channel up by id on every wake-up; the wait also ends if the
        // channel stops, and after kRelayWait the answer goes out either way.
        return std::any_of(m_channels.begin(), m_channels.end(), [&](const Channel& c) {
            return c.channelId == channelId && (c.relayed || !c.running);
        });
    });
    // The reply has the same shape whether or not the relay arrived, with tapeId always 0.
    Json::Value out = answer(0, "");
    out["urls"] = channel.urls;
    out["channelId"] = std::to_string(channelId);
    out["tapeId"] = 0;
    return out;
}

Json::Value MediaService::stopStreamer(const Json::Value& request, const std::string& identifier,
                                       const std::string&) {
    const Json::Value& ids = request["channelIds"];
    if (!ids.isArray() || ids.empty()) {
        return answer(kBadRequest, "channelIds must be a non-empty array");
    }
    std::vector<uint64_t> wanted;
    for (const Json::Value& value : ids) {
        uint64_t id = 0;
        // One malformed id rejects the whole request before any channel is looked up.
        if (!readChannelId(value, id)) {
            return answer(kBadRequest, "channel ids are decimal texts");
        }
        wanted.push_back(id);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Pointers into m_channels stay valid here because the lock is held and nothing is added
    // before they are used.
    std::vector<Channel*> found;
    for (uint64_t id : wanted) {
        auto it = std::find_if(m_channels.begin(), m_channels.end(), [&](const Channel& c) {
            return c.channelId == id && c.running && c.identifier == identifier;
        });
        if (it == m_channels.end()) {
            // Nothing ends unless every id names a running channel of the caller.
            return answer(kUnknownChannel, "no running channel " + std::to_string(id));
        }
        found.push_back(&*it);
    }
    bool confirmed = true;
    for (Channel* channel : found) {
        // The call sits before the &&, so each found channel is ended even after an earlier one
        // was not confirmed.
        confirmed = endChannelLocked(*channel) && confirmed;
    }
    if (!confirmed) {
        return answer(kMediaServerFailed,
                      "the channel ended, but the media server did not confirm dropping its relay");
    }
    return answer(0, "");
}

Json::Value MediaService::startRecorder(const Json::Value& request, const std::string& identifier,
                                        const std::string&) {
    const Json::Value& param = request["param"];
    Recording recording;
    recording.identifier = identifier;
    recording.roomId = roomField(request, "roomId");
    recording.relationId = roomField(request, "relationId");
    if (!param["fileName"].isString() || param["fileName"].asString().empty() ||
        !readInt(param, "recordType", recording.recordType) ||
        !readInt(param, "classId", recording.classId)) {
        return answer(kBadRequest, "param needs a fileName; recordType and classId are ints");
    }
    // Type 0 and type 1 are the only accepted types; they tell a caller's two recordings of one
    // fileName apart.
    if (recording.recordType != 0 && recording.recordType != 1) {
        return answer(kBadRequest, "recordType is 0 or 1");
    }
    recording.fileName = param["fileName"].asString();
    recording.startedAt = nowSeconds();
    // The stream comes from the keys issued for this relation; an empty name never counts as live
    // below, so that recording waits.
    recording.streamName = m_keys.streamOf(identifier, recording.relationId);
    std::lock_guard<std::mutex> lock(m_mutex);
    // One caller runs at most one recording per file name and record type: the client tells
    // its two recordings apart by the type alone.
    if (findRunningRecordingLocked(identifier, recording.fileName, recording.recordType)) {
        return answer(kAlreadyRecording, "this recording runs already");
    }
    recording.id = m_nextRecordingId++;
    m_recordings.push_back(std::move(recording));
    // The reference is taken right after push_back and is used only while the lock is held and
    // before anything else is pushed.
    Recording& added = m_recordings.back();
    const bool live = std::any_of(m_publishers.begin(), m_publishers.end(), [&](const auto& p) {
        return !added.streamName.empty() && p.streamName == added.streamName;
    });
    // Only Failed undoes the entry, and pop_back removes this recording because it is still last;
    // NotFound keeps it waiting for a publish.
    if (live && startRecorderLocked(added, 0) == MediaServerControl::Outcome::Failed) {
        m_recordings.pop_back();
        return answer(kMediaServerFailed, "the media server did not start the recorder");
    }
    // Otherwise the recorder starts when the member's stream is published.
    return answer(0, "");
}

Json::Value MediaService::stopRecorder(const Json::Value& request, const std::string& identifier,
                                       const std::string&) {
    const Json::Value& param = request["param"];
    int recordType = 0;
    // Unlike start, an empty fileName is accepted here; it cannot match a running recording, since
    // start refuses empty names.
    if (!param["fileName"].isString() || !readInt(param, "recordType", recordType)) {
        return answer(kBadRequest, "param needs a fileName; recordType is an int");
    }
    uint64_t recordingId = 0;
    bool confirmed = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Recording* running =
            findRunningRecordingLocked(identifier, param["fileName"].asString(), recordType);
        if (running == nullptr) {
            return answer(kNotRecording, "no such recording runs");
        }
        confirmed = stopRecordingLocked(*running);
        // The id is kept, not the pointer, because the Recording can move in m_recordings once the
        // lock is released.
        recordingId = running->id;
    }
    Json::Value out = answer(confirmed ? 0 : kMediaServerFailed,
                             confirmed ? "" : "the media server did not stop the recorder");
    // The file list is gathered after the lock is released and is sent even when the media server
    // did not confirm the stop.
    out["files"] = textArray(keepRecordedFiles(recordingId));
    return out;
}

// The caller must hold m_mutex; the returned pointer into m_recordings is valid only as long as
// that lock is held and the vector does not grow.
MediaService::Recording* MediaService::findRunningRecordingLocked(const std::string& identifier,
                                                                  const std::string& fileName,
                                                                  int recordType) {
    for (Recording& recording : m_recordings) {
        if (recording.running && recording.identifier == identifier &&
            recording.fileName == fileName && recording.recordType == recordType) {
            return &recording;
        }
    }
    return nullptr;
}

bool MediaService::handleAdmin(const std::string& method, const std::string& route,
                               const Json::Value&, Json::Value& data, std::string&) {
    // Only these three GET routes are handled; any other route or method returns false and leaves
    // data untouched.
    if (method == "GET" && route == "media/channels") {
        data = channelsJson();
    } else if (method == "GET" && route == "media/recordings") {
        data = recordingsJson();
    } else if (method == "GET" && route == "media/publishers") {
        data = publishersJson();
    } else {
        return false;
    }
    return true;
}

// Channel ids go out as decimal text, as in startStreamer's answer, and client-given names pass
// through toValidUtf8 before being added to the JSON.
Json::Value MediaService::channelsJson() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value list(Json::arrayValue);
    for (const Channel& channel : m_channels) {
        Json::Value item(Json::objectValue);
        item["channelId"] = std::to_string(channel.channelId);
        item["identifier"] = toValidUtf8(channel.identifier);
        item["roomId"] = channel.roomId;
        item["relationId"] = channel.relationId;
        item["channelName"] = toValidUtf8(channel.channelName);
        item["videoSource"] = channel.videoSource;
        item["memberStream"] = channel.memberStream;
        item["channelStream"] = channel.channelStream;
        item["urls"] = channel.urls;
        item["running"] = channel.running;
        item["relayed"] = channel.relayed;
        item["startedAt"] = Json::Int64(channel.startedAt);
        item["endedAt"] = Json::Int64(channel.endedAt);
        list.append(item);
    }
    return list;
}

// Lists every recording in m_recordings under the lock, with its running and recorderOn flags and
// its collected files.
Json::Value MediaService::recordingsJson() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value list(Json::arrayValue);
    for (const Recording& recording : m_recordings) {
        Json::Value item(Json::objectValue);
        item["identifier"] = toValidUtf8(recording.identifier);
        item["fileName"] = toValidUtf8(recording.fileName);
        item["recordType"] = recording.recordType;
        item["classId"] = recording.classId;
        item["roomId"] = recording.roomId;
        item["relationId"] = recording.relationId;
        item["streamName"] = recording.streamName;
        item["running"] = recording.running;
        item["recorderOn"] = recording.recorderOn;
        item["startedAt"] = Json::Int64(recording.startedAt);
        item["stoppedAt"] = Json::Int64(recording.stoppedAt);
        item["files"] = textArray(recording.files);
        list.append(item);
    }
    return list;
}

// Lists every current publisher under the lock; since is a 64-bit time value, like the other
// timestamps.
Json::Value MediaService::publishersJson() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value list(Json::arrayValue);
    for (const Publisher& publisher : m_publishers) {
        Json::Value item(Json::objectValue);
        item["streamName"] = publisher.streamName;
        item["identifier"] = toValidUtf8(publisher.identifier);
        item["relationId"] = publisher.relationId;
        item["since"] = Json::Int64(publisher.since);
        list.append(item);
    }
    return list;
}

}  // namespace platform
