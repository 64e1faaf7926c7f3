// The platform stand-in's media service: the bytes are a short conversation of requests, each
// introduced by a line "@@ <route>" and followed by its body (JSON for the client routes, a
// url-form for the media server's hooks). "$ID", "$NAME" and "$KEY" in a body stand for the
// demo teacher's identifier and the stream name and key issued last, so that a conversation can
// get a key and then publish with it. Everything stays in memory: the routes that would call the
// media server go to a service without one, and nothing is listening where it would call.
#include <httplib.h>

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DataFile.h"
#include "JsonText.h"
#include "MediaService.h"

namespace {

const char* const kSignature = "fuzz-signature";

struct Request {
    std::string route;
    std::string body;
};

std::vector<Request> splitConversation(const std::string& text) {
    std::vector<Request> requests;
    const std::string mark = "@@ ";
    std::size_t at = text.compare(0, mark.size(), mark) == 0 ? 0 : text.find("\n" + mark);
    while (at != std::string::npos && requests.size() < 8) {
        const std::size_t routeStart = at + (text[at] == '\n' ? 1 : 0) + mark.size();
        const std::size_t routeEnd = text.find('\n', routeStart);
        Request request;
        request.route = text.substr(routeStart, routeEnd - routeStart);
        if (routeEnd == std::string::npos) {
            requests.push_back(std::move(request));
            break;
        }
        at = text.find("\n" + mark, routeEnd);
        request.body = text.substr(routeEnd + 1, at == std::string::npos ? at : at - routeEnd - 1);
        requests.push_back(std::move(request));
    }
    return requests;
}

void replaceAll(std::string& text, const std::string& token, const std::string& value) {
    for (std::size_t at = text.find(token); at != std::string::npos;
         at = text.find(token, at + value.size())) {
        text.replace(at, token.size(), value);
    }
}

/// One service with a media server configured (nothing listens where it points, and the routes
/// sent to it never call it) and one without. They live for the whole run: each holds a thread,
/// and starting two threads per input would make the run wait on the scheduler instead of
/// fuzzing. What a conversation leaves behind is bounded: keys and publishers of one teacher.
struct Fixture {
    std::string folder;
    std::string teacherId;
    std::unique_ptr<platform::PlatformState> state;
    std::unique_ptr<platform::MediaService> withServer;
    std::unique_ptr<platform::MediaService> withoutServer;

    Fixture() {
        char pattern[] = "/tmp/fuzz-media-service-XXXXXX";
        folder = mkdtemp(pattern) != nullptr ? pattern : "/nonexistent";
        platform::PlatformData data =
            platform::DataFile::builtInDemo("fuzz-salt", "http://127.0.0.1:9/");
        teacherId = data.users.front().userId;
        data.users.front().userSign = kSignature;
        state = std::make_unique<platform::PlatformState>(std::move(data), std::string());
        platform::MediaServerConfig server;
        server.rtmpPort = 9;
        server.httpPort = 9;
        server.folder = folder;
        withServer = std::make_unique<platform::MediaService>(*state, server);
        withoutServer = std::make_unique<platform::MediaService>(*state, std::nullopt);
    }
    ~Fixture() {
        withServer.reset();
        withoutServer.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

bool needsMediaServerCall(const std::string& route) {
    return route.rfind("media/streamer/", 0) == 0 || route.rfind("media/recorder/", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    Fixture& f = fixture();
    const std::vector<Request> requests =
        splitConversation(std::string(reinterpret_cast<const char*>(bytes), size));
    if (requests.empty()) {
        return 0;
    }
    std::string streamName;
    std::string key;
    for (const Request& request : requests) {
        std::string body = request.body;
        replaceAll(body, "$ID", f.teacherId);
        replaceAll(body, "$NAME", streamName);
        replaceAll(body, "$KEY", key);
        httplib::Request http;
        http.method = request.route.rfind("media/files/", 0) == 0 ? "GET" : "POST";
        http.headers.emplace("Authorization", std::string("Bearer ") + kSignature);
        httplib::Response response;
        platform::MediaService& service =
            needsMediaServerCall(request.route) ? *f.withoutServer : *f.withServer;
        service.handle(http, request.route, body, response);

        Json::Value answer;
        if (platform::parseJson(response.body, answer) && answer.isObject() &&
            answer["streamName"].isString() && answer["key"].isString()) {
            streamName = answer["streamName"].asString();
            key = answer["key"].asString();
        }
    }
    return 0;
}
