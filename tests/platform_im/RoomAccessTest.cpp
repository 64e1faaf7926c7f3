// What the relay lets into a room's group, and who besides the teacher may enter it.
#include <chrono>
#include <thread>

#include "PlatformImFixture.h"

using namespace platformim;

namespace {

Json::Value chatElement(const std::string& nick, const std::string& content,
                        const std::string& desc = "chat") {
    Json::Value data(Json::objectValue);
    data["userId"] = "70001";
    data["userNick"] = nick;
    data["sex"] = "0";
    data["userPic"] = "";
    data["content"] = content;
    Json::Value element(Json::objectValue);
    element["desc"] = desc;
    element["data"] = data;
    return element;
}

Json::Value injection(const std::string& liveId, const Json::Value& element) {
    Json::Value body(Json::objectValue);
    body["liveId"] = liveId;
    body["elements"] = Json::Value(Json::arrayValue);
    body["elements"].append(element);
    return body;
}

std::string repeated(const std::string& unit, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) {
        text += unit;
    }
    return text;
}

}  // namespace

TEST_F(PlatformImTest, TheRelayCutsLongNamesAndLinesAndRefusesOversizedData) {
    auto room = openRoom();
    // 16 KiB of data and one byte more: refused whole, nothing reaches the group.
    Json::Value oversized = chatElement("张三", "");
    const size_t emptySize = oversized["data"].toStyledString().size();
    oversized["data"]["content"] = std::string(16 * 1024 - emptySize + 1, 'x');
    ASSERT_GT(oversized["data"].toStyledString().size(), 16u * 1024);
    const Json::Value refused =
        platform().adminPost("im/messages", injection(room->liveId, oversized));
    EXPECT_EQ(refused["state"].asString(), "refused") << refused.toStyledString();
    EXPECT_NE(refused["error"].asString().find("16384"), std::string::npos);

    // A name of 60 characters and a line of 600 (emoji and ideographs count one each) arrive
    // cut to 40 and 500, ending in "…"; a gift's content is not a line and is not cut.
    const std::string nick = repeated("📈股", 30);
    const std::string line = repeated("好", 600);
    for (const char* desc : {"chat", "newGift"}) {
        const Json::Value sent = platform().adminPost(
            "im/messages", injection(room->liveId, chatElement(nick, line, desc)));
        ASSERT_EQ(sent["state"].asString(), "sent") << sent.toStyledString();
    }
    const auto all =
        room->inbox.waitUntil([](const std::vector<Received>& got) { return got.size() >= 2; });
    ASSERT_EQ(all.size(), 2u) << "the oversized message reached the group";
    const Json::Value chat = parseJson(all[0].data);
    EXPECT_EQ(chat["userNick"].asString(), repeated("📈股", 19) + "📈…");
    EXPECT_EQ(chat["content"].asString(), repeated("好", 499) + "…");
    const Json::Value gift = parseJson(all[1].data);
    EXPECT_EQ(gift["userNick"].asString(), chat["userNick"].asString());
    EXPECT_EQ(gift["content"].asString(), line);
}

TEST_F(PlatformImTest, TheRoomsAssistantIsLetIntoTheGroupAndNoOneElse) {
    auto room = openRoom();
    // The demo assistant logs in on the web: his IM account gets its password, and the relay
    // makes him a member of the group of the room he assists.
    const Json::Value login = platform().postJson(
        "sign/pcLogin",
        {{"phone", "13900000002"}, {"pwd", vantrel::testsupport::loginDigest("demo1234")}});
    ASSERT_TRUE(login["success"].asBool()) << login.toStyledString();
    const std::string assistantId = login["data"]["userId"].asString();

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kSafetyLimitMs);
    bool granted = false;
    while (!granted && std::chrono::steady_clock::now() < deadline) {
        for (const Json::Value& job : platform().adminGet("im/relayed")) {
            granted = granted || (job["origin"].asString() == "members" &&
                                  job["groupId"].asString() == room->groupId &&
                                  job["state"].asString() == "sent" &&
                                  job["members"][0].asString() == assistantId);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(granted) << platform().adminGet("im/relayed").toStyledString();

    std::unique_ptr<imcore::IMClient> assistant;
    ASSERT_EQ(imLogin(assistantId, login["data"]["userSign"].asString(), assistant), 0);
    Answer joined;
    assistant->applyJoinGroup(room->groupId, "", &joined);
    EXPECT_EQ(joined.wait(), 0) << joined.desc();

    // The teacher's own session is the owner; an account of the server that is neither is
    // refused.
    xmppServer().registerAccount("stranger", "stranger-password");
    std::unique_ptr<imcore::IMClient> stranger;
    ASSERT_EQ(imLogin("stranger", "stranger-password", stranger), 0);
    Answer refused;
    stranger->applyJoinGroup(room->groupId, "", &refused);
    EXPECT_EQ(refused.wait(), imcore::kIMErrServer);
    EXPECT_NE(refused.desc().find("registration-required"), std::string::npos) << refused.desc();
}
