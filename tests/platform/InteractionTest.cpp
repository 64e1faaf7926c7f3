/*
 * Covers the question, audience, statistics, chat and moderation routes of the fake platform.
 * These run against the seeded broadcast 30001 in room 20001. The helpers build form fields in a
 * fixed order; tests rely on that order, both to change the last field and to check how chat
 * fields are stored. inject and setStatistics calls change the platform's data directly, and
 * readBack reads what the platform stored.
 */
#include "PlatformFixture.h"

using vantrel::testsupport::FormPairs;

namespace {

// The default page size of 100 fits every open question on one page; "2" splits the three seeded
// ones into two pages.
FormPairs questionList(const std::string& pageSize = "100") {
    return {{"liveId", "30001"},  {"pageSize", pageSize}, {"pageNumber", "0"},
            {"version", "1.2.1"}, {"token", "0"},         {"state", "1"}};
}

// acceptUserId must stay last, because a test replaces back() to post as a stranger.
FormPairs deal(const std::string& askId, const std::string& status) {
    return {{"roomId", "20001"},  {"liveId", "30001"},      {"roomCode", "600001"},
            {"askId", askId},     {"dealStatue", status},   {"token", "0"},
            {"version", "1.2.1"}, {"acceptUserId", "10001"}};
}

// A JSON array whose Data member is itself a JSON text held in a string. Its &, = and + must
// survive form encoding unchanged.
const char* kChatContent =
    "[{\"MsgContent\":{\"Data\":\"{\\\"content\\\":\\\"a & b = "
    "c+d\\\"}\",\"Desc\":\"chat\"},\"MsgType\":\"IMCustomElem\"}]";

// Builds 13 fields, with token first and content last, as the stored chat is checked; roomId
// carries the live id.
FormPairs chat(const std::string& liveId, const std::string& from, const std::string& content) {
    return {{"token", "KWTLZMQBRNHXVJC"},
            {"roomId", liveId},
            {"roomCode", "600001"},
            {"fromUserName", "王老师"},
            {"fromUserId", from},
            {"msgType", "chat"},
            {"toUser", ""},
            {"sendTime", "123"},
            {"sendDevice", "PC"},
            {"groupId", ""},
            {"contentType", "IMCustomElem"},
            {"random", "42"},
            {"content", content}};
}

// shutTime is "-1" only for SHUT and empty for every other type.
FormPairs event(const std::string& type, const std::string& target) {
    return {{"token", ""},
            {"liveId", "30001"},
            {"liveCode", "600001"},
            {"fromUserId", "10001"},
            {"fromUserName", "王老师"},
            {"sendDevice", "PC"},
            {"groupId", ""},
            {"sendTime", "1"},
            {"msgType", type},
            {"content", "[{\"MsgType\":\"IMCustomElem\"}]"},
            {"toUser", target},
            {"shutTime", type == "SHUT" ? "-1" : ""},
            {"contentType", "MESSAGE"},
            {"reason", ""}};
}

}  // namespace

TEST_F(PlatformTest, QuestionListCarriesCountersAndRecords) {
    const Json::Value reply = call("/live/askQueList", questionList());
    ASSERT_TRUE(reply["success"].asBool());
    const Json::Value& data = reply["data"];
    EXPECT_EQ(data["totalCount"].asInt(), 3);
    EXPECT_EQ(data["doneCount"].asInt(), 0);
    EXPECT_EQ(data["noneCount"].asInt(), 3);
    EXPECT_EQ(data["totalPage"].asInt(), 1);
    ASSERT_EQ(data["dataObject"].size(), 3u);
    const Json::Value& first = data["dataObject"][0];
    // "acountName" is the member name as the platform returns it.
    for (const char* name : {"askId", "accountId", "content", "askDate", "acountName", "avatar"}) {
        EXPECT_TRUE(first[name].isString()) << name;
    }
    EXPECT_TRUE(first["orderSum"].isInt());
    // Three open questions with page size 2 give ceil(3/2) = 2 pages.
    EXPECT_EQ(call("/live/askQueList", questionList("2"))["data"]["totalPage"].asInt(), 2);
}

TEST_F(PlatformTest, DealtQuestionLeavesTheOpenList) {
    // The injected question makes four in total; the call returns its new askId.
    const std::string askId = platform().injectQuestion("30001", "70009", "新人", "怎么看量能？");
    ASSERT_FALSE(askId.empty());
    EXPECT_TRUE(call("/live/askQueDeal", deal(askId, "2"))["success"].asBool());
    // A question already dealt with cannot be dealt again, whatever the new status; the platform
    // answers 40002.
    const Json::Value again = call("/live/askQueDeal", deal(askId, "1"));
    EXPECT_FALSE(again["success"].asBool());
    EXPECT_EQ(again["code"].asString(), "40002");

    // Four in total: the three seeded ones are still open and one is done, so the dealt question
    // is gone from dataObject.
    const Json::Value data = call("/live/askQueList", questionList())["data"];
    EXPECT_EQ(data["totalCount"].asInt(), 4);
    EXPECT_EQ(data["doneCount"].asInt(), 1);
    EXPECT_EQ(data["noneCount"].asInt(), 3);
    for (const Json::Value& question : data["dataObject"]) {
        EXPECT_NE(question["askId"].asString(), askId);
    }
}

TEST_F(PlatformTest, DealRefusesBadStatusUnknownQuestionAndStranger) {
    // Status 3 is refused as a bad parameter (10002), an unknown askId with 40001, and a stranger
    // with 30002. The final check shows that none of them closed a question.
    EXPECT_EQ(call("/live/askQueDeal", deal("40001", "3"))["code"].asString(), "10002");
    EXPECT_EQ(call("/live/askQueDeal", deal("49999", "2"))["code"].asString(), "40001");
    FormPairs stranger = deal("40001", "2");
    stranger.back().second = "99999";
    EXPECT_EQ(call("/live/askQueDeal", stranger)["code"].asString(), "30002");
    EXPECT_EQ(call("/live/askQueList", questionList())["data"]["noneCount"].asInt(), 3);
}

TEST_F(PlatformTest, AudienceListsBiggestSpendersFirstAndStatisticsAddUp) {
    // The seed has four viewers; the injected one spends 5000 and so heads the list of five.
    platform().injectViewer("30001", "70100", "土豪", 5000);
    const Json::Value members = call("viewMember/livingMember", {{"liveId", "30001"}});
    ASSERT_TRUE(members["success"].asBool());
    const Json::Value& list = members["data"]["list"];
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0]["nickName"].asString(), "土豪");
    for (const Json::Value& viewer : list) {
        EXPECT_TRUE(viewer["userAvatar"].isString());
        EXPECT_TRUE(viewer["thisCostCount"].isIntegral());
    }
    int64_t sum = 0;
    for (const Json::Value& viewer : list) {
        sum += viewer["thisCostCount"].asInt64();
    }
    const Json::Value stats = call("live/liveDataInfo", {{"liveId", "30001"}});
    // The coin figure equals the sum of every viewer's thisCostCount, and allOnLine equals the
    // length of the list.
    EXPECT_EQ(stats["data"]["coin"].asInt64(), sum);
    EXPECT_EQ(stats["data"]["allOnLine"].asInt(), 5);

    // setStatistics overrides the computed figures for this broadcast.
    platform().setStatistics("30001", 123456, 789);
    const Json::Value forced = call("live/liveDataInfo", {{"liveId", "30001"}});
    EXPECT_EQ(forced["data"]["coin"].asInt64(), 123456);
    EXPECT_EQ(forced["data"]["allOnLine"].asInt64(), 789);
}

TEST_F(PlatformTest, GiftsOfAViewerWhoLeftStayInTheBroadcastsTotal) {
    platform().injectViewer("30001", "70100", "土豪", 5000);
    const Json::Value before = call("live/liveDataInfo", {{"liveId", "30001"}})["data"];

    // After OUT the online count drops by one, but the coins stay the same: if coin was S before,
    // it is still S afterwards.
    ASSERT_TRUE(call("imvisitor/event", event("OUT", "70100"))["success"].asBool());
    const Json::Value after = call("live/liveDataInfo", {{"liveId", "30001"}})["data"];
    EXPECT_EQ(after["coin"].asInt64(), before["coin"].asInt64());
    EXPECT_EQ(after["allOnLine"].asInt(), before["allOnLine"].asInt() - 1);
    const Json::Value members = call("viewMember/livingMember", {{"liveId", "30001"}})["data"];
    EXPECT_EQ(members["total"].asInt(), after["allOnLine"].asInt());
    for (const Json::Value& viewer : members["list"]) {
        EXPECT_NE(viewer["userId"].asString(), "70100");
    }

    // Back in the room, he counts again with everything he gave.
    platform().injectViewer("30001", "70100", "土豪", 5000);
    const Json::Value again = call("viewMember/livingMember", {{"liveId", "30001"}})["data"];
    EXPECT_EQ(again["list"][0]["userId"].asString(), "70100");
    EXPECT_EQ(call("live/liveDataInfo", {{"liveId", "30001"}})["data"]["coin"].asInt64(),
              before["coin"].asInt64());
}

TEST_F(PlatformTest, ChatPostIsValidatedAndStoredExactly) {
    // Only this post is stored. Content that is not JSON gives 10002, the unknown live 39999 gives
    // 30003, and a sender other than 10001 gives 30002.
    EXPECT_TRUE(call("/imvisitor/chat", chat("30001", "10001", kChatContent))["success"].asBool());
    EXPECT_EQ(call("/imvisitor/chat", chat("30001", "10001", "not json"))["code"].asString(),
              "10002");
    EXPECT_EQ(call("/imvisitor/chat", chat("39999", "10001", kChatContent))["code"].asString(),
              "30003");
    EXPECT_EQ(call("/imvisitor/chat", chat("30001", "70001", kChatContent))["code"].asString(),
              "30002");

    const Json::Value chats = platform().readBack("chats");
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0]["liveId"].asString(), "30001");
    // The content is stored byte for byte as it was posted.
    EXPECT_EQ(chats[0]["form"]["content"].asString(), kChatContent);
    const Json::Value& fields = chats[0]["fields"];
    // Every one of the 13 fields is kept, in the order sent.
    ASSERT_EQ(fields.size(), 13u);
    EXPECT_EQ(fields[0]["name"].asString(), "token");
    EXPECT_EQ(fields[12]["name"].asString(), "content");
}

TEST_F(PlatformTest, MuteMakesIsNoChatTrueAndExpelRemovesTheViewer) {
    // data is the string "true" or "false", not a JSON bool.
    EXPECT_EQ(
        call("live/isNoChat", {{"liveId", "30001"}, {"memberId", "70001"}})["data"].asString(),
        "false");
    EXPECT_TRUE(call("imvisitor/event", event("SHUT", "70001"))["success"].asBool());
    EXPECT_EQ(
        call("live/isNoChat", {{"liveId", "30001"}, {"memberId", "70001"}})["data"].asString(),
        "true");
    // SHUT mutes only its target; 70002 can still chat.
    EXPECT_EQ(
        call("live/isNoChat", {{"liveId", "30001"}, {"memberId", "70002"}})["data"].asString(),
        "false");

    EXPECT_TRUE(call("imvisitor/event", event("OUT", "70002"))["success"].asBool());
    const Json::Value members = call("viewMember/livingMember", {{"liveId", "30001"}});
    for (const Json::Value& viewer : members["data"]["list"]) {
        EXPECT_NE(viewer["userId"].asString(), "70002");
    }
    // KICK is an unknown event type, refused with 10002. Only SHUT and OUT are stored, so the
    // events total two.
    EXPECT_EQ(call("imvisitor/event", event("KICK", "70003"))["code"].asString(), "10002");
    EXPECT_EQ(platform().readBack("events").size(), 2u);
}
