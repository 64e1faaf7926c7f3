#include "MediaService.h"

#include "ApiServer.h"
#include "Crypto.h"
#include "JsonText.h"
#include "RouteSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

/// Play URL kinds, by the "encodeType" they carry in an answer.
constexpr int kEncodeHls = 1;
constexpr int kEncodeRtmp = 2;
constexpr int kEncodeFlv = 3;

Json::Value answer(int code, const std::string& message) {
    Json::Value out(Json::objectValue);
    out["code"] = code;
    out["message"] = message;
    return out;
}

/// A channel id given as decimal text (the contract's form) or as a plain unsigned number.
bool readChannelId(const Json::Value& value, uint64_t& id) {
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
    if (!object[name].isInt()) {
        return false;
    }
    out = object[name].asInt();
    return true;
}

/// The characters a channel name may bring into a URL path unescaped.
std::string escapePathPart(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

/// A member of the request's "room", 0 when it is missing or not an unsigned 32-bit number.
uint32_t roomField(const Json::Value& request, const char* name) {
    const Json::Value& room = request["room"];
    return room.isObject() && room[name].isUInt() ? room[name].asUInt() : 0;
}

std::string hostOf(const std::string& baseUrl) {
    const std::string scheme = "http://";
    const std::string rest = baseUrl.substr(std::min(baseUrl.size(), scheme.size()));
    return rest.substr(0, rest.find_first_of(":/"));
}

}  // namespace

MediaService::MediaService(PlatformState& state, std::string baseUrl)
    : m_state(state), m_baseUrl(std::move(baseUrl)), m_rtmpBase("rtmp://" + hostOf(m_baseUrl)) {}

void MediaService::handle(const httplib::Request& request, const std::string& route,
                          const std::string& body, httplib::Response& response) {
    using Handler = Json::Value (MediaService::*)(const Json::Value&, const std::string&);
    Handler handler = nullptr;
    if (route == "media/streamer/start") {
        handler = &MediaService::startStreamer;
    } else if (route == "media/streamer/stop") {
        handler = &MediaService::stopStreamer;
    } else if (route == "media/recorder/start") {
        handler = &MediaService::startRecorder;
    } else if (route == "media/recorder/stop") {
        handler = &MediaService::stopRecorder;
    }
    if (handler == nullptr || request.method != "POST") {
        sendJson(response, answer(404, "unknown media path"), 404);
        return;
    }
    Json::Value input;
    if (!parseJson(body, input) || !input.isObject() || !input["identifier"].isString() ||
        input["identifier"].asString().empty() || !input["param"].isObject()) {
        sendJson(response, answer(kBadRequest,
                                  "the body must be a JSON object with identifier "
                                  "and param"));
        return;
    }
    const std::string identifier = input["identifier"].asString();
    if (!signatureValid(identifier, request.get_header_value("Authorization"))) {
        sendJson(response, answer(kSignatureRefused, "the user signature is not valid for " +
                                                         toValidUtf8(identifier)));
        return;
    }
    sendJson(response, (this->*handler)(input, identifier));
}

bool MediaService::signatureValid(const std::string& identifier,
                                  const std::string& authorization) const {
    const std::string scheme = "Bearer ";
    if (authorization.compare(0, scheme.size(), scheme) != 0) {
        return false;
    }
    const std::string presented = authorization.substr(scheme.size());
    const std::string current = m_state.read([&](const PlatformData& data) {
        const User* user = data.userById(identifier);
        return user == nullptr ? std::string() : user->userSign;
    });
    return !current.empty() && constantTimeEquals(current, presented);
}

Json::Value MediaService::playUrls(const std::string& channelName) const {
    const std::string name = escapePathPart(channelName);
    Json::Value urls(Json::arrayValue);
    auto add = [&](int encodeType, const std::string& url) {
        Json::Value item(Json::objectValue);
        item["encodeType"] = encodeType;
        item["url"] = url;
        item["rateType"] = 0;
        urls.append(item);
    };
    add(kEncodeHls, m_baseUrl + "live/" + name + ".m3u8");
    add(kEncodeRtmp, m_rtmpBase + "/live/" + name);
    add(kEncodeFlv, m_baseUrl + "live/" + name + ".flv");
    return urls;
}

Json::Value MediaService::startStreamer(const Json::Value& request, const std::string& identifier) {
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
    channel.urls = playUrls(channel.channelName);
    // The kind asked for comes first: callers take the first URL as the one to announce.
    std::stable_partition(channel.urls.begin(), channel.urls.end(), [&](const Json::Value& url) {
        return url["encodeType"].asInt() == encode;
    });
    channel.startedAt = nowSeconds();
    // The counter is the platform's, so ids stay unique across a persisted restart.
    const uint64_t counter = m_state.modify([](PlatformData& data, std::vector<StateNotice>&) {
        return std::make_pair(++data.nextId, true);
    });
    channel.channelId = kChannelIdBase + counter;

    Json::Value out = answer(0, "");
    out["urls"] = channel.urls;
    out["channelId"] = std::to_string(channel.channelId);
    out["tapeId"] = 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_channels.push_back(std::move(channel));
    return out;
}

Json::Value MediaService::stopStreamer(const Json::Value& request, const std::string& identifier) {
    const Json::Value& ids = request["channelIds"];
    if (!ids.isArray() || ids.empty()) {
        return answer(kBadRequest, "channelIds must be a non-empty array");
    }
    std::vector<uint64_t> wanted;
    for (const Json::Value& value : ids) {
        uint64_t id = 0;
        if (!readChannelId(value, id)) {
            return answer(kBadRequest, "channel ids are decimal texts");
        }
        wanted.push_back(id);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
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
    const int64_t now = nowSeconds();
    for (Channel* channel : found) {
        channel->running = false;
        channel->endedAt = now;
    }
    return answer(0, "");
}

Json::Value MediaService::startRecorder(const Json::Value& request, const std::string& identifier) {
    const Json::Value& param = request["param"];
    Recording recording;
    recording.identifier = identifier;
    recording.roomId = roomField(request, "roomId");
    if (!param["fileName"].isString() || param["fileName"].asString().empty() ||
        !readInt(param, "recordType", recording.recordType) ||
        !readInt(param, "classId", recording.classId)) {
        return answer(kBadRequest, "param needs a fileName; recordType and classId are ints");
    }
    recording.fileName = param["fileName"].asString();
    recording.startedAt = nowSeconds();
    std::lock_guard<std::mutex> lock(m_mutex);
    // One caller runs at most one recording per file name and record type: the client tells
    // its two recordings apart by the type alone.
    for (const Recording& other : m_recordings) {
        if (other.running && other.identifier == identifier &&
            other.fileName == recording.fileName && other.recordType == recording.recordType) {
            return answer(kAlreadyRecording, "this recording runs already");
        }
    }
    m_recordings.push_back(std::move(recording));
    return answer(0, "");
}

Json::Value MediaService::stopRecorder(const Json::Value& request, const std::string& identifier) {
    const Json::Value& param = request["param"];
    int recordType = 0;
    if (!param["fileName"].isString() || !readInt(param, "recordType", recordType)) {
        return answer(kBadRequest, "param needs a fileName; recordType is an int");
    }
    const std::string fileName = param["fileName"].asString();
    std::lock_guard<std::mutex> lock(m_mutex);
    int earlier = 0;
    Recording* running = nullptr;
    for (Recording& recording : m_recordings) {
        if (recording.identifier == identifier && recording.fileName == fileName &&
            recording.recordType == recordType) {
            if (recording.running) {
                running = &recording;
            } else {
                ++earlier;
            }
        }
    }
    if (running == nullptr) {
        return answer(kNotRecording, "no such recording runs");
    }
    running->running = false;
    running->stoppedAt = nowSeconds();
    // Numbered, so that a recording started again under the same name keeps its earlier files.
    running->files.push_back(escapePathPart(fileName) + "_" + std::to_string(recordType) + "_" +
                             std::to_string(earlier + 1) + ".mp4");
    Json::Value out = answer(0, "");
    Json::Value files(Json::arrayValue);
    for (const std::string& file : running->files) {
        files.append(file);
    }
    out["files"] = files;
    return out;
}

bool MediaService::handleAdmin(const std::string& method, const std::string& route,
                               const Json::Value&, Json::Value& data, std::string&) {
    if (method == "GET" && route == "media/channels") {
        data = channelsJson();
    } else if (method == "GET" && route == "media/recordings") {
        data = recordingsJson();
    } else {
        return false;
    }
    return true;
}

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
        item["urls"] = channel.urls;
        item["running"] = channel.running;
        item["startedAt"] = Json::Int64(channel.startedAt);
        item["endedAt"] = Json::Int64(channel.endedAt);
        list.append(item);
    }
    return list;
}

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
        item["running"] = recording.running;
        item["startedAt"] = Json::Int64(recording.startedAt);
        item["stoppedAt"] = Json::Int64(recording.stoppedAt);
        Json::Value files(Json::arrayValue);
        for (const std::string& file : recording.files) {
            files.append(file);
        }
        item["files"] = files;
        list.append(item);
    }
    return list;
}

}  // namespace platform
