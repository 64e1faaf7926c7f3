/*
 * Starts the servers a live-broadcast run needs and wraps the calls the benchmark makes to the
 * platform process. The constructor creates the media server object, starts the platform process
 * with that server's arguments, starts the media server on the platform's port and then makes a
 * temporary working folder. The destructor removes the folder and stops both servers. Later calls
 * build on the platform's base URL and the media server's RTMP URL.
 */
#include "LiveStack.h"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "PlatformHttp.h"

namespace mediabench {

namespace {

/// JSON POST with a bearer signature, as the IM library calls the media service.
std::string postWithBearer(const std::string& url, const std::string& body,
                           const std::string& signature) {
    // Only a transport failure throws; any body that came back is returned for parsing, whatever
    // its HTTP status.
    const vantrel::testsupport::HttpResult result =
        vantrel::testsupport::httpPostJsonWithBearer(url, body, signature);
    if (result.curlCode != 0) {
        throw std::runtime_error("the stand-in's media service did not answer");
    }
    return result.body;
}

}  // namespace

LiveStack::LiveStack() {
    // The stand-in must know the media server's ports and folder, the media server the
    // stand-in's port: pick the ports first, then start the stand-in, then the media server.
    m_media = std::make_unique<MediaServerProcess>();
    m_platform = std::make_unique<vantrel::testsupport::PlatformProcess>(std::string(), false,
                                                                         m_media->platformArgs());
    if (!m_platform->running()) {
        throw std::runtime_error("the platform stand-in did not start: " +
                                 m_platform->startError());
    }
    m_media->start(m_platform->port());
    // mkdtemp replaces the six X characters in place, so afterwards the buffer holds the created
    // folder's path.
    char pattern[] = "/tmp/bench-media-XXXXXX";
    if (!mkdtemp(pattern)) {
        throw std::runtime_error("no temporary folder");
    }
    m_workDir = pattern;
}

LiveStack::~LiveStack() {
    if (!m_workDir.empty()) {
        std::filesystem::remove_all(m_workDir);
    }
    // The servers stop in the reverse order of starting: the media server before the platform
    // process.
    m_media.reset();
    m_platform.reset();
}

void LiveStack::writeLibraryConfig(bool publish) const {
    // Opening the file truncates it, so each call replaces the whole file.
    std::ofstream file(m_workDir + "/avengine.ini");
    file << "[room]\ntransport = local\n[media]\npublish = " << (publish ? "on" : "off")
         << "\nservice_url = " << m_platform->baseUrl() << "\nrtmp_url = " << m_media->rtmpUrl()
         << "\n";
}

Login LiveStack::login() const {
    const Json::Value reply = m_platform->postJson(
        "sign/pcLogin",
        {{"phone", "13900000001"}, {"pwd", vantrel::testsupport::loginDigest("demo1234")}});
    Login login{reply["data"]["userId"].asString(), reply["data"]["userSign"].asString()};
    // A reply that lacks either field counts as a failure even when success is true.
    if (!reply["success"].asBool() || login.userId.empty() || login.userSig.empty()) {
        throw std::runtime_error("the demo teacher's login failed");
    }
    return login;
}

PublishTarget LiveStack::publishTarget(const Login& login, uint32_t relationId) const {
    Json::Value body(Json::objectValue);
    body["identifier"] = login.userId;
    body["room"]["roomId"] = 0;
    body["room"]["relationId"] = relationId;
    const Json::Value reply = callMedia("publisher/key", body, login);
    if (reply["code"].asInt() != 0) {
        throw std::runtime_error("no stream key: code " + std::to_string(reply["code"].asInt()));
    }
    const std::string streamName = reply["streamName"].asString();
    // The publish URL is playUrl plus the key as a query: stream s1 gives <rtmp url>/s1?key=<key>.
    return {streamName, playUrl(streamName) + "?key=" + reply["key"].asString()};
}

std::string LiveStack::playUrl(const std::string& streamName) const {
    return m_media->rtmpUrl() + "/" + streamName;
}

bool LiveStack::waitForPublisher(const std::string& streamName, int seconds) const {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Polls the publisher list every 100 ms, so seconds = 5 allows about 50 polls. With seconds =
    // 0 it returns false without asking at all.
    while (std::chrono::steady_clock::now() < limit) {
        for (const Json::Value& item : m_platform->adminGet("media/publishers")) {
            if (item["streamName"].asString() == streamName) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

Json::Value LiveStack::callMedia(const std::string& route, const Json::Value& body,
                                 const Login& login) const {
    Json::StreamWriterBuilder writer;
    // Empty indentation writes the body as compact single-line JSON.
    writer["indentation"] = "";
    return vantrel::testsupport::parseJson(postWithBearer(
        m_platform->baseUrl() + "media/" + route, Json::writeString(writer, body), login.userSig));
}

}  // namespace mediabench
