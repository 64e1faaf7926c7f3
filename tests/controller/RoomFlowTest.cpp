#include <json/reader.h>
#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "ControllerFixture.h"
#include "controller/DirectOpt.h"
#include "session/CUserInfo.h"
#include "webapi/CWebApi.h"

namespace {

using vantrel::testsupport::FaultSpec;

// The route at path answers with HTTP status 500. A path of "*" applies to every route, as the
// polling test uses it.
FaultSpec failingWith500(const char* path) {
    FaultSpec fault;
    fault.path = path;
    fault.status = 500;
    return fault;
}

// The parse result is ignored, so unreadable text yields a null value whose size() is 0.
Json::Value parsed(const QVariant& text) {
    Json::Value value;
    Json::Reader().parse(text.toString().toStdString(), value);
    return value;
}

// Three fetches in turn: first a malformed body, then status 500, then no fault. Each get_rooms
// call emits roomsData exactly once. The two failures emit an empty string rather than skipping
// the signal, and the third emits the three demo rooms.
TEST_F(ControllerFixture, AnUnreadableRoomListIsAnnouncedAsAFailure) {
    logInTeacher();
    QSignalSpy rooms(m_controller.get(), &DirectOpt::roomsData);
    FaultSpec broken;
    broken.path = "live/myLiveRoom";
    broken.body = "malformed";
    m_platform.setFault(broken);
    m_controller->get_rooms();
    m_platform.setFault(failingWith500("live/myLiveRoom"));
    m_controller->get_rooms();
    m_platform.clearFaults();
    m_controller->get_rooms();

    ASSERT_EQ(rooms.count(), 3);
    EXPECT_EQ(rooms.at(0).at(0).toString(), QString());
    EXPECT_EQ(rooms.at(1).at(0).toString(), QString());
    EXPECT_EQ(parsed(rooms.at(2).at(0)).size(), 3u);
}

TEST_F(ControllerFixture, UnknownRoomIsRefusedShownAndReported) {
    logInTeacher();
    m_platform.clearRequests();
    m_messageBoxes.clear();
    // Room 99999 is not in the list, so the choice is refused.
    EXPECT_FALSE(m_controller->set_room("99999"));
    // Exactly one box is shown. The earlier clear keeps boxes from login out of the comparison.
    EXPECT_EQ(m_messageBoxes, QStringList{QString::fromUtf8("直播间列表为空!")});
    const auto reports = m_platform.requestsTo("system/errorMsg");
    ASSERT_EQ(reports.size(), 1u);
    // The refusal is reported as errorType BUS with errorCode "0".
    EXPECT_EQ(reports[0].field("errorCode"), "0");
    EXPECT_EQ(reports[0].field("errorType"), "BUS");
}

TEST_F(ControllerFixture, RoomThatIsOverIsCreatedAgainFirst) {
    logInTeacher();
    m_platform.clearRequests();
    // 20003 is the room in state OVER, so choosing it first sends one pcCreateLive for that room.
    EXPECT_TRUE(m_controller->set_room("20003"));
    const auto created = m_platform.requestsTo("live/pcCreateLive");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].field("roomId"), "20003");
    EXPECT_EQ(m_session->roomId, "20003");
    // The session then holds the new broadcast's liveId, not 30003.
    EXPECT_NE(m_session->liveId, "30003") << "a new broadcast replaces the one that is over";
}

TEST_F(ControllerFixture, RoomThatRunsIsTakenWithoutCreating) {
    logInTeacher();
    m_platform.clearRequests();
    // 20001 already runs, so it is taken without creating anything, keeping liveId 30001 and a
    // room code.
    EXPECT_TRUE(m_controller->set_room("20001"));
    EXPECT_TRUE(m_platform.requestsTo("live/pcCreateLive").empty());
    EXPECT_EQ(m_session->liveId, "30001");
    EXPECT_FALSE(m_session->roomCode.empty());
}

TEST_F(ControllerFixture, FailedCreationKeepsTheTeacherOnTheRoomList) {
    logInTeacher();
    m_platform.setFault(failingWith500("live/pcCreateLive"));
    m_messageBoxes.clear();
    // A 500 from pcCreateLive makes set_room return false, with a single box, so the teacher stays
    // on the room list.
    EXPECT_FALSE(m_controller->set_room("20003"));
    EXPECT_EQ(m_messageBoxes, QStringList{QString::fromUtf8("创建直播房间失败, 等待...")});
}

TEST_F(ControllerFixture, RefusedStartReportsAndStaysOffAir) {
    logInTeacher();
    ASSERT_TRUE(m_controller->set_room("20001"));
    m_platform.setFault(failingWith500("live/pcStartLive"));
    m_platform.clearRequests();
    // A 500 from pcStartLive makes star_direct return false. The controller stays off air, and its
    // last report is BUS with code "0".
    EXPECT_FALSE(m_controller->star_direct(0));
    EXPECT_FALSE(m_controller->is_direct());
    const auto reports = m_platform.requestsTo("system/errorMsg");
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().field("errorType"), "BUS");
    EXPECT_EQ(reports.back().field("errorCode"), "0");
}

TEST_F(ControllerFixture, TeardownWhileNotLiveSendsNoEndOfBroadcast) {
    logInTeacher();
    ASSERT_TRUE(m_controller->set_room("20001"));
    m_platform.clearRequests();
    // A room is chosen but star_direct was never called, so closing must not send pcEndLive.
    m_controller->app_close();
    EXPECT_TRUE(m_platform.requestsTo("live/pcEndLive").empty());
}

TEST_F(ControllerFixture, QuestionPollingHandsListAndCountersToTheScreen) {
    logInTeacher();
    ASSERT_TRUE(m_controller->set_room("20001"));
    QSignalSpy list(m_controller.get(), &DirectOpt::getQuestionMessageListSign);
    QSignalSpy counters(m_controller.get(), &DirectOpt::getQuestionMessagesStatusSign);
    m_controller->askMsg_im_timer();
    // The list arrives no later than the counters, so waiting on the counters is enough to expect
    // one of each.
    ASSERT_TRUE(counters.wait());
    ASSERT_EQ(list.count(), 1);
    ASSERT_EQ(counters.count(), 1);
    const Json::Value questions = parsed(list.at(0).at(0));
    ASSERT_TRUE(questions.isArray());
    EXPECT_EQ(questions.size(), 3u);
    const Json::Value status = parsed(counters.at(0).at(0));
    EXPECT_EQ(status[0]["totalCount"].asInt(), m_session->totalCount);
    // The demo room has three questions, all still unanswered, and totalCount matches the
    // session's.
    EXPECT_EQ(status[0]["residualCount"].asInt(), 3);

    const std::string askId = questions[0]["askId"].asString();
    // After the first question's status is set to "2", the next poll's answerdCount, spelled as
    // the platform sends it, becomes 1.
    EXPECT_TRUE(m_controller->setUserQuessionStatus(QString::fromStdString(askId), "2"));
    m_controller->askMsg_im_timer();
    ASSERT_TRUE(counters.wait());
    EXPECT_EQ(parsed(counters.at(1).at(0))[0]["answerdCount"].asInt(), 1);
}

TEST_F(ControllerFixture, AudiencePollingEmitsMembersAndFigures) {
    logInTeacher();
    ASSERT_TRUE(m_controller->set_room("20001"));
    QSignalSpy members(m_controller.get(), &DirectOpt::user_living_member);
    QSignalSpy figures(m_controller.get(), &DirectOpt::user_living_data);
    m_controller->living_member();
    // The members are emitted before the figures, so waiting on the figures covers both.
    ASSERT_TRUE(figures.wait());
    ASSERT_EQ(members.count(), 1);
    ASSERT_EQ(figures.count(), 1);
    EXPECT_EQ(parsed(members.at(0).at(0))["list"].size(), 4u);
    EXPECT_TRUE(parsed(figures.at(0).at(0)).isMember("coin"));
}

TEST_F(ControllerFixture, PollingWithoutAnswersLeavesNoticesInDirectLog) {
    logInTeacher();
    ASSERT_TRUE(m_controller->set_room("20001"));
    // Every route answers 500, so each poll gets no data.
    m_platform.setFault(failingWith500("*"));
    const QString marker = QString::number(QCoreApplication::applicationPid());
    QSignalSpy members(m_controller.get(), &DirectOpt::user_living_member);
    // direct.log lies beside the executable and may hold lines from earlier runs. Reading starts
    // at its size taken before the polls, so only this test's notices are compared; a missing file
    // has size 0.
    QFile log(QCoreApplication::applicationDirPath() + "/direct.log");
    const qint64 logged = log.size();
    m_controller->living_member();
    m_controller->askMsg_im_timer();

    // The notices are written as the polls' results arrive.
    const auto written = [&] {
        if (!log.open(QIODevice::ReadOnly)) {
            return QString();
        }
        log.seek(logged);
        const QString text = QString::fromUtf8(log.readAll());
        log.close();
        return text;
    };
    // Each poll writes its own "data is null" line, ending in CRLF, once its failed result
    // arrives.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QString text = written();
        return text.contains("get_living_member data is null\r\n") &&
               text.contains("get_living_data data is null\r\n") &&
               text.contains("askMsg_im_timer data is null\r\n");
    })) << written().toStdString();
    // A failed audience poll emits no member list.
    EXPECT_EQ(members.count(), 0);
}

}  // namespace
