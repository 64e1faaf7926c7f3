/*
 * Tests the room list and the broadcast life cycle on the fake platform. In the seed, user 10001
 * owns room 20001 with broadcast 30001 in TEST and room 20003 whose broadcast 30003 is OVER. A
 * broadcast goes from TEST through LIVING to OVER by pcCreateLive, pcStartLive and pcEndLive;
 * heartbeats and group updates apply while it is alive. roomRecord reads the room's stored state,
 * so tests can check that a refused call changed nothing.
 */
#include "PlatformFixture.h"

#include <set>

TEST_F(PlatformTest, RoomListGivesEveryMemberTheClientReads) {
    const Json::Value reply = call("/live/myLiveRoom", {{"userId", "10001"}, {"token", "0"}});
    ASSERT_TRUE(reply["success"].asBool());
    ASSERT_TRUE(reply["data"].isArray());
    ASSERT_GE(reply["data"].size(), 3u);
    std::set<std::string> titles;
    int over = 0;
    // Every member must be a string, every title unique, and exactly one room OVER.
    for (const Json::Value& room : reply["data"]) {
        for (const char* name : {"roomId", "liveId", "roomCode", "state", "groupid", "pic", "title",
                                 "channelName", "channelId"}) {
            EXPECT_TRUE(room[name].isString()) << name;
        }
        titles.insert(room["title"].asString());
        over += room["state"].asString() == "OVER" ? 1 : 0;
    }
    EXPECT_EQ(titles.size(), reply["data"].size());
    EXPECT_EQ(over, 1);
}

TEST_F(PlatformTest, RoomListOfUnknownUserIsRefused) {
    // An unknown user gets code 20002.
    const Json::Value reply = call("/live/myLiveRoom", {{"userId", "99999"}});
    EXPECT_FALSE(reply["success"].asBool());
    EXPECT_EQ(reply["code"].asString(), "20002");
}

TEST_F(PlatformTest, BroadcastLifeCycleFromAnEndedRoom) {
    // Creating a broadcast in an OVER room issues a new liveId and roomCode, neither the old 30003
    // nor 600003, and sets the room to TEST.
    const Json::Value created = createLiveInOverRoom();
    const std::string liveId = created["liveId"].asString();
    EXPECT_NE(liveId, "30003");
    EXPECT_NE(created["roomCode"].asString(), "600003");
    EXPECT_TRUE(created["groupId"].isString());
    Json::Value room = roomRecord("20003");
    EXPECT_EQ(room["liveId"].asString(), liveId);
    EXPECT_EQ(room["state"].asString(), "TEST");

    // Starting the broadcast moves the room to LIVING and stores the title.
    EXPECT_TRUE(call("/live/pcStartLive", {{"roomId", "20003"},
                                           {"liveId", liveId},
                                           {"token", "0"},
                                           {"version", "1.2.1"},
                                           {"userId", "10001"},
                                           {"title", "复盘"}})["success"]
                    .asBool());
    EXPECT_EQ(roomRecord("20003")["state"].asString(), "LIVING");

    // The heartbeat sends the live id in the roomId field; one call leaves heartbeatCount at 1
    // with a nonzero time.
    EXPECT_TRUE(
        call("/live/updateRoomLiving", {{"roomId", liveId}, {"version", "1.2.1"}})["success"]
            .asBool());
    bool seen = false;
    for (const Json::Value& live : platform().readBack("lives")) {
        if (live["liveId"].asString() == liveId) {
            seen = true;
            EXPECT_EQ(live["heartbeatCount"].asInt(), 1);
            EXPECT_GT(live["lastHeartbeat"].asInt64(), 0);
            EXPECT_EQ(live["title"].asString(), "复盘");
        }
    }
    EXPECT_TRUE(seen);

    EXPECT_TRUE(call("live/pcUpdateGroupId", {{"roomId", "20003"},
                                              {"liveId", liveId},
                                              {"userId", "10001"},
                                              {"groupId", "@TGS#ROOM3"}})["success"]
                    .asBool());
    EXPECT_EQ(roomRecord("20003")["groupid"].asString(), "@TGS#ROOM3");

    // After the end, heartbeats are refused, and restarting the ended broadcast fails with 30004.
    EXPECT_TRUE(
        call("/live/pcEndLive", {{"roomId", "20003"}, {"liveId", liveId}})["success"].asBool());
    EXPECT_EQ(roomRecord("20003")["state"].asString(), "OVER");
    const Json::Value late = call("/live/updateRoomLiving", {{"roomId", liveId}});
    EXPECT_FALSE(late["success"].asBool());
    const Json::Value restart =
        call("/live/pcStartLive", {{"roomId", "20003"}, {"liveId", liveId}, {"userId", "10001"}});
    EXPECT_FALSE(restart["success"].asBool());
    EXPECT_EQ(restart["code"].asString(), "30004");

    // The next broadcast of the room is a new one again and keeps the room's group.
    const Json::Value next = createLiveInOverRoom();
    EXPECT_NE(next["liveId"].asString(), liveId);
    EXPECT_EQ(next["groupId"].asString(), "@TGS#ROOM3");
}

// Broadcast 30001 is not over, so a create in room 20001 returns its existing ids instead of new
// ones.
TEST_F(PlatformTest, CreateLiveKeepsABroadcastThatIsNotOver) {
    const Json::Value reply =
        call("/live/pcCreateLive", {{"roomId", "20001"}, {"userId", "10001"}});
    ASSERT_TRUE(reply["success"].asBool());
    EXPECT_EQ(reply["data"]["liveId"].asString(), "30001");
    EXPECT_EQ(reply["data"]["roomCode"].asString(), "600001");
}

struct RefusedBroadcast {
    const char* name;
    const char* route;
    vantrel::testsupport::FormPairs fields;
    const char* code;
};

void PrintTo(const RefusedBroadcast& value, std::ostream* out) {
    *out << value.name;
}

class BroadcastRefusal : public PlatformTest,
                         public ::testing::WithParamInterface<RefusedBroadcast> {};

// A refused call leaves both seeded rooms in their states.
TEST_P(BroadcastRefusal, LeavesTheRoomUnchanged) {
    const Json::Value reply = call(GetParam().route, GetParam().fields);
    EXPECT_FALSE(reply["success"].asBool());
    EXPECT_EQ(reply["code"].asString(), GetParam().code);
    EXPECT_EQ(roomRecord("20003")["state"].asString(), "OVER");
    EXPECT_EQ(roomRecord("20001")["state"].asString(), "TEST");
}

// Codes: 30002 for a stranger, 30001 for an unknown room, 30003 for a live of another room or an
// unknown live, 30004 for an ended live, and 10001 for a missing field.
INSTANTIATE_TEST_SUITE_P(
    Platform, BroadcastRefusal,
    ::testing::Values(
        RefusedBroadcast{"CreateByStranger",
                         "/live/pcCreateLive",
                         {{"roomId", "20003"}, {"userId", "99999"}},
                         "30002"},
        RefusedBroadcast{"CreateInUnknownRoom",
                         "/live/pcCreateLive",
                         {{"roomId", "29999"}, {"userId", "10001"}},
                         "30001"},
        RefusedBroadcast{"StartOtherRoomsLive",
                         "/live/pcStartLive",
                         {{"roomId", "20001"}, {"liveId", "30002"}, {"userId", "10001"}},
                         "30003"},
        RefusedBroadcast{"StartByStranger",
                         "/live/pcStartLive",
                         {{"roomId", "20001"}, {"liveId", "30001"}, {"userId", "99999"}},
                         "30002"},
        RefusedBroadcast{"StartEndedLive",
                         "/live/pcStartLive",
                         {{"roomId", "20003"}, {"liveId", "30003"}, {"userId", "10001"}},
                         "30004"},
        RefusedBroadcast{"EndWithoutLiveId", "/live/pcEndLive", {{"roomId", "20001"}}, "10001"},
        RefusedBroadcast{
            "HeartbeatOfUnknownLive", "/live/updateRoomLiving", {{"roomId", "39999"}}, "30003"},
        RefusedBroadcast{"GroupWithoutGroupId",
                         "live/pcUpdateGroupId",
                         {{"roomId", "20001"}, {"liveId", "30001"}, {"userId", "10001"}},
                         "10001"}),
    [](const ::testing::TestParamInfo<RefusedBroadcast>& info) {
        return std::string(info.param.name);
    });
