/*
 * Checks how interpretViewerMessage turns a message type, its JSON data and the flag for showing
 * arrivals into a screen action. A parameterized table checks the kind chosen for each type, plus
 * the nickname for mutes and the user id and source type for pictures. Two further tests check two
 * more things. Chat text must be the whole object, written indented. Nicknames and chat lines must
 * be cut to kMaxNickChars and kMaxChatChars with an ellipsis, while a gift's content passes whole.
 */
#include <gtest/gtest.h>
#include <json/reader.h>

#include "controller/ViewerMessage.h"

namespace {

using Kind = ViewerMessageAction::Kind;

// One row: name becomes the test's suffix, desc is the message type, data the JSON text, and
// acceptEnter whether arrivals are shown. text and videoSrcType are checked only for the kinds
// named in ChoosesTheScreenAction.
struct MessageCase {
    const char* name;
    const char* desc;
    const char* data;
    bool acceptEnter;
    Kind kind;
    const char* text;  // for Shut: the nickname; for ShowPicture: the user id
    int videoSrcType;
};

// Holds a member beyond the usual five, a non-ASCII nickname and content with & and =, so the
// tests can see that these pass through unchanged.
const char kChat[] =
    R"({"userId":"u1","userNick":"小明","sex":"0","userPic":"p","content":"a&b=c","extra":7})";

class ViewerMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ViewerMessageTest, ChoosesTheScreenAction) {
    const MessageCase& row = GetParam();
    const ViewerMessageAction action = interpretViewerMessage(row.desc, row.data, row.acceptEnter);
    EXPECT_EQ(action.kind, row.kind);
    // text is compared only for Shut, and userId and videoSrcType only for ShowPicture, so other
    // rows leave those columns empty or zero.
    if (row.kind == Kind::Shut) {
        EXPECT_EQ(action.text, QString::fromUtf8(row.text));
    }
    if (row.kind == Kind::ShowPicture) {
        EXPECT_EQ(action.userId, row.text);
        EXPECT_EQ(action.videoSrcType, row.videoSrcType);
    }
}

// desk gives source type 2 and video gives 1. Each of these gives Ignore: a shut whose content is
// not JSON, stream, an unknown or differently cased type, data that does not parse, data that is
// an array, and room when acceptEnter is false.
INSTANTIATE_TEST_SUITE_P(
    Types, ViewerMessageTest,
    ::testing::Values(
        MessageCase{"chat", "chat", kChat, true, Kind::Chat, "", 0},
        MessageCase{"gift", "newGift", kChat, true, Kind::Gift, "", 0},
        MessageCase{"redPack", "sendRedpack", kChat, true, Kind::RedPack, "", 0},
        MessageCase{"arrival", "room", kChat, true, Kind::Enter, "", 0},
        MessageCase{"arrivalHidden", "room", kChat, false, Kind::Ignore, "", 0},
        MessageCase{"shut", "shut", R"({"content":"{\"toUserNick\":\"阿强\",\"toUserId\":\"9\"}"})",
                    true, Kind::Shut, "阿强", 0},
        MessageCase{"shutWithBrokenContent", "shut", R"({"content":"not json"})", true,
                    Kind::Ignore, "", 0},
        MessageCase{"desk", "desk", R"({"content":"42"})", true, Kind::ShowPicture, "42", 2},
        MessageCase{"video", "video", R"({"content":"42"})", true, Kind::ShowPicture, "42", 1},
        MessageCase{"stream", "stream", R"({"content":"rtmp://x"})", true, Kind::Ignore, "", 0},
        MessageCase{"unknownType", "out", kChat, true, Kind::Ignore, "", 0},
        MessageCase{"typeIsCaseSensitive", "Chat", kChat, true, Kind::Ignore, "", 0},
        MessageCase{"dataNotJson", "chat", "{broken", true, Kind::Ignore, "", 0},
        MessageCase{"dataNotAnObject", "chat", "[1,2]", true, Kind::Ignore, "", 0}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

TEST(ViewerMessage, ChatTextIsTheWholeObjectWithItsExtraMembers) {
    const ViewerMessageAction action = interpretViewerMessage("chat", kChat, true);
    ASSERT_EQ(action.kind, Kind::Chat);
    // A newline shows that the text was written styled, not compact.
    EXPECT_TRUE(action.text.contains('\n')) << "QML receives indented JSON";
    Json::Value object;
    ASSERT_TRUE(Json::Reader().parse(action.text.toStdString(), object));
    EXPECT_EQ(object["extra"].asInt(), 7);
    EXPECT_EQ(object["content"].asString(), "a&b=c");
    EXPECT_EQ(object["userNick"].asString(), "小明");
}

TEST(ViewerMessage, LongNicknamesAndChatLinesAreCutForTheScreen) {
    Json::Value data(Json::objectValue);
    data["userId"] = "70001";
    data["userNick"] = std::string(60, 'N');
    data["content"] = std::string(2000, 'c');
    const std::string text = data.toStyledString();
    const auto contentOf = [](const ViewerMessageAction& action, const char* member) {
        Json::Value object;
        Json::Reader().parse(action.text.toStdString(), object);
        return QString::fromStdString(object[member].asString());
    };

    const ViewerMessageAction chat = interpretViewerMessage("chat", text, true);
    ASSERT_EQ(chat.kind, Kind::Chat);
    // A cut value is kMaxNickChars - 1 characters plus one U+2026 ellipsis, so 60 N's come out
    // exactly kMaxNickChars long.
    EXPECT_EQ(contentOf(chat, "userNick"), QString(kMaxNickChars - 1, 'N') + QChar(0x2026));
    EXPECT_EQ(contentOf(chat, "content"), QString(kMaxChatChars - 1, 'c') + QChar(0x2026));

    // A gift's content is the gift's code, passed on whole; only the name is cut.
    const ViewerMessageAction gift = interpretViewerMessage("newGift", text, true);
    // The gift's nickname is cut to the same length as a chat's, while its 2000-character content
    // keeps its full size.
    EXPECT_EQ(contentOf(gift, "userNick").size(), kMaxNickChars);
    EXPECT_EQ(contentOf(gift, "content").size(), 2000);

    Json::Value shutTarget(Json::objectValue);
    shutTarget["toUserNick"] = std::string(60, 'M');
    Json::Value shut(Json::objectValue);
    // Shut content is a JSON document nested as a string, so the target is serialized once inside
    // and once more with the outer object.
    shut["content"] = shutTarget.toStyledString();
    const ViewerMessageAction muted = interpretViewerMessage("shut", shut.toStyledString(), true);
    EXPECT_EQ(muted.text, QString(kMaxNickChars - 1, 'M') + QChar(0x2026));

    // A message without a nickname does not get one.
    const ViewerMessageAction bare = interpretViewerMessage("chat", R"({"content":"hi"})", true);
    Json::Value object;
    Json::Reader().parse(bare.text.toStdString(), object);
    EXPECT_FALSE(object.isMember("userNick"));
}

}  // namespace
