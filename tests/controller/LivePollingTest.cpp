// The live polling on its own, against a responder that answers late or not at all: what is in
// flight at once, and what stopping does to a request that hangs.
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <vector>

#include "GuiWatchdog.h"
#include "ScriptedServer.h"
#include "controller/LivePolling.h"
#include "webapi/CWebApi.h"

namespace {

using namespace std::chrono_literals;

constexpr int kPatienceMs = 20000;

// Every request of the polling as it reaches the responder (the client sends some with a
// leading slash of their own after the base URL's).
const char* const kPolledPaths[] = {"//live/updateRoomLiving", "/viewMember/livingMember",
                                    "/live/liveDataInfo", "//live/askQueList"};

LivePolling::Intervals every(std::chrono::milliseconds interval) {
    LivePolling::Intervals intervals;
    intervals.heartbeat = interval;
    intervals.audience = interval;
    intervals.questions = interval;
    intervals.microphone = interval;
    return intervals;
}

class LivePollingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_api = std::make_unique<CWebApi>((m_folder.path() + "/http.log").toStdString());
        m_server.reply(R"({"success":true,"code":"0","data":{"list":[],"coin":1}})");
        m_context.apiBaseUrl = m_server.baseUrl();
        m_context.liveId = "30001";
        m_polling = std::make_unique<LivePolling>(m_api.get(), LivePolling::MicrophoneInUse());
        // Queued to this thread, where the test reads them.
        QObject::connect(m_polling.get(), &LivePolling::platformReachableChanged, &m_receiver,
                         [this](bool reachable) { m_reachability.push_back(reachable); });
    }

    QTemporaryDir m_folder;
    ScriptedServer m_server;
    std::unique_ptr<CWebApi> m_api;
    LiveCallContext m_context;
    std::unique_ptr<LivePolling> m_polling;
    QObject m_receiver;
    std::vector<bool> m_reachability;
};

TEST_F(LivePollingTest, ASlowResponderSeesOneRequestOfEachKindAtATime) {
    m_server.delayReplies(300ms);
    // Ticks far more often than the responder answers: each one finds its request in flight.
    m_polling->setIntervals(every(10ms));
    GuiWatchdog watchdog;
    m_polling->startPolls(m_context);
    EXPECT_TRUE(QTest::qWaitFor(
        [this] {
            for (const char* path : kPolledPaths) {
                if (m_server.answered(path) < 3) {
                    return false;
                }
            }
            return true;
        },
        kPatienceMs));
    m_polling->stop();
    for (const char* path : kPolledPaths) {
        EXPECT_EQ(m_server.mostAtOnce(path), 1) << path;
    }
    EXPECT_LT(watchdog.longestGapMs(), GuiWatchdog::kBlockedMs);
    EXPECT_TRUE(m_reachability.empty()) << "a late answer is still an answer";
}

TEST_F(LivePollingTest, StoppingGivesUpAHangingRequestAndDropsItsResult) {
    // Left to itself the heartbeat would wait this long for its reply.
    constexpr int kTransferTimeoutMs = 30000;
    m_api->SetTransferTimeout(kTransferTimeoutMs);
    m_server.hold();
    m_polling->startHeartbeat(m_context);
    m_server.waitForHeldRequest();

    QElapsedTimer stopping;
    stopping.start();
    m_polling->stop();
    EXPECT_LT(stopping.elapsed(), kTransferTimeoutMs) << "stop waited for the transfer's timeout";
    EXPECT_FALSE(m_polling->isRunning());

    // A new run starts afresh, and the given-up beat of the run before never counts as the
    // platform failing: had its result been kept, it would reach this thread before the answer of
    // a poll asked for after the restart.
    m_server.release();
    std::vector<QString> audiences;
    QObject::connect(
        m_polling.get(), &LivePolling::audiencePolled, &m_receiver,
        [&audiences](const QString& members, const QString&) { audiences.push_back(members); });
    m_polling->startHeartbeat(m_context);
    m_polling->runNow(LivePolling::Task::Audience, m_context);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !audiences.empty(); }, kPatienceMs));
    EXPECT_FALSE(audiences.front().isNull());
    EXPECT_TRUE(m_reachability.empty());
}

TEST_F(LivePollingTest, AnUnansweredPollMarksThePlatformUnreachableUntilTheNextAnswer) {
    m_server.reply("");
    m_polling->setIntervals(every(20ms));
    m_polling->startPolls(m_context);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_reachability.empty(); }, kPatienceMs));
    m_server.reply(R"({"success":true,"code":"0","data":null})");
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_reachability.size() >= 2; }, kPatienceMs));
    EXPECT_EQ(m_reachability, (std::vector<bool>{false, true}));
}

}  // namespace
