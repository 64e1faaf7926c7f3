// The demo's viewer simulator keeps a live broadcast's group and figures busy.
#include "PlatformImFixture.h"

using namespace platformim;

// Checks the viewer simulator, which the platform runs here with the extra arguments
// "--simulate-viewers" and "fast". Once a broadcast is started through "live/pcStartLive", the
// test waits in the teacher's inbox for a "room" arrival and then a "chat" line, and checks that
// the visitor is also in the living-member list. Without a start, a marker injected through the
// admin route must be the first message to arrive. No relayed record may come from the simulator,
// and the platform must stop with status 0.
class SimulatorTest : public PlatformImTest {
protected:
    std::vector<std::string> extraArgs() const override { return {"--simulate-viewers", "fast"}; }
};

TEST_F(SimulatorTest, LiveBroadcastGetsArrivalsChatAndAudience) {
    auto room = openRoom();
    ASSERT_TRUE(platform()
                    .postJson("live/pcStartLive", {{"roomId", room->roomId},
                                                   {"liveId", room->liveId},
                                                   {"userId", room->userId}})["success"]
                    .asBool());

    const Received arrival = room->inbox.waitForDesc("room");
    const Json::Value visitor = parseJson(arrival.data);
    ASSERT_TRUE(visitor.isObject()) << arrival.data;
    const std::string content = visitor["content"].asString();
    // An arrival's content is the visitor's id, "&2&" and nick: a visitor "80012" named "李四" gives
    // "80012&2&李四".
    EXPECT_EQ(content, visitor["userId"].asString() + "&2&" + visitor["userNick"].asString());
    for (const char* member : {"userId", "userNick", "sex", "userPic"}) {
        EXPECT_FALSE(visitor[member].asString().empty()) << member;
    }
    const Received chat = room->inbox.waitForDesc("chat");
    EXPECT_FALSE(parseJson(chat.data)["content"].asString().empty());

    // The arrival joined the audience before it was announced.
    bool seated = false;
    // The member list is read after the arrival has been seen, so a visitor missing from it would
    // fail the test.
    const Json::Value members =
        platform().postJson("viewMember/livingMember", {{"liveId", room->liveId}})["data"];
    for (const Json::Value& member : members["list"]) {
        seated = seated || member["userId"].asString() == visitor["userId"].asString();
    }
    EXPECT_TRUE(seated);
}

TEST_F(SimulatorTest, BroadcastNotLiveStaysQuietAndStopIsClean) {
    auto room = openRoom();
    // Nothing is live: a message injected now is the first and only one to arrive.
    Json::Value element(Json::objectValue);
    element["desc"] = "marker";
    element["data"] = "m";
    Json::Value body(Json::objectValue);
    body["liveId"] = room->liveId;
    body["elements"].append(element);
    ASSERT_EQ(platform().adminPost("im/messages", body)["state"].asString(), "sent");
    // The wait ends at the first message of any kind. Because the marker is the front one, no
    // simulated arrival or chat came before it.
    const auto all =
        room->inbox.waitUntil([](const std::vector<Received>& got) { return !got.empty(); });
    EXPECT_EQ(all.front().desc, "marker");
    // Every relayed job is checked, not just the messages in the inbox, so nothing the simulator
    // queued can slip through.
    for (const Json::Value& record : platform().adminGet("im/relayed")) {
        EXPECT_NE(record["origin"].asString(), "simulator");
    }
    EXPECT_EQ(platform().stop(), 0);
}
