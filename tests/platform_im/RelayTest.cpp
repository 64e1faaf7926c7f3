// What the client posts through the web API reaches the room's group as custom elements.
#include "PlatformImFixture.h"

using namespace platformim;

namespace {

/// The "Data" text of the client's messages: styled JSON of the viewer members and content.
std::string senderData(const std::string& content) {
    // Returns styled JSON text, not an object, so "Data" is a string. The tests expect that exact
    // string on arrival.
    Json::Value data(Json::objectValue);
    data["userId"] = "10001";
    data["userNick"] = "王老师";
    data["sex"] = "1";
    data["userPic"] = "";
    data["content"] = content;
    return data.toStyledString();
}

// Form of the event endpoint; shutTime is "-1" only for SHUT and empty otherwise.
vantrel::testsupport::FormPairs eventFields(const LiveRoom& room, const std::string& type,
                                            const std::string& toUser, const std::string& content) {
    return {{"token", ""},
            {"liveId", room.liveId},
            {"liveCode", room.roomCode},
            {"fromUserId", room.userId},
            {"fromUserName", "王老师"},
            {"sendDevice", "PC"},
            {"groupId", room.groupId},
            {"sendTime", "1767600000"},
            {"msgType", type},
            {"content", content},
            {"toUser", toUser},
            {"shutTime", type == "SHUT" ? "-1" : ""},
            {"contentType", "MESSAGE"},
            {"reason", ""}};
}

}  // namespace

TEST_F(PlatformImTest, ChatPostArrivesAsCustomElementWithDataAndDesc) {
    auto room = openRoom();
    Json::Value content(Json::objectValue);
    // A non-ASCII line with an embedded newline checks that the text passes through unchanged.
    content["Data"] = senderData("大家好，今天讲 MACD\n第二行");
    content["Desc"] = "chat";
    ASSERT_TRUE(postChat(*room, envelope(content))["success"].asBool());

    const Received got = room->inbox.waitForDesc("chat");
    // Exact text equality: the relay must not reformat Data.
    EXPECT_EQ(got.data, content["Data"].asString());
    EXPECT_EQ(got.ext, "");
    EXPECT_EQ(parseJson(got.data)["content"].asString(), "大家好，今天讲 MACD\n第二行");

    const Json::Value relayed = relayedMessages();
    ASSERT_EQ(relayed.size(), 1u);
    // Posts through the chat endpoint are marked "chat"; admin injections are marked "inject".
    EXPECT_EQ(relayed[0]["origin"].asString(), "chat");
    EXPECT_EQ(relayed[0]["groupId"].asString(), room->groupId);
}

TEST_F(PlatformImTest, ChatPostsArriveInTheOrderPosted) {
    auto room = openRoom();
    // Each post is confirmed before the next, so posting order is fixed, and arrival order is
    // checked by index.
    const int count = 12;
    for (int i = 0; i < count; ++i) {
        Json::Value content(Json::objectValue);
        content["Data"] = senderData("line " + std::to_string(i));
        content["Desc"] = "chat";
        ASSERT_TRUE(postChat(*room, envelope(content))["success"].asBool());
    }
    const auto all = room->inbox.waitUntil(
        [&](const std::vector<Received>& got) { return got.size() >= size_t(count); });
    ASSERT_EQ(all.size(), size_t(count));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(parseJson(all[i].data)["content"].asString(), "line " + std::to_string(i));
    }
}

TEST_F(PlatformImTest, MuteEventArrivesWithExtAndSoundAndMutes) {
    auto room = openRoom();
    Json::Value target(Json::objectValue);
    target["toUserId"] = "70001";
    target["toUserNick"] = "张三";
    target["toUserPic"] = "";
    target["toSex"] = "0";
    target["time"] = "-1";
    target["type"] = "message";
    Json::Value content(Json::objectValue);
    // The mute target is itself styled JSON inside content, so reading it takes two parses.
    content["Data"] = senderData(target.toStyledString());
    content["Desc"] = "shut";
    content["Ext"] = "eyyeye";
    content["Sound"] = "dingdong.aiff";
    ASSERT_TRUE(platform()
                    .postJson("imvisitor/event",
                              eventFields(*room, "SHUT", "70001", envelope(content)))["success"]
                    .asBool());

    const Received got = room->inbox.waitForDesc("shut");
    EXPECT_EQ(got.data, content["Data"].asString());
    EXPECT_EQ(got.ext, "eyyeye");
    EXPECT_EQ(got.sound, "dingdong.aiff");
    EXPECT_EQ(parseJson(parseJson(got.data)["content"].asString())["toUserNick"].asString(),
              "张三");
    // The mute is also in effect: isNoChat answers the text "true" for the target.
    EXPECT_EQ(
        platform()
            .postJson("live/isNoChat", {{"liveId", room->liveId}, {"memberId", "70001"}})["data"]
            .asString(),
        "true");
}

TEST_F(PlatformImTest, ExpelEventWithObjectDataArrivesAsJsonTextAndEmptiesTheSeat) {
    auto room = openRoom();
    Json::Value data(Json::objectValue);
    data["userId"] = "70002";
    data["userNick"] = "李四";
    data["sex"] = "1";
    data["userPic"] = "";
    data["content"]["toUserId"] = "70002";
    Json::Value content(Json::objectValue);
    content["Data"] = data;  // an object, not a text, as the expel notice has it
    content["Desc"] = "out";
    content["Ext"] = "eyyeye";
    content["Sound"] = "dingdong.aiff";
    ASSERT_TRUE(platform()
                    .postJson("imvisitor/event",
                              eventFields(*room, "OUT", "70002", envelope(content)))["success"]
                    .asBool());

    const Received got = room->inbox.waitForDesc("out");
    // An object Data arrives as JSON text; it is compared after parsing because the text's layout
    // is not fixed.
    EXPECT_EQ(parseJson(got.data), data);
    const Json::Value members =
        platform().postJson("viewMember/livingMember", {{"liveId", room->liveId}})["data"];
    // An empty list passes trivially; only a listed 70002 fails.
    for (const Json::Value& member : members["list"]) {
        EXPECT_NE(member["userId"].asString(), "70002");
    }
}

TEST_F(PlatformImTest, PostToBroadcastWithoutGroupIsStoredButNotRelayed) {
    const Json::Value login = webLogin();
    Json::Value content(Json::objectValue);
    content["Data"] = senderData("nobody hears this");
    content["Desc"] = "chat";
    // A room built by hand has no groupId, so the post has no group to go to.
    LiveRoom room;
    room.liveId = login["liveId"].asString();
    room.userId = login["userId"].asString();
    ASSERT_TRUE(postChat(room, envelope(content))["success"].asBool());
    // The chat is still stored, even though nothing is relayed.
    EXPECT_EQ(platform().readBack("chats").size(), 1u);
    EXPECT_EQ(relayedMessages().size(), 0u);
}

TEST_F(PlatformImTest, SecondLoginForcesTheTeacherOffline) {
    auto room = openRoom();
    Json::Value body(Json::objectValue);
    body["userId"] = room->userId;
    // The kick answers with the kicked userId, and the client gets the force-offline callback.
    EXPECT_EQ(platform().adminPost("im/kick", body)["userId"].asString(), room->userId);
    EXPECT_TRUE(room->forcedOffline.wait());
    EXPECT_FALSE(room->client->isLoggedIn());

    body["userId"] = "10002";  // never logged in: no signature to log in with
    // adminPost throws when the kick is refused.
    EXPECT_THROW(platform().adminPost("im/kick", body), std::runtime_error);
}
