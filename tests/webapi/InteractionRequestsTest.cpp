/*
 * Checks the requests the web API sends for chat, video switching, mute and expel events, question
 * handling, audience and statistics, and what each call returns. SetUp logs in as the teacher and
 * then overwrites the session's broadcast fields, so every expected liveId, roomCode and groupId
 * below comes from those values. Each test drives m_api, then inspects the request recorded for a
 * path and the trace log through logEntries. The last tests cover a refused reply, a status 500 on
 * every path and a missing session, each of which must map to the call's own failure value.
 */
#include <gtest/gtest.h>
#include <json/reader.h>
#include <memory>

#include "WebApiFixture.h"
#include "webapi/CodePage936.h"

using vantrel::testsupport::FormPairs;

namespace {

// Parses text as JSON and records a failure, with the text attached, when it does not parse; the
// value the reader left is still returned so the test carries on.
Json::Value parsed(const std::string& text) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
    // void.
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
    return value;
}

class InteractionRequestsTest : public WebApiFixture {
protected:
    void SetUp() override {
        WebApiFixture::SetUp();
        // Login fills the session, including room details, so the assignments below must follow it
        // to replace those values.
        loginAsTeacher();
        // The demo teacher's running broadcast in room 20001.
        m_session->liveId = "30001";
        m_session->roomId = "20001";
        m_session->roomCode = "600001";
        m_session->groupId = "grp-20001";
        m_session->avatar = "http://pic/t.bmp";
        m_session->clientVersion = "7.1";
    }
};

// The text holds '&' and '=', which must stay inside content rather than split into extra form
// fields; the exact field list below shows that no extra pair appeared.
TEST_F(InteractionRequestsTest, ChatMessageCarriesTheCustomMessageAndInjectsNothing) {
    const std::string text = "buy & hold = win?";
    // The call returns the platform's code, so "0" is the code given for an accepted message.
    EXPECT_EQ(m_api->SendChatMessage("", text), "0");

    const auto sent = onlyRequest("imvisitor/chat");
    // The chat path is pinned with its doubled leading slash, unlike the single slash of the event
    // and statistics paths.
    EXPECT_EQ(sent.path, "//imvisitor/chat");
    // The comparison is ordered, so a reordered field list fails too.
    EXPECT_EQ(names(sent.fields),
              (std::vector<std::string>{"token", "roomId", "roomCode", "fromUserName", "fromUserId",
                                        "msgType", "toUser", "sendTime", "sendDevice", "groupId",
                                        "contentType", "random", "content"}));
    // The chat token is sent here, not the "0" that the question requests carry.
    EXPECT_EQ(sent.field("token"), m_session->chatToken);
    EXPECT_EQ(sent.field("token"), "KWTLZMQBRNHXVJC");
    // roomId on the chat request carries the session's liveId, not its roomId.
    EXPECT_EQ(sent.field("roomId"), "30001");
    EXPECT_EQ(sent.field("roomCode"), "600001");
    EXPECT_EQ(sent.field("fromUserName"), "王老师");
    EXPECT_EQ(sent.field("fromUserId"), "10001");
    EXPECT_EQ(sent.field("msgType"), "chat");
    EXPECT_EQ(sent.field("toUser"), "");
    EXPECT_EQ(sent.field("sendDevice"), "PC");
    EXPECT_EQ(sent.field("groupId"), "grp-20001");
    EXPECT_EQ(sent.field("contentType"), "IMCustomElem");
    // Time and random values change on every call, so only their presence is checked.
    EXPECT_FALSE(sent.field("sendTime").empty());
    EXPECT_FALSE(sent.field("random").empty());

    // content is a JSON array holding one custom element whose Data is itself a JSON string, hence
    // the second parse.
    const Json::Value message = parsed(sent.field("content"));
    ASSERT_TRUE(message.isArray());
    ASSERT_EQ(message.size(), 1u);
    EXPECT_EQ(message[0]["MsgType"].asString(), "IMCustomElem");
    EXPECT_EQ(message[0]["MsgContent"]["Desc"].asString(), "chat");
    const Json::Value data = parsed(message[0]["MsgContent"]["Data"].asString());
    EXPECT_EQ(data["content"].asString(), text);
    EXPECT_EQ(data["userId"].asString(), "10001");
    EXPECT_EQ(data["userNick"].asString(), "王老师");
    EXPECT_EQ(data["userPic"].asString(), "http://pic/t.bmp");
    EXPECT_EQ(data["sex"].asString(), m_session->sex);
    EXPECT_EQ(logEntries().back(), "IMSEND : success");
}

TEST_F(InteractionRequestsTest, StreamUrlAndVideoSwitchAreVideoSwitchPosts) {
    // The URL holds '?' and '&', which must come back intact inside the nested Data.
    m_session->streamUrl = "rtmp://cdn/live/1?a=b&c=d";
    EXPECT_EQ(m_api->SendStreamUrl(), "0");
    EXPECT_EQ(m_api->SendVideoSwitch("desk-content", "desk"), "0");
    // Both calls post to the chat endpoint with msgType videoSwitch; they differ only in Desc and
    // in Data's content.
    const auto chats = platform().requestsTo("imvisitor/chat");
    ASSERT_EQ(chats.size(), 2u);
    // descs[i] and contents[i] pair with the i-th recorded request, so the order of the two calls
    // above fixes the expected order.
    const char* descs[] = {"stream", "desk"};
    const std::string contents[] = {m_session->streamUrl, "desk-content"};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(chats[i].field("msgType"), "videoSwitch");
        const Json::Value message = parsed(chats[i].field("content"));
        EXPECT_EQ(message[0]["MsgContent"]["Desc"].asString(), descs[i]);
        EXPECT_EQ(parsed(message[0]["MsgContent"]["Data"].asString())["content"].asString(),
                  contents[i]);
    }
    const auto entries = logEntries();
    // Only the last four trace lines are compared, one Begin and one success per send; the second
    // Begin is written in code page 936, so the expectation converts the literal the same way.
    ASSERT_GE(entries.size(), 4u);
    EXPECT_EQ(
        std::vector<std::string>(entries.end() - 4, entries.end()),
        (std::vector<std::string>{"Send Stream URL : Begin", "IMSEND : success",
                                  toCodePage936("SendLive(切换视频): Begin"), "IMSEND : success"}));
}

// Type 0 is a mute: msgType SHUT, shutTime -1, and Data sent as a JSON string that wraps yet
// another JSON string describing the target.
TEST_F(InteractionRequestsTest, MuteEventCarriesTextData) {
    EXPECT_TRUE(m_api->SendEvent(0, "70001", "张三", "http://pic/z.bmp", "1"));
    const auto sent = onlyRequest("imvisitor/event");
    EXPECT_EQ(sent.path, "/imvisitor/event");
    EXPECT_EQ(names(sent.fields),
              (std::vector<std::string>{"token", "liveId", "liveCode", "fromUserId", "fromUserName",
                                        "sendDevice", "groupId", "sendTime", "msgType", "content",
                                        "toUser", "shutTime", "contentType", "reason"}));
    EXPECT_EQ(sent.field("liveId"), "30001");
    EXPECT_EQ(sent.field("liveCode"), "600001");
    EXPECT_EQ(sent.field("msgType"), "SHUT");
    EXPECT_EQ(sent.field("toUser"), "70001");
    EXPECT_EQ(sent.field("shutTime"), "-1");
    EXPECT_EQ(sent.field("contentType"), "MESSAGE");
    EXPECT_EQ(sent.field("reason"), "");

    const Json::Value content = parsed(sent.field("content"))[0]["MsgContent"];
    EXPECT_EQ(content["Desc"].asString(), "shut");
    EXPECT_EQ(content["Ext"].asString(), "eyyeye");
    EXPECT_EQ(content["Sound"].asString(), "dingdong.aiff");
    ASSERT_TRUE(content["Data"].isString());
    const Json::Value data = parsed(content["Data"].asString());
    EXPECT_EQ(data["userId"].asString(), "10001");
    EXPECT_EQ(data["sex"].asString(), "1");
    // Third level of nesting: the target's nickname, time and type sit in JSON inside data's
    // content string.
    const Json::Value target = parsed(data["content"].asString());
    EXPECT_EQ(target["toUserNick"].asString(), "张三");
    EXPECT_EQ(target["time"].asString(), "-1");
    EXPECT_EQ(target["type"].asString(), "message");
    // After the mute, the check reports 70001 as muted and 70002 as not.
    EXPECT_TRUE(m_api->CheckNoChat("70001"));
    EXPECT_FALSE(m_api->CheckNoChat("70002"));
}

// Type 2 takes the non-mute branch: msgType OUT, an empty shutTime, and Data sent as a nested
// object instead of a string.
TEST_F(InteractionRequestsTest, AnyOtherTypeExpelsWithObjectData) {
    EXPECT_TRUE(m_api->SendEvent(2, "70002", "小李飞刀", "http://pic/l.bmp", "0"));
    const auto sent = onlyRequest("imvisitor/event");
    EXPECT_EQ(sent.field("msgType"), "OUT");
    EXPECT_EQ(sent.field("shutTime"), "");
    const Json::Value content = parsed(sent.field("content"))[0]["MsgContent"];
    EXPECT_EQ(content["Desc"].asString(), "out");
    ASSERT_TRUE(content["Data"].isObject());
    EXPECT_EQ(content["Data"]["userId"].asString(), "70002");
    EXPECT_EQ(content["Data"]["content"]["toUserPic"].asString(), "http://pic/l.bmp");
}

TEST_F(InteractionRequestsTest, QuestionListFillsCountersAndMap) {
    const Json::Value data = m_api->GetAskQueList(0, 20);
    ASSERT_TRUE(data.isObject());
    const auto sent = onlyRequest("live/askQueList");
    // GetAskQueList(0, 20) sends pageNumber 0 and pageSize 20, listed with pageSize first;
    // FormPairs compares both order and values.
    EXPECT_EQ(sent.fields, (FormPairs{{"liveId", "30001"},
                                      {"pageSize", "20"},
                                      {"pageNumber", "0"},
                                      {"version", "7.1"},
                                      {"token", "0"},
                                      {"state", "1"}}));
    // The reply's three questions fill the counter and the map keyed by askId.
    EXPECT_EQ(m_session->totalCount, 3);
    EXPECT_EQ(m_session->questions.size(), 3u);
    const QuestionRecord& first = m_session->questions.at("40001");
    EXPECT_EQ(first.accountId, "70001");
    EXPECT_EQ(first.acountName, "张三");
    EXPECT_EQ(first.content, "今天的大盘怎么看？");
    EXPECT_EQ(logEntries().back(), "2");

    // The deal request takes roomId, liveId and roomCode from the session, askId and status as
    // given (sent as dealStatue), and the logged-in userId as acceptUserId.
    EXPECT_TRUE(m_api->DealAskQue("40001", "1"));
    EXPECT_EQ(onlyRequest("live/askQueDeal").fields, (FormPairs{{"roomId", "20001"},
                                                                {"liveId", "30001"},
                                                                {"roomCode", "600001"},
                                                                {"askId", "40001"},
                                                                {"dealStatue", "1"},
                                                                {"token", "0"},
                                                                {"version", "7.1"},
                                                                {"acceptUserId", "10001"}}));
}

TEST_F(InteractionRequestsTest, AudienceAndStatisticsReturnData) {
    // Viewer and statistics are seeded on the platform for live 30001; the results are searched as
    // styled text, so only the presence of 80001 and 99 is proved.
    platform().injectViewer("30001", "80001", "观众甲", 12);
    platform().setStatistics("30001", 99, 7);
    const Json::Value members = m_api->GetLivingMembers();
    const Json::Value stats = m_api->GetLiveDataInfo();
    EXPECT_NE(members.toStyledString().find("80001"), std::string::npos);
    EXPECT_NE(stats.toStyledString().find("99"), std::string::npos);
    EXPECT_EQ(onlyRequest("viewMember/livingMember").fields, (FormPairs{{"liveId", "30001"}}));
    EXPECT_EQ(onlyRequest("live/liveDataInfo").fields, (FormPairs{{"liveId", "30001"}}));
    EXPECT_EQ(onlyRequest("live/liveDataInfo").path, "/live/liveDataInfo");
}

TEST_F(InteractionRequestsTest, RefusedRequestsReturnTheirFailureValues) {
    // An unknown liveId makes the platform refuse; each call then returns its own refusal value: a
    // non-zero code, false, null, or the refusal body itself.
    m_session->liveId = "no-such-live";
    EXPECT_NE(m_api->SendChatMessage("", "hi"), "0");
    EXPECT_FALSE(m_api->SendEvent(0, "70001", "", "", ""));
    EXPECT_TRUE(m_api->GetAskQueList(0, 20).isNull());
    EXPECT_FALSE(m_api->DealAskQue("40001", "1"));
    const Json::Value members = m_api->GetLivingMembers();
    EXPECT_FALSE(members["success"].asBool());  // the whole refusal comes back
    EXPECT_FALSE(m_api->CheckNoChat("70001"));
}

TEST_F(InteractionRequestsTest, NoReplyTakesEachRequestsNoReplyPath) {
    vantrel::testsupport::FaultSpec fault;
    // Path "*" makes the platform answer every request with status 500.
    fault.path = "*";
    fault.status = 500;
    platform().setFault(fault);
    // With no reply, chat returns 60001, distinct from the 60000 it gives without a session.
    EXPECT_EQ(m_api->SendChatMessage("", "hi"), "60001");
    EXPECT_FALSE(m_api->SendEvent(0, "70001", "", "", ""));
    EXPECT_TRUE(m_api->GetAskQueList(0, 20).isNull());
    EXPECT_FALSE(m_api->DealAskQue("40001", "1"));
    EXPECT_TRUE(m_api->GetLivingMembers().isNull());
    EXPECT_TRUE(m_api->GetLiveDataInfo().isNull());
    EXPECT_FALSE(m_api->CheckNoChat("70001"));
}

// With no session each call returns its failure value before anything is sent, which the empty
// request list confirms; the three chat-style sends report 60000.
TEST_F(InteractionRequestsTest, WithoutSessionNothingIsSent) {
    m_api->SetSession(nullptr);
    EXPECT_EQ(m_api->SendChatMessage("", "hi"), "60000");
    EXPECT_EQ(m_api->SendStreamUrl(), "60000");
    EXPECT_EQ(m_api->SendVideoSwitch("a", "b"), "60000");
    EXPECT_FALSE(m_api->SendEvent(1, "70001", "", "", ""));
    EXPECT_TRUE(m_api->GetAskQueList(0, 20).isNull());
    EXPECT_FALSE(m_api->DealAskQue("1", "1"));
    EXPECT_TRUE(m_api->GetLivingMembers().isNull());
    EXPECT_TRUE(m_api->GetLiveDataInfo().isNull());
    EXPECT_FALSE(m_api->CheckNoChat("1"));
    EXPECT_TRUE(platform().requests().empty());
}

}  // namespace
