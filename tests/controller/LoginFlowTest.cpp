#include <json/reader.h>
#include <QSignalSpy>
#include <QTest>

#include "ControllerFixture.h"
#include "controller/DirectOpt.h"
#include "session/CUserInfo.h"
#include "webapi/CWebApi.h"

namespace {

// One table row: name becomes the test's suffix, and code is what direct_login must return for
// that phone and password.
struct LoginCase {
    const char* name;
    const char* phone;
    const char* password;
    int code;
};

class LoginCodes : public ControllerFixture, public ::testing::WithParamInterface<LoginCase> {};

// Only codes 0 and -9 reach sign/pcLogin. For example, wrongPassword has both fields filled, so
// the request goes out and the platform's refusal comes back as -9, while bothEmpty is answered -1
// without asking.
TEST_P(LoginCodes, AnswerWithTheirCodeAndSendOnlyWhenComplete) {
    const LoginCase& row = GetParam();
    // Drops the requests made during SetUp, so an empty result means this call sent nothing.
    m_platform.clearRequests();
    EXPECT_EQ(m_controller->direct_login(row.phone, row.password, true, false), row.code);
    const bool sent = !m_platform.requestsTo("sign/pcLogin").empty();
    EXPECT_EQ(sent, row.code == 0 || row.code == -9);
}

INSTANTIATE_TEST_SUITE_P(Form, LoginCodes,
                         ::testing::Values(LoginCase{"bothEmpty", "", "", -1},
                                           LoginCase{"nameEmpty", "", "x", -2},
                                           LoginCase{"passwordEmpty", "13900000001", "", -3},
                                           LoginCase{"wrongPassword", "13900000001", "wrong", -9},
                                           LoginCase{"unknownUser", "13911112222", "demo1234", -9},
                                           LoginCase{"teacher", "13900000001", "demo1234", 0}),
                         [](const ::testing::TestParamInfo<LoginCase>& info) {
                             // The row's name becomes the instance name, so gtest needs it to hold
                             // only letters, digits or underscores.
                             return std::string(info.param.name);
                         });

// One platform fault. Except for the unreachable row, status, delayMs and body are copied into a
// FaultSpec on sign/pcLogin.
struct NetworkFaultCase {
    const char* name;
    bool unreachable;  ///< the configured address has no server at all
    int status;
    int delayMs;
    const char* body;
};

class LoginNetworkFaults : public ControllerFixture,
                           public ::testing::WithParamInterface<NetworkFaultCase> {};

// The right name and password, and a platform that gives no login reply: the teacher is told
// that the network failed, not that his password is wrong.
TEST_P(LoginNetworkFaults, AreToldApartFromAWrongPassword) {
    const NetworkFaultCase& row = GetParam();
    if (row.unreachable) {
        m_session->apiBaseUrl = "http://127.0.0.1:1/";
    } else {
        vantrel::testsupport::FaultSpec fault;
        fault.path = "sign/pcLogin";
        fault.status = row.status;
        fault.delayMs = row.delayMs;
        fault.body = row.body;
        m_platform.setFault(fault);
    }
    // -10 tells a failed network apart from -9 for a refused password, even though the name and
    // password here are right.
    EXPECT_EQ(m_controller->direct_login("13900000001", "demo1234", true, false), -10);
    // The failure is only returned as a code; the teacher sees no box.
    EXPECT_TRUE(m_messageBoxes.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Platform, LoginNetworkFaults,
    ::testing::Values(NetworkFaultCase{"unreachable", true, 0, 0, ""},
                      NetworkFaultCase{"status500", false, 500, 0, ""},
                      NetworkFaultCase{"answersPastTheTimeLimit", false, 0, 7000, ""},
                      NetworkFaultCase{"replyNotJson", false, 0, 0, "malformed"}),
    [](const ::testing::TestParamInfo<NetworkFaultCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(ControllerFixture, LoginFillsTheSessionListsRoomsAndAnnouncesTheTeacher) {
    QSignalSpy info(m_controller.get(), &DirectOpt::set_login_info);
    QSignalSpy rooms(m_controller.get(), &DirectOpt::roomsData);
    ASSERT_EQ(m_controller->direct_login("13900000001", "demo1234", true, false), 0);

    ASSERT_EQ(info.count(), 1);
    // The second argument of set_login_info is the role, and 1 means a teacher.
    EXPECT_EQ(info.at(0).at(1).toInt(), 1) << "the demo teacher is a teacher";
    EXPECT_FALSE(info.at(0).at(0).toString().isEmpty());
    ASSERT_EQ(rooms.count(), 1);
    Json::Value list;
    ASSERT_TRUE(Json::Reader().parse(rooms.at(0).at(0).toString().toStdString(), list));
    // There are three demo rooms, and the third is in state OVER.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2]["state"].asString(), "OVER");
    EXPECT_EQ(m_session->phone, "13900000001");
    EXPECT_FALSE(m_session->userSign.empty());
}

TEST_F(ControllerFixture, SecondLoginAnswersAtOnceWithoutAskingThePlatform) {
    logInTeacher();
    m_platform.clearRequests();
    // Once logged in, any number and password are answered 0 with no request.
    EXPECT_EQ(m_controller->direct_login("13900000002", "whatever", false, false), 0);
    EXPECT_TRUE(m_platform.requests().empty());
}

TEST_F(ControllerFixture, RemembersTheLoginOnlyWhenAskedAndChanged) {
    logInTeacher();
    EXPECT_TRUE(configText().contains("user=13900000001"));
    EXPECT_EQ(m_controller->get_config(), "13900000001");

    // A new run that remembered the same number writes nothing.
    writeConfig("user=13900000001\r\n; keep me\r\n");
    // config.ini now holds the same number plus a comment line with CRLF endings. The next login
    // must leave that text unchanged, byte for byte.
    rebuild();
    const QString before = configText();
    logInTeacher();
    EXPECT_EQ(configText(), before);

    // Not remembering forgets the number, keeping the key.
    rebuild();
    ASSERT_EQ(m_controller->direct_login("13900000001", "demo1234", false, false), 0);
    // Not remembering keeps the key but empties it, so the line reads "user=".
    EXPECT_TRUE(configText().contains("user=\r\n"));
}

TEST_F(ControllerFixture, FailedLoginWritesNothing) {
    writeConfig("user=13900000002\r\n");
    rebuild();
    const QString before = configText();
    // A refused password leaves config.ini exactly as it was, including the number stored there
    // before.
    EXPECT_EQ(m_controller->direct_login("13900000001", "wrong", false, false), -9);
    EXPECT_EQ(configText(), before);
}

TEST_F(ControllerFixture, ImLoginFailureIsReportedAndShown) {
    logInTeacher();
    m_platform.clearRequests();
    // IM points at a closed port, so its login fails after the teacher's login succeeds. The box
    // arrives later, so the test waits up to 10 s for it.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_messageBoxes.isEmpty(); }, 10000));
    EXPECT_EQ(m_messageBoxes.last(), QString::fromUtf8("初始化IM失败，请重试!"));
    const auto reports = m_platform.requestsTo("system/errorMsg");
    // Exactly one errorMsg report is sent, with errorType TX.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].field("errorType"), "TX");
}

}  // namespace
