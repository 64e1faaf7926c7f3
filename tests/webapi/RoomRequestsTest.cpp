/*
 * Checks the room and broadcast requests of the web API client against a fresh platform process.
 * Each test starts logged in as the teacher with client version "7.1". The tests read back the
 * form each request sent, in order, through onlyRequest. They then check what the reply wrote into
 * the session or the http.log, and what a refusal reported to system/errorMsg. Broadcast calls
 * depend on each other's order: CreateLive must run first to put a liveId and roomCode in the
 * session, which StartLive, UpdateRoomLiving, UpdateGroupId and EndLive then send.
 */
#include <gtest/gtest.h>

#include "WebApiFixture.h"
#include "webapi/CodePage936.h"

using vantrel::testsupport::FaultSpec;

namespace {

class RoomRequestsTest : public WebApiFixture {
protected:
    void SetUp() override {
        WebApiFixture::SetUp();
        loginAsTeacher();
        // Set after login so the room requests can be told apart by version: the expected forms
        // below show which routes send "7.1" and which send a fixed "1.2.1".
        m_session->clientVersion = "7.1";
    }
};

TEST_F(RoomRequestsTest, RoomListFillsRoomsMap) {
    // A record the platform never returns; the size check of three afterwards shows the room list
    // replaces the map rather than merging into it.
    m_session->rooms["stale"] = RoomRecord{};
    ASSERT_TRUE(m_api->GetMyLiveRooms());
    const auto sent = onlyRequest("live/myLiveRoom");
    // The path is compared exactly as received, so any change in how the base URL and route are
    // joined shows up here.
    EXPECT_EQ(sent.path, "//live/myLiveRoom");
    EXPECT_EQ(names(sent.fields),
              (std::vector<std::string>{"userId", "token", "version", "device"}));
    EXPECT_EQ(sent.field("userId"), "10001");
    EXPECT_EQ(sent.field("token"), "0");
    EXPECT_EQ(sent.field("version"), "7.1");
    EXPECT_EQ(sent.field("device"), "PC");

    ASSERT_EQ(m_session->rooms.size(), 3u);
    // Room 20003 holds the ended broadcast 30003 in the demo data, which the heartbeat and create
    // tests below rely on.
    const RoomRecord& over = m_session->rooms.at("20003");
    EXPECT_EQ(over.state, "OVER");
    EXPECT_EQ(over.liveId, "30003");
    EXPECT_EQ(over.roomCode, "600003");
    EXPECT_EQ(over.title, "盘后复盘答疑");
    EXPECT_EQ(over.channelId, "CH20003");
    EXPECT_EQ(logEntries().back(), "2");
}

TEST_F(RoomRequestsTest, CreateLiveStoresTheNewBroadcast) {
    ASSERT_TRUE(m_api->CreateLive("20003"));
    const auto sent = onlyRequest("live/pcCreateLive");
    EXPECT_EQ(names(sent.fields), (std::vector<std::string>{"roomId", "userId"}));
    EXPECT_EQ(sent.field("roomId"), "20003");
    EXPECT_EQ(sent.field("userId"), "10001");
    EXPECT_FALSE(m_session->liveId.empty());
    // The new broadcast must get a fresh id, not reuse 30003, the ended broadcast the platform
    // already lists for room 20003.
    EXPECT_NE(m_session->liveId, "30003");
    EXPECT_FALSE(m_session->roomCode.empty());
    EXPECT_EQ(m_session->actState, "TEST");
}

TEST_F(RoomRequestsTest, RefusedCreateLiveReportsTheErrorInCodePage936) {
    // The platform refuses this unknown room with code 30001, which is reported and logged as
    // checked below.
    EXPECT_FALSE(m_api->CreateLive("99999"));
    const auto report = onlyRequest("system/errorMsg");
    EXPECT_EQ(names(report.fields),
              (std::vector<std::string>{"errorCode", "errorMsg", "userId", "errorType", "liveId",
                                        "device", "versions"}));
    EXPECT_EQ(report.field("errorCode"), "30001");
    // The message is sent in code page 936, not UTF-8.
    EXPECT_EQ(report.field("errorMsg"), toCodePage936("创建直播间失败"));
    // Fixed bytes pin the encoding independently of toCodePage936, so a fault in that helper
    // cannot make both sides agree.
    EXPECT_EQ(report.field("errorMsg"), "\xB4\xB4\xBD\xA8\xD6\xB1\xB2\xA5\xBC\xE4\xCA\xA7\xB0\xDC");
    EXPECT_EQ(report.field("userId"), "10001");
    EXPECT_EQ(report.field("errorType"), "BUS");
    EXPECT_EQ(report.field("device"), "PC");
    EXPECT_EQ(report.field("versions"), "1.2.1");
    EXPECT_EQ(logEntries().back(), "create live room fail code: 30001");
}

TEST_F(RoomRequestsTest, StartHeartbeatGroupAndEndCarryTheSessionBroadcast) {
    ASSERT_TRUE(m_api->CreateLive("20003"));
    m_session->roomId = "20003";
    // "&" and "=" inside the title must arrive as one field, showing the form values are encoded.
    m_session->roomTitle = "A & B = C";
    m_session->groupId = "grp-1";
    m_session->deviceName = "desk";
    ASSERT_TRUE(m_api->StartLive());
    ASSERT_TRUE(m_api->UpdateRoomLiving());
    ASSERT_TRUE(m_api->UpdateGroupId());
    ASSERT_TRUE(m_api->EndLive());

    // Read after CreateLive, since the platform chooses these values and every later request must
    // carry them.
    const std::string liveId = m_session->liveId;
    const std::string roomCode = m_session->roomCode;
    const auto start = onlyRequest("live/pcStartLive");
    EXPECT_EQ(start.fields, (vantrel::testsupport::FormPairs{{"roomId", "20003"},
                                                             {"liveId", liveId},
                                                             {"token", "0"},
                                                             {"version", "7.1"},
                                                             {"userId", "10001"},
                                                             {"title", "A & B = C"}}));
    // The heartbeat sends the broadcast id under the "roomId" name, unlike the other requests,
    // which send the room's own id there.
    EXPECT_EQ(onlyRequest("live/updateRoomLiving").fields,
              (vantrel::testsupport::FormPairs{
                  {"roomId", liveId}, {"version", "7.1"}, {"token", "王老师"}}));
    EXPECT_EQ(onlyRequest("live/pcUpdateGroupId").fields,
              (vantrel::testsupport::FormPairs{{"roomId", "20003"},
                                               {"liveId", liveId},
                                               {"roomCode", roomCode},
                                               {"userId", "10001"},
                                               {"groupId", "grp-1"},
                                               {"token", roomCode},
                                               {"version", "7.1"},
                                               {"device", "desk"},
                                               {"deviceCode", "desk"}}));
    EXPECT_EQ(onlyRequest("live/pcEndLive").fields,
              (vantrel::testsupport::FormPairs{
                  {"roomId", "20003"}, {"liveId", liveId}, {"token", "0"}, {"version", "7.1"}}));
    EXPECT_EQ(onlyRequest("live/pcUpdateGroupId").path, "/live/pcUpdateGroupId");
}

TEST_F(RoomRequestsTest, HeartbeatOfAnEndedBroadcastLogsAndFails) {
    // 30003 is the broadcast the demo data lists as OVER, so the platform refuses the heartbeat.
    m_session->liveId = "30003";
    EXPECT_FALSE(m_api->UpdateRoomLiving());
    const auto entries = logEntries();
    ASSERT_GE(entries.size(), 3u);
    // Only the last three entries are compared, since login and earlier calls also write to the
    // log.
    EXPECT_EQ(std::vector<std::string>(entries.end() - 3, entries.end()),
              (std::vector<std::string>{"Heartbeat: begin", "2", "HeartBeat: success "}));
}

// A dropped connection gives no reply at all, so the middle log entry is "3" instead of the "2" a
// refusal logs.
TEST_F(RoomRequestsTest, HeartbeatWithoutReplyLogsTheFailure) {
    FaultSpec fault;
    fault.path = "live/updateRoomLiving";
    fault.drop = true;
    platform().setFault(fault);
    EXPECT_FALSE(m_api->UpdateRoomLiving());
    const auto entries = logEntries();
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(entries.end() - 3, entries.end()),
              (std::vector<std::string>{"Heartbeat: begin", "3", "HeartBeat: Send Msg Failed"}));
}

// One row per broadcast request: the route to inject faults on, the call as a plain function
// pointer (the captureless lambdas below convert to it), and the message expected in the error
// report.
struct BroadcastFailure {
    const char* name;
    const char* route;
    bool (*call)(CWebApi&);
    const char* gbkMessage;
};

class BroadcastFailureTest : public RoomRequestsTest,
                             public ::testing::WithParamInterface<BroadcastFailure> {};

// A refusal is reported to the platform; a missing or unparsable reply is not.
TEST_P(BroadcastFailureTest, RefusalIsReportedMissingReplyIsNot) {
    const BroadcastFailure& c = GetParam();
    // An unknown broadcast makes the platform refuse, which must produce exactly one error report.
    m_session->liveId = "no-such-live";
    EXPECT_FALSE(c.call(*m_api));
    ASSERT_EQ(platform().requestsTo("system/errorMsg").size(), 1u);
    EXPECT_EQ(platform().requestsTo("system/errorMsg")[0].field("errorMsg"),
              toCodePage936(c.gbkMessage));

    // Cleared so the final check sees only the two fault runs and not the refusal's report.
    platform().clearRequests();
    for (const char* body : {"", "malformed"}) {
        FaultSpec fault;
        fault.path = c.route;
        fault.body = body;
        // An empty body is paired with a 500 status and "malformed" with status 0; both runs must
        // fail without any report.
        fault.status = *body == '\0' ? 500 : 0;
        platform().setFault(fault);
        EXPECT_FALSE(c.call(*m_api));
    }
    EXPECT_TRUE(platform().requestsTo("system/errorMsg").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, BroadcastFailureTest,
    ::testing::Values(BroadcastFailure{"StartLive", "live/pcStartLive",
                                       [](CWebApi& api) { return api.StartLive(); },
                                       "开始直播失败"},
                      BroadcastFailure{"EndLive", "live/pcEndLive",
                                       [](CWebApi& api) { return api.EndLive(); }, "关闭直播失败"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoomRequestsTest, WithoutSessionNothingIsSentAndNothingSucceeds) {
    // With no session the calls must return before building any request, so the platform records
    // nothing, not even the error report.
    m_api->SetSession(nullptr);
    EXPECT_FALSE(m_api->GetMyLiveRooms());
    EXPECT_FALSE(m_api->CreateLive("20003"));
    EXPECT_FALSE(m_api->StartLive());
    EXPECT_FALSE(m_api->EndLive());
    EXPECT_FALSE(m_api->UpdateRoomLiving());
    EXPECT_FALSE(m_api->UpdateGroupId());
    m_api->ReportError("1", "x", "TX");
    EXPECT_TRUE(platform().requests().empty());
}

}  // namespace
