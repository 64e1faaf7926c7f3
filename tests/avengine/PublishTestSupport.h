#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AvEngineTestSupport.h"
#include "MediaServerProcess.h"
#include "PlatformProcess.h"

namespace avtest {

/// The platform stand-in issuing stream keys and a media server whose publish hooks go to it,
/// both on free loopback ports for the whole suite, and a working directory of its own whose
/// avengine.ini points the library at them (the library reads it at each room entry).
class PublishEnvironment {
public:
    PublishEnvironment();
    ~PublishEnvironment();

    /// Rewrites avengine.ini with these addresses (defaults: the servers of the suite; an empty
    /// probe URL is the suite's media server's link-test application).
    void writeLibraryConfig(const std::string& serviceUrl, const std::string& rtmpUrl,
                            const std::string& probeUrl = std::string()) const;
    void writeLibraryConfig() const;

    /// "rtmp://127.0.0.1:PORT/<application>" of the suite's media server.
    std::string applicationUrl(const std::string& application) const;

    /// Logs the demo teacher in on the web API: sets the user id and the fresh signature.
    void login(std::string& userId, std::string& userSig) const;

    std::unique_ptr<vantrel::testsupport::PlatformProcess> platform;
    std::unique_ptr<MediaServerProcess> media;
    std::string workDir;

private:
    std::string m_previousDir;
};

/// A suite against one PublishEnvironment, made for the suite; each test logs in again, which
/// also drops the previous test's publisher on the server.
class PublishingSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_environment = new PublishEnvironment(); }
    static void TearDownTestSuite() {
        delete s_environment;
        s_environment = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(s_environment->platform->running());
        s_environment->writeLibraryConfig();
        s_environment->login(m_userId, m_userSig);
    }

    static PublishEnvironment* s_environment;
    Library m_library;
    std::string m_userId;
    std::string m_userSig;
};

/// The room every PublishingMember enters.
constexpr uint32_t kPublishRelationId = 5001;

/// A started context of the logged-in teacher in a room with the given role.
class PublishingMember {
public:
    PublishingMember(Library& library, const std::string& userId, const std::string& userSig,
                     const std::string& role);
    ~PublishingMember();

    /// Opens (or closes) an input device and waits for its completion; returns the result.
    int selectVideo(const std::string& id, bool on);
    int selectAudio(const std::string& id, bool on);

    /// The figures now (asserting the call succeeds).
    avengine::AVStreamStats stats() const;
    /// Polls the figures until the predicate holds; false when it never did (a limit that keeps
    /// a broken library from hanging the run, not an assertion on speed).
    bool waitForStats(const std::function<bool(const avengine::AVStreamStats&)>& predicate,
                      int seconds = 20) const;

    Recorder recorder;
    RecordingDelegate delegate{recorder};
    avengine::AVContext* context = nullptr;

private:
    Library& m_library;
};

}  // namespace avtest
