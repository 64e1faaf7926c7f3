#pragma once

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>

#include "MediaServerProcess.h"
#include "PlatformProcess.h"

namespace mediabench {

/// The room the test-support member (avtest::PublishingMember) enters.
constexpr uint32_t kMemberRelationId = 5001;

/// One web login of the demo teacher.
struct Login {
    std::string userId;
    std::string userSig;  ///< a secret: handed to the member process, never printed
};

/// A stream name and its publish URL.
struct PublishTarget {
    std::string streamName;
    std::string url;  ///< carries the stream key: never print it
};

/// The servers a live broadcast needs, started for the run on free loopback ports: the platform
/// stand-in with its media service and a media server (nginx with its RTMP module) whose hooks
/// go to it; and a working folder whose avengine.ini points the library at them. Everything is
/// stopped and removed by the destructor.
///
/// Threading: use one object from one thread. Throws std::runtime_error when a server does not
/// start or the stand-in refuses a call.
class LiveStack {
public:
    LiveStack();
    ~LiveStack();
    LiveStack(const LiveStack&) = delete;
    LiveStack& operator=(const LiveStack&) = delete;

    /// Rewrites avengine.ini in workDir(): local rooms, these servers, publishing on or off.
    void writeLibraryConfig(bool publish) const;
    const std::string& workDir() const { return m_workDir; }

    /// Logs the demo teacher in (a new login: the previous one's keys and publisher end).
    Login login() const;

    /// Where this login publishes in `relationId`, with the key the stand-in gives it.
    PublishTarget publishTarget(const Login& login, uint32_t relationId) const;
    /// The URL other members play the stream `streamName` from.
    std::string playUrl(const std::string& streamName) const;
    /// Waits until the stand-in counts `streamName` as published; false after `seconds`.
    bool waitForPublisher(const std::string& streamName, int seconds) const;

    /// POSTs `body` (JSON) to "media/<route>" with the login's signature; the parsed answer.
    Json::Value callMedia(const std::string& route, const Json::Value& body,
                          const Login& login) const;

    const MediaServerProcess& media() const { return *m_media; }

private:
    std::unique_ptr<MediaServerProcess> m_media;
    std::unique_ptr<vantrel::testsupport::PlatformProcess> m_platform;
    std::string m_workDir;
};

}  // namespace mediabench
