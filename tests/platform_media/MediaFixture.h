#pragma once

#include "MediaServerProcess.h"
#include "MediaTools.h"
#include "PlatformProcess.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace mediatest {

constexpr int kSignatureRefused = 71001;
constexpr int kBadRequest = 71002;
constexpr int kUnknownChannel = 71003;
constexpr int kNotPublishing = 71006;
constexpr int kNoMediaServer = 71007;
constexpr int kMediaServerFailed = 71008;

/// The room every test publishes in.
constexpr uint32_t kRelationId = 654321;

/// One web login of the demo teacher.
struct Login {
    std::string userId;
    std::string userSign;  ///< a secret: compared, never printed
};

/// A stream name and its publish key (a secret: never printed).
struct StreamKey {
    std::string streamName;
    std::string key;
};

/// JSON POST with a bearer signature; the parsed reply (null when not JSON).
Json::Value postWithBearer(const std::string& url, const std::string& body,
                           const std::string& signature);

/// A media server and a stand-in that fronts it, both fresh for every test.
class MediaTest : public ::testing::Test {
protected:
    void SetUp() override;

    vantrel::testsupport::PlatformProcess& platform() { return *m_platform; }
    MediaServerProcess& media() { return *m_media; }

    Login login();
    /// {"identifier", "room": {"roomId": 1, "relationId"}, "param"} as the IM library sends it.
    static Json::Value requestBody(const Login& who, const Json::Value& param,
                                   uint32_t relationId = kRelationId);
    /// POSTs `body` to "media/<route>" with the login's signature.
    Json::Value call(const std::string& route, const Json::Value& body, const Login& who);
    StreamKey issueKey(const Login& who, uint32_t relationId = kRelationId);
    std::string publishUrl(const StreamKey& key) const;
    /// Where a member tests its link with its key, and where one would play that test.
    std::string probeUrl(const StreamKey& key) const;
    std::string probePlayUrl(const std::string& streamName) const;

    /// Starts a publisher with `key` and waits until the stand-in counts it as publishing.
    std::unique_ptr<Publisher> publishAccepted(const StreamKey& key);
    /// The stand-in's read-back "admin/media/<what>".
    Json::Value readBack(const std::string& what);
    /// Asks `done` again every 100 ms until it holds; false after the safety limit.
    static bool eventually(const std::function<bool()>& done);

    std::unique_ptr<MediaServerProcess> m_media;
    std::unique_ptr<vantrel::testsupport::PlatformProcess> m_platform;
};

}  // namespace mediatest
