// Viewers' messages injected through the admin surface reach the group as the client reads them.
#include "PlatformImFixture.h"

using namespace platformim;

namespace {

// Builds the custom element's data object. userPic is a picture path made from the userId.
Json::Value viewer(const std::string& userId, const std::string& nick, const std::string& content) {
    Json::Value data(Json::objectValue);
    data["userId"] = userId;
    data["userNick"] = nick;
    data["sex"] = "0";
    data["userPic"] = "http://127.0.0.1/img/" + userId + ".bmp";
    data["content"] = content;
    return data;
}

// A custom element carries no "type" key; it still arrives as kIMElemCustom, while "desc" is
// required (see CustomWithoutDesc).
Json::Value customElement(const std::string& desc, const Json::Value& data) {
    Json::Value element(Json::objectValue);
    element["desc"] = desc;
    element["data"] = data;
    return element;
}

// With wait true the admin call answers only after the send and reports its outcome; with false it
// returns at once.
Json::Value injection(const std::string& liveId, const Json::Value& elements, bool wait) {
    Json::Value body(Json::objectValue);
    body["liveId"] = liveId;
    body["elements"] = elements;
    body["wait"] = wait;
    return body;
}

}  // namespace

TEST_F(PlatformImTest, EveryKindArrivesInOrderWithItsMembers) {
    auto room = openRoom();
    // Content strings are opaque to the relay and are compared unchanged on arrival.
    Json::Value gift = viewer("70001", "张三", "4#K线图#3#10");
    gift["giftName"] = "K线图";
    gift["count"] = "3";
    Json::Value redPack = viewer("70002", "Leo 📈", "88");
    redPack["sendUserId"] = "70002";
    redPack["sendUserNick"] = "Leo 📈";
    redPack["sendUserPic"] = "";
    redPack["sendUserSex"] = "1";
    Json::Value shutTarget(Json::objectValue);
    shutTarget["toUserNick"] = "王五";
    // Posting order; the client must receive the kinds in this order.
    const std::vector<std::pair<std::string, Json::Value>> kinds = {
        {"chat", viewer("70001", "张三", "老师好")},
        {"newGift", gift},
        {"sendRedpack", redPack},
        {"room",
         viewer("70003", "只做龙头不做跟风的小王同学", "70003&2&只做龙头不做跟风的小王同学")},
        {"shut", viewer("10001", "王老师", shutTarget.toStyledString())},
        {"desk", viewer("10001", "王老师", "10001")},
        {"video", viewer("10001", "王老师", "10001")},
        {"stream", viewer("10001", "王老师", "http://127.0.0.1/live/x.m3u8")},
    };
    // Each kind goes in its own single-element message, so element i should also be message i.
    for (const auto& [desc, data] : kinds) {
        Json::Value elements(Json::arrayValue);
        elements.append(customElement(desc, data));
        // Not waiting: the order must come from the relay's queue, not from the test.
        platform().adminPost("im/messages", injection(room->liveId, elements, false));
    }
    // Returns once at least one element per kind has arrived; the ASSERT that follows catches
    // extras.
    const auto all = room->inbox.waitUntil(
        [&](const std::vector<Received>& got) { return got.size() >= kinds.size(); });
    ASSERT_EQ(all.size(), kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        SCOPED_TRACE(kinds[i].first);
        EXPECT_EQ(all[i].type, imcore::kIMElemCustom);
        EXPECT_EQ(all[i].desc, kinds[i].first);
        // Inbox counts messages from 0 for this client, and each message here holds one element.
        EXPECT_EQ(all[i].message, i);
        // Data is compared as parsed JSON, so the styled text's layout does not matter.
        EXPECT_EQ(parseJson(all[i].data), kinds[i].second);
    }
    // Only the eight message records are counted; index 1 is the gift, marked as injected.
    const Json::Value relayed = relayedMessages();
    ASSERT_EQ(relayed.size(), kinds.size());
    EXPECT_EQ(relayed[1]["elements"][0]["desc"].asString(), "newGift");
    EXPECT_EQ(relayed[1]["origin"].asString(), "inject");
}

TEST_F(PlatformImTest, TextAndCustomElementsTravelInOneMessage) {
    auto room = openRoom();
    Json::Value elements(Json::arrayValue);
    Json::Value text(Json::objectValue);
    text["type"] = "text";
    text["text"] = "plain words";
    elements.append(text);
    elements.append(customElement("chat", viewer("70001", "Alice Chen", "first")));
    // Data that is not JSON at all travels as it is; the client is the one to drop it.
    Json::Value malformed = customElement("chat", Json::Value("{not json"));
    malformed["ext"] = "e";
    malformed["sound"] = "s";
    elements.append(malformed);
    // With wait true the reply carries the send outcome: state "sent" and code 0.
    const Json::Value outcome =
        platform().adminPost("im/messages", injection(room->liveId, elements, true));
    EXPECT_EQ(outcome["state"].asString(), "sent");
    EXPECT_EQ(outcome["code"].asInt(), 0);

    const auto all =
        room->inbox.waitUntil([](const std::vector<Received>& got) { return got.size() >= 3; });
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].type, imcore::kIMElemText);
    EXPECT_EQ(all[0].text, "plain words");
    EXPECT_EQ(all[1].type, imcore::kIMElemCustom);
    EXPECT_EQ(parseJson(all[1].data)["content"].asString(), "first");
    EXPECT_EQ(all[2].data, "{not json");
    EXPECT_EQ(all[2].ext, "e");
    EXPECT_EQ(all[2].sound, "s");
    // All three elements share one message index, so they came as one message.
    EXPECT_EQ(all[0].message, all[2].message);
}

// name becomes the test case's name suffix.
struct BadInjection {
    const char* name;
    const char* body;
};

class InjectionRefusedTest : public PlatformImTest,
                             public ::testing::WithParamInterface<BadInjection> {};

// Posts the raw body with httpPost, so even malformed JSON can be sent and the status read
// directly.
TEST_P(InjectionRefusedTest, AnswersBadRequest) {
    const auto result = vantrel::testsupport::httpPost(platform().baseUrl() + "admin/im/messages",
                                                       GetParam().body, "application/json");
    EXPECT_EQ(result.status, 400) << result.body;
    EXPECT_EQ(parseJson(result.body)["code"].asString(), "10002");
    // A refused injection leaves no relay record.
    EXPECT_EQ(relayedMessages().size(), 0u);
}

// The cases cover missing or empty elements, a liveId whose room has no group yet, a custom
// element without desc, text without text, an unknown type and truncated JSON.
INSTANTIATE_TEST_SUITE_P(
    Cases, InjectionRefusedTest,
    ::testing::Values(
        BadInjection{"NoElements", R"({"liveId": "30001"})"},
        BadInjection{"EmptyElements", R"({"liveId": "30001", "elements": []})"},
        BadInjection{"BroadcastWithoutGroup",
                     R"({"liveId": "30001", "elements": [{"desc": "chat", "data": "x"}]})"},
        BadInjection{"CustomWithoutDesc", R"({"groupId": "g1", "elements": [{"data": "x"}]})"},
        BadInjection{"TextWithoutText", R"({"groupId": "g1", "elements": [{"type": "text"}]})"},
        BadInjection{"UnknownType", R"({"groupId": "g1", "elements": [{"type": "image"}]})"},
        BadInjection{"NotJson", R"({"groupId": )"}),
    [](const ::testing::TestParamInfo<BadInjection>& info) { return info.param.name; });
