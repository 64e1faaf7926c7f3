#include <json/reader.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

#include "ControllerFixture.h"
#include "controller/DirectOpt.h"
#include "session/CUserInfo.h"
#include "webapi/CWebApi.h"

namespace {

TEST_F(ControllerFixture, AppointmentIsBookedAndReadBack) {
    logInTeacher();
    EXPECT_TRUE(m_controller->set_appointment("20002", QString::fromUtf8("周末复盘"),
                                              "2099-01-02 20:00:00"));
    Json::Value info;
    ASSERT_TRUE(
        Json::Reader().parse(m_controller->getAppointmentInfo("20002").toStdString(), info));
    EXPECT_EQ(info["liveTitle"].asString(), "周末复盘");
    // Only the date part is compared, so the test does not depend on how the platform formats the
    // time of day.
    EXPECT_EQ(info["startLiveTime"].asString().substr(0, 10), "2099-01-02");
}

TEST_F(ControllerFixture, AppointmentInThePastOrForAnUnknownRoomIsRefused) {
    logInTeacher();
    // Clearing here means the two refusals below are the only boxes counted, whatever logging in
    // showed.
    m_messageBoxes.clear();
    EXPECT_FALSE(m_controller->set_appointment("20002", "t", "2001-01-01 10:00:00"));
    EXPECT_FALSE(m_controller->set_appointment("nope", "t", "2099-01-01 10:00:00"));
    // One box per refused booking, in call order: the past time gives the time message, the
    // unknown room the general error.
    ASSERT_EQ(m_messageBoxes.size(), 2);
    EXPECT_EQ(m_messageBoxes[0], QString::fromUtf8("预约失败！预约时间不能超过当前系统时间。"));
    EXPECT_EQ(m_messageBoxes[1], QString::fromUtf8("系统异常，请重新尝试。"));
    // An unknown room reads back as an empty string, not as JSON.
    EXPECT_EQ(m_controller->getAppointmentInfo("nope"), QString());
}

TEST_F(ControllerFixture, NoticeAndShareCodeComeFromThePlatform) {
    logInTeacher();
    Json::Value notice;
    ASSERT_TRUE(Json::Reader().parse(m_controller->system_notice().toStdString(), notice));
    EXPECT_FALSE(notice["title"].asString().empty());
    ASSERT_TRUE(m_controller->set_room("20001"));
    EXPECT_TRUE(m_controller->getQRcodeShare().startsWith("http://127.0.0.1:"));
}

TEST_F(ControllerFixture, ClipboardGetsTheShareLinkWhateverQmlPasses) {
    logInTeacher();
    ASSERT_TRUE(m_controller->set_room("20001"));
    // The argument is passed only to show it has no effect: the clipboard still receives the
    // room's share link.
    m_controller->copyClipboard("ignored");
    EXPECT_TRUE(
        QGuiApplication::clipboard()->text().endsWith("share-live.html?params=30001,10001"));
    EXPECT_EQ(m_messageBoxes.last(), QString::fromUtf8("已成功复制您的直播地址"));
}

TEST_F(ControllerFixture, OwnIdIsRecognisedExactly) {
    logInTeacher();
    EXPECT_TRUE(m_controller->isItself("10001"));
    // Both a prefix and a trailing space are rejected, so the match is exact and untrimmed.
    EXPECT_FALSE(m_controller->isItself("1000"));
    EXPECT_FALSE(m_controller->isItself("10001 "));
}

TEST_F(ControllerFixture, ChatAndModerationNeedABroadcastAndAnotherViewer) {
    logInTeacher();
    ASSERT_TRUE(m_controller->set_room("20001"));
    // Requests made while logging in and selecting the room are dropped, so the check below sees
    // only the calls that follow.
    m_platform.clearRequests();
    m_controller->send_talk_msg("hello");
    m_controller->shut_or_out(0, "10001", "me", "", "1");
    // No request at all: chat is not sent while the room is not live, and moderating one's own id
    // (10001) sends nothing.
    EXPECT_TRUE(m_platform.requests().empty()) << "not live, and not another viewer";

    // Another viewer's id yields exactly one event to imvisitor/event, after which that viewer,
    // and only that viewer, counts as muted.
    m_controller->shut_or_out(0, "70001", QString::fromUtf8("张三"), "", "1");
    const auto events = m_platform.requestsTo("imvisitor/event");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].field("toUser"), "70001");
    EXPECT_TRUE(m_controller->isNoChat("70001"));
    EXPECT_FALSE(m_controller->isNoChat("70002"));
}

}  // namespace
