#include "MediaFixture.h"

#include "PlatformHttp.h"

#include <curl/curl.h>

#include <chrono>
#include <thread>

namespace mediatest {

using vantrel::testsupport::PlatformProcess;

namespace {

/// Generous limit of every wait for an outcome; correct runs take a few seconds at most.
constexpr auto kSafetyLimit = std::chrono::seconds(30);

size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

std::string compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

}  // namespace

Json::Value postWithBearer(const std::string& url, const std::string& body,
                           const std::string& signature) {
    std::string reply;
    CURL* curl = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    if (!signature.empty()) {
        headers = curl_slist_append(headers, ("Authorization: Bearer " + signature).c_str());
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 30000L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    const CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return code == CURLE_OK ? vantrel::testsupport::parseJson(reply) : Json::Value();
}

void MediaTest::SetUp() {
    m_media = std::make_unique<MediaServerProcess>();
    m_platform = std::make_unique<PlatformProcess>("", false, m_media->platformArgs());
    ASSERT_TRUE(m_platform->running()) << m_platform->startError();
    m_media->start(m_platform->port());
}

Login MediaTest::login() {
    const Json::Value reply = m_platform->postJson(
        "sign/pcLogin", {{"phone", "13900000001"},
                         {"pwd", vantrel::testsupport::loginDigest("demo1234")},
                         {"device", "PC"}});
    EXPECT_TRUE(reply["success"].asBool());
    return {reply["data"]["userId"].asString(), reply["data"]["userSign"].asString()};
}

Json::Value MediaTest::requestBody(const Login& who, const Json::Value& param,
                                   uint32_t relationId) {
    Json::Value body(Json::objectValue);
    body["identifier"] = who.userId;
    body["room"]["roomId"] = 1;
    body["room"]["relationId"] = relationId;
    body["param"] = param;
    return body;
}

Json::Value MediaTest::call(const std::string& route, const Json::Value& body, const Login& who) {
    return postWithBearer(m_platform->baseUrl() + "media/" + route, compact(body), who.userSign);
}

StreamKey MediaTest::issueKey(const Login& who, uint32_t relationId) {
    Json::Value body(Json::objectValue);
    body["identifier"] = who.userId;
    body["room"]["roomId"] = 1;
    body["room"]["relationId"] = relationId;
    const Json::Value reply = call("publisher/key", body, who);
    EXPECT_EQ(reply["code"].asInt(), 0) << reply["message"].asString();
    return {reply["streamName"].asString(), reply["key"].asString()};
}

std::string MediaTest::publishUrl(const StreamKey& key) const {
    return m_media->rtmpUrl() + "/" + key.streamName + "?key=" + key.key;
}

std::unique_ptr<Publisher> MediaTest::publishAccepted(const StreamKey& key) {
    auto publisher = std::make_unique<Publisher>(publishUrl(key));
    EXPECT_TRUE(eventually([&] {
        for (const Json::Value& item : readBack("publishers")) {
            if (item["streamName"].asString() == key.streamName) {
                return true;
            }
        }
        return false;
    })) << "the publisher was not accepted";
    return publisher;
}

Json::Value MediaTest::readBack(const std::string& what) {
    return m_platform->adminGet("media/" + what);
}

bool MediaTest::eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kSafetyLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

}  // namespace mediatest
