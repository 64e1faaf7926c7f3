#include "MediaFixture.h"

#include "PlatformHttp.h"

#include <chrono>
#include <thread>

namespace mediatest {

using vantrel::testsupport::PlatformProcess;

namespace {

/// Generous limit of every wait for an outcome; correct runs take a few seconds at most.
constexpr auto kSafetyLimit = std::chrono::seconds(30);

// Empty indentation makes the writer put the whole JSON value on one line.
std::string compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

}  // namespace

Json::Value postWithBearer(const std::string& url, const std::string& body,
                           const std::string& signature) {
    const vantrel::testsupport::HttpResult result =
        vantrel::testsupport::httpPostJsonWithBearer(url, body, signature, 30000);
    // A transport failure (nonzero curlCode) gives a null Value without parsing the body.
    return result.curlCode == 0 ? vantrel::testsupport::parseJson(result.body) : Json::Value();
}

void MediaTest::SetUp() {
    m_media = std::make_unique<MediaServerProcess>();
    m_platform = std::make_unique<PlatformProcess>("", false, m_media->platformArgs());
    // If the platform did not start, the assertion returns from SetUp before the media server is
    // started.
    ASSERT_TRUE(m_platform->running()) << m_platform->startError();
    m_media->start(m_platform->port());
}

Login MediaTest::login() {
    const Json::Value reply = m_platform->postJson(
        "sign/pcLogin", {{"phone", "13900000001"},
                         {"pwd", vantrel::testsupport::loginDigest("demo1234")},
                         {"device", "PC"}});
    // EXPECT rather than ASSERT: a failed login still returns, with empty strings.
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
    // Unlike requestBody, this body carries no "param".
    Json::Value body(Json::objectValue);
    body["identifier"] = who.userId;
    body["room"]["roomId"] = 1;
    body["room"]["relationId"] = relationId;
    const Json::Value reply = call("publisher/key", body, who);
    EXPECT_EQ(reply["code"].asInt(), 0) << reply["message"].asString();
    // streamName and key are read from the top level of the reply.
    return {reply["streamName"].asString(), reply["key"].asString()};
}

std::string MediaTest::publishUrl(const StreamKey& key) const {
    return m_media->rtmpUrl() + "/" + key.streamName + "?key=" + key.key;
}

std::string MediaTest::probeUrl(const StreamKey& key) const {
    return probePlayUrl(key.streamName) + "?key=" + key.key;
}

std::string MediaTest::probePlayUrl(const std::string& streamName) const {
    return "rtmp://127.0.0.1:" + std::to_string(m_media->rtmpPort()) + "/probe/" + streamName;
}

std::unique_ptr<Publisher> MediaTest::publishAccepted(const StreamKey& key) {
    // The publisher starts before the wait and is returned even when the wait fails; the failure
    // is recorded by the EXPECT.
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
    // done is tried before the deadline is checked. A condition already true returns at once, and
    // the last try comes no earlier than the limit.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

}  // namespace mediatest
