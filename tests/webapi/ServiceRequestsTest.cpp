/*
 * Checks the client's service requests: version, notice, programme appointments, the share code
 * and appointment info, each against a fresh platform process after a teacher login. SetUp also
 * puts broadcast 30001 and client version "7.1" in the session. Several expected forms show these
 * requests ignore those session fields and send fixed or empty values instead. The last two tests
 * pin each method's failure value when no reply comes or no session is set: a null Json value, -1
 * or an empty string.
 */
#include <gtest/gtest.h>

#include "WebApiFixture.h"

using vantrel::testsupport::FormPairs;

namespace {

class ServiceRequestsTest : public WebApiFixture {
protected:
    void SetUp() override {
        WebApiFixture::SetUp();
        loginAsTeacher();
        m_session->liveId = "30001";
        m_session->clientVersion = "7.1";
    }
};

TEST_F(ServiceRequestsTest, VersionAlwaysSendsTheClientsOwnVersion) {
    const Json::Value data = m_api->GetVersion();
    EXPECT_TRUE(data.isObject());
    // Even with "7.1" in the session, the form carries "1.2.1" and empty token and userId.
    EXPECT_EQ(onlyRequest("system/version").fields,
              (FormPairs{{"token", ""}, {"userId", ""}, {"type", "PC"}, {"version", "1.2.1"}}));
}

TEST_F(ServiceRequestsTest, NoticeReturnsData) {
    platform().setNotice("维护通知", "http://notice");
    const Json::Value data = m_api->GetNotice();
    EXPECT_NE(data.toStyledString().find("http://notice"), std::string::npos);
    // The liveId is sent empty even though the session holds "30001".
    EXPECT_EQ(onlyRequest("system/notice").fields, (FormPairs{{"liveId", ""}}));
}

TEST_F(ServiceRequestsTest, AppointmentIsAddedAndReadBack) {
    EXPECT_EQ(m_api->AddProgram("600001", "CH20001", "晚间复盘", "2099-01-02 20:00:00"), 0);
    EXPECT_EQ(onlyRequest("liveProgram/addProgram").fields,
              (FormPairs{{"token", ""},
                         {"userId", "10001"},
                         {"version", "1.2.1"},
                         {"liveTitle", "晚间复盘"},
                         {"anchorId", "10001"},
                         {"anchorName", "王老师"},
                         {"channelId", "CH20001"},
                         {"startTime", "2099-01-02 20:00:00"},
                         {"roomCode", "600001"}}));
    const Json::Value info = m_api->GetBespeakInfo("600001");
    EXPECT_EQ(info["liveTitle"].asString(), "晚间复盘");
    EXPECT_EQ(onlyRequest("live/bespeakInfo").fields,
              (FormPairs{{"anchorId", "10001"}, {"roomCode", "600001"}}));
}

TEST_F(ServiceRequestsTest, RefusedAppointmentReturnsThePlatformsCode) {
    // A start time the platform cannot accept is refused with a positive code, so 0 means added,
    // above 0 refused and -1 no reply.
    EXPECT_GT(m_api->AddProgram("600001", "CH20001", "t", "yesterday"), 0);
    // A refusal still comes back as the reply object with "success" false, unlike a missing reply,
    // which gives null.
    const Json::Value refusal = m_api->GetBespeakInfo("no-such-room");
    EXPECT_TRUE(refusal.isObject());
    EXPECT_FALSE(refusal["success"].asBool());
}

TEST_F(ServiceRequestsTest, ShareCodeIsTheDataText) {
    const std::string share = m_api->GetQrcodeShare();
    // The share text is the URL the platform builds from liveId and userId, here "30001" and
    // "10001".
    EXPECT_EQ(share, platform().baseUrl() + "qrcode/30001-10001.bmp");
    EXPECT_EQ(onlyRequest("system/qrcodeShare").fields,
              (FormPairs{{"userId", "10001"}, {"liveId", "30001"}}));
    m_session->liveId = "no-such-live";
    EXPECT_EQ(m_api->GetQrcodeShare(), "");
}

TEST_F(ServiceRequestsTest, NoReplyGivesEachFailureValue) {
    vantrel::testsupport::FaultSpec fault;
    // "*" applies the dropped connection to every route, so each call below gets no reply.
    fault.path = "*";
    fault.drop = true;
    platform().setFault(fault);
    EXPECT_TRUE(m_api->GetVersion().isNull());
    EXPECT_TRUE(m_api->GetNotice().isNull());
    EXPECT_EQ(m_api->AddProgram("600001", "CH20001", "t", "2099-01-02 20:00:00"), -1);
    EXPECT_EQ(m_api->GetQrcodeShare(), "");
    EXPECT_TRUE(m_api->GetBespeakInfo("600001").isNull());
    // None of these failures writes a log entry: the log either is empty or still ends with the
    // login entry.
    EXPECT_TRUE(logEntries().empty() || logEntries().back() == "login success!");
}

TEST_F(ServiceRequestsTest, WithoutSessionNothingIsSent) {
    m_api->SetSession(nullptr);
    EXPECT_TRUE(m_api->GetVersion().isNull());
    EXPECT_TRUE(m_api->GetNotice().isNull());
    EXPECT_EQ(m_api->AddProgram("a", "b", "c", "d"), -1);
    EXPECT_EQ(m_api->GetQrcodeShare(), "");
    EXPECT_TRUE(m_api->GetBespeakInfo("a").isNull());
    EXPECT_TRUE(platform().requests().empty());
}

}  // namespace
