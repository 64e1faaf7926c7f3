// The live screen against a platform stand-in that answers late or not at all: the GUI thread
// keeps turning, and once the platform is back the screen catches up and the reachability is told.
#include <json/reader.h>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <vector>

#include "ControllerFixture.h"
#include "GuiWatchdog.h"
#include "controller/DirectOpt.h"
#include "session/CUserInfo.h"
#include "webapi/CWebApi.h"

namespace {

using namespace std::chrono_literals;
using vantrel::testsupport::FaultSpec;

constexpr int kPatienceMs = 30000;
const char* const kPolledRoutes[] = {"live/updateRoomLiving", "viewMember/livingMember",
                                     "live/liveDataInfo", "live/askQueList"};

class PlatformOutage : public ControllerFixture {
protected:
    /// Logs in, takes the demo room that runs and goes live, with every poll a few times a
    /// second instead of every few seconds.
    void goLiveWithQuickPolling() {
        logInTeacher();
        LivePolling::Intervals quick;
        quick.heartbeat = 50ms;
        quick.audience = 50ms;
        quick.questions = 50ms;
        quick.microphone = 50ms;
        m_controller->livePolling().setIntervals(quick);
        QObject::connect(&m_controller->livePolling(), &LivePolling::platformReachableChanged,
                         &m_receiver,
                         [this](bool reachable) { m_reachability.push_back(reachable); });
        ASSERT_TRUE(m_controller->set_room("20001"));
        ASSERT_TRUE(m_controller->star_direct(0));
    }

    QObject m_receiver;
    std::vector<bool> m_reachability;
};

Json::Value parsed(const QVariant& text) {
    Json::Value value;
    Json::Reader().parse(text.toString().toStdString(), value);
    return value;
}

TEST_F(PlatformOutage, APlatformThatAnswersLateNeverHoldsTheScreen) {
    goLiveWithQuickPolling();
    QSignalSpy figures(m_controller.get(), &DirectOpt::user_living_data);
    QSignalSpy questions(m_controller.get(), &DirectOpt::getQuestionMessageListSign);
    // Every route the polling asks answers seconds late. (Requests the controller makes on the
    // GUI thread by design, such as the failure report of the push this fixture cannot make, are
    // left on time.)
    for (const char* route : kPolledRoutes) {
        FaultSpec late;
        late.path = route;
        late.delayMs = 3000;
        m_platform.setFault(late);
    }

    // Every poll of the screen still comes through, and the GUI thread never waits for one.
    GuiWatchdog watchdog;
    ASSERT_TRUE(QTest::qWaitFor([&] { return figures.count() >= 1 && questions.count() >= 2; },
                                kPatienceMs));
    EXPECT_LT(watchdog.longestGapMs(), GuiWatchdog::kBlockedMs);
    EXPECT_GE(m_platform.requestsTo("live/updateRoomLiving").size(), 2u);
    EXPECT_TRUE(m_reachability.empty()) << "a late answer is still an answer";
}

TEST_F(PlatformOutage, AfterAnOutageTheFiguresCatchUpAndReachabilityIsTold) {
    goLiveWithQuickPolling();
    QSignalSpy figures(m_controller.get(), &DirectOpt::user_living_data);
    ASSERT_TRUE(figures.wait(kPatienceMs));

    FaultSpec dropped;
    dropped.path = "*";
    dropped.drop = true;
    m_platform.setFault(dropped);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_reachability.empty(); }, kPatienceMs));
    EXPECT_EQ(m_reachability, std::vector<bool>{false});

    // What changes while the platform is away shows once it answers again.
    m_platform.setStatistics(m_session->liveId, 4242, 17);
    m_platform.clearFaults();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !figures.isEmpty() && parsed(figures.last().at(0))["coin"].asInt64() == 4242;
        },
        kPatienceMs));
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_reachability.size() >= 2; }, kPatienceMs));
    EXPECT_EQ(m_reachability, (std::vector<bool>{false, true}));
}

}  // namespace
