#include <gtest/gtest.h>
#include <stdlib.h>

#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "AvWrapperSupport.h"
#include "MediaServerProcess.h"
#include "PlatformProcess.h"
#include "controller/ConnectionHealth.h"
#include "controller/ConnectionHealthFeed.h"
#include "controller/DirectOpt.h"

namespace {

constexpr int kWaitMs = 30000;

/// The platform stand-in issuing stream keys and a media server whose publish hooks go to it, on
/// free loopback ports, and a working folder of its own whose avengine.ini makes the library
/// publish to them (the library reads it at each room entry).
class MediaEnvironment {
public:
    MediaEnvironment() {
        media = std::make_unique<MediaServerProcess>();
        platform = std::make_unique<vantrel::testsupport::PlatformProcess>(std::string(), false,
                                                                           media->platformArgs());
        if (!platform->running()) {
            return;
        }
        media->start(platform->port());
        char pattern[] = "/tmp/stream-health-XXXXXX";
        m_workDir = mkdtemp(pattern);
        m_previousDir = std::filesystem::current_path();
        std::filesystem::current_path(m_workDir);
        std::ofstream(m_workDir + "/avengine.ini")
            << "[room]\ntransport = local\n[media]\npublish = on\nservice_url = "
            << platform->baseUrl() << "\nrtmp_url = " << media->rtmpUrl() << "\n";
    }
    ~MediaEnvironment() {
        if (!m_previousDir.empty()) {
            std::filesystem::current_path(m_previousDir);
            std::filesystem::remove_all(m_workDir);
        }
        media.reset();
        platform.reset();
    }

    /// The demo teacher's user id and fresh signature from a web login (never printed).
    bool login(std::string& userId, std::string& userSig) const {
        const Json::Value reply = platform->postJson(
            "sign/pcLogin",
            {{"phone", "13900000001"}, {"pwd", vantrel::testsupport::loginDigest("demo1234")}});
        userId = reply["data"]["userId"].asString();
        userSig = reply["data"]["userSign"].asString();
        return reply["success"].asBool() && !userId.empty() && !userSig.empty();
    }

    std::unique_ptr<MediaServerProcess> media;
    std::unique_ptr<vantrel::testsupport::PlatformProcess> platform;

private:
    std::string m_workDir;
    std::filesystem::path m_previousDir;
};

// The whole way from the library's stream reports to what the live screen's light shows: the
// wrapper's session signals, the feed and the figures read off the GUI thread.
TEST(StreamHealth, TheLightFollowsTheMediaServerGoingAndComingBack) {
    MediaEnvironment environment;
    ASSERT_TRUE(environment.platform->running()) << environment.platform->startError();
    std::string userId;
    std::string userSig;
    ASSERT_TRUE(environment.login(userId, userSig));
    avtest::Member member(userId, avtest::freshRoomCode());
    member.session->avConfig.userSig = userSig;
    ASSERT_TRUE(member.startAndEnter());

    DirectOpt controller;
    ConnectionHealth health;
    ConnectionHealthFeed feed(*member.session, controller, health);
    QSignalSpy lost(member.session.get(), &CUserInfo::stream_lost_back);
    QSignalSpy back(member.session.get(), &CUserInfo::stream_restored_back);
    emit controller.direct_isok();
    EXPECT_EQ(health.streamText(), QStringLiteral("推流：正在连接…"));
    ASSERT_EQ(member.wrapper().openCamera(), 0);

    // The first acceptance shows through the figures; the bitrate is the stream's.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return health.streamLevel() == ConnectionHealth::Green && health.bitrateSent() > 0; },
        kWaitMs));

    // The spies record on the library's thread; the light changes once the queued report has
    // reached the GUI thread.
    environment.media->kill();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return health.streamText() == QStringLiteral("推流：连接中断，正在重新连接…"); },
        kWaitMs));
    EXPECT_EQ(health.level(), ConnectionHealth::Amber);
    ASSERT_EQ(lost.count(), 1);
    EXPECT_EQ(lost.first().first().toInt(), 1405);

    environment.media->restart();
    // Pictures dropped while the server was away keep it amber until they age out.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return health.streamText() == QStringLiteral("推流：连接正常"); }, kWaitMs));
    EXPECT_EQ(lost.count(), 1);
    EXPECT_EQ(back.count(), 1);
    EXPECT_GT(health.bitrateSent(), 0u);
}

}  // namespace
