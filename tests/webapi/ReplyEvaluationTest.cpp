/*
 * Feeds hand-written JSON replies through a scripted server into CWebApi and checks how each call
 * reads them. The cases cover login's user type and session reset, first-wins handling of
 * duplicate ids, clearing on empty lists, wrong member types and malformed text. They also pin the
 * exact return values of the data, code and share calls. m_server.reply sets the body returned
 * from then on, so one reply can serve several calls, as in the heartbeat test.
 */
#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <functional>

#include "ScriptedApiFixture.h"
#include "session/CUserInfo.h"
#include "webapi/CWebApi.h"

// Replies the stand-in never gives (duplicates, odd member types, chosen codes) come from a
// scripted server; the fields sent are covered against the stand-in elsewhere.
namespace {

class ReplyEvaluationTest : public ScriptedApiFixture<> {};

TEST_F(ReplyEvaluationTest, LoginUserTypeAndMissingData) {
    // isTeacher wins over isAssistant and gives type 1; assistant alone gives 2.
    m_server.reply(R"({"success":true,"data":{"isTeacher":true,"isAssistant":true,"userId":"1"}})");
    ASSERT_TRUE(m_api->Login());
    EXPECT_EQ(m_session->userType, 1);
    m_server.reply(R"({"success":true,"data":{"isTeacher":false,"isAssistant":true}})");
    ASSERT_TRUE(m_api->Login());
    EXPECT_EQ(m_session->userType, 2);
    EXPECT_EQ(m_session->userId, "");
    m_session->nickName = "old";
    m_session->isNoChat = true;
    // A reply without data resets type to 0, nickname to empty and isNoChat to false, so login
    // rewrites these fields rather than keeping old values.
    m_server.reply(R"({"success":true})");
    ASSERT_TRUE(m_api->Login());
    EXPECT_EQ(m_session->userType, 0);
    EXPECT_EQ(m_session->nickName, "");
    EXPECT_FALSE(m_session->isNoChat);
}

TEST_F(ReplyEvaluationTest, RoomListKeepsFirstOfDuplicatesAndEmptyListClears) {
    // The duplicate roomId keeps the first entry with its groupid, and a numeric title is read as
    // the text "3".
    m_server.reply(R"({"success":true,"data":[
        {"roomId":"1","title":"first","groupid":"g1"},{"roomId":"1","title":"second"},
        {"roomId":"2","title":3}]})");
    ASSERT_TRUE(m_api->GetMyLiveRooms());
    ASSERT_EQ(m_session->rooms.size(), 2u);
    EXPECT_EQ(m_session->rooms.at("1").title, "first");
    EXPECT_EQ(m_session->rooms.at("1").groupId, "g1");
    EXPECT_EQ(m_session->rooms.at("2").title, "3");
    m_server.reply(R"({"success":true,"data":[]})");
    ASSERT_TRUE(m_api->GetMyLiveRooms());
    EXPECT_TRUE(m_session->rooms.empty());
    // A refused reply returns false and adds nothing from its data.
    m_server.reply(R"({"success":false,"data":[{"roomId":"9"}]})");
    EXPECT_FALSE(m_api->GetMyLiveRooms());
    EXPECT_TRUE(m_session->rooms.empty());
}

TEST_F(ReplyEvaluationTest, UnparsableRoomListIsReported) {
    m_server.reply("[not json");
    EXPECT_FALSE(m_api->GetMyLiveRooms());
    // The failure report went out after the room list request.
    EXPECT_EQ(m_server.lastPath(), "/system/errorMsg");
}

TEST_F(ReplyEvaluationTest, HeartbeatRefusalAndOddTypesDoNotThrow) {
    // CreateLive gets the same refusal as the heartbeat; the top-level array and the string-typed
    // success and data then give false or null without throwing.
    m_server.reply(R"({"success":false,"code":12})");
    EXPECT_FALSE(m_api->UpdateRoomLiving());
    EXPECT_FALSE(m_api->CreateLive("1"));
    m_server.reply(R"(["success", true])");
    EXPECT_FALSE(m_api->StartLive());
    m_server.reply(R"({"success":"yes","data":"text"})");
    EXPECT_FALSE(m_api->UpdateGroupId());
    EXPECT_TRUE(m_api->GetAskQueList(0, 1).isNull());
}

TEST_F(ReplyEvaluationTest, ChatResultIsThePlatformsCodeWhateverSuccessSays) {
    // The return is the reply's code even though success is false; an unparsable reply gives
    // 60001.
    m_server.reply(R"({"success":false,"code":"70003"})");
    EXPECT_EQ(m_api->SendChatMessage("", "hello"), "70003");
    m_server.reply("{broken");
    EXPECT_EQ(m_api->SendChatMessage("", "hello"), "60001");
}

TEST_F(ReplyEvaluationTest, QuestionListKeepsFirstOfDuplicatesAndEmptyListClears) {
    // totalPage arrives as the string "2" yet is stored as 2; the duplicate askId keeps the first
    // content "one" with its orderSum 3.
    m_server.reply(R"({"success":true,"data":{"totalCount":5,"totalPage":"2","doneCount":1,
        "noneCount":4,"dataObject":[{"askId":"a","content":"one","orderSum":3},
        {"askId":"a","content":"two"}]}})");
    const Json::Value data = m_api->GetAskQueList(1, 10);
    EXPECT_EQ(data["totalCount"].asInt(), 5);
    EXPECT_EQ(m_session->totalCount, 5);
    EXPECT_EQ(m_session->totalPage, 2);
    EXPECT_EQ(m_session->doneCount, 1);
    EXPECT_EQ(m_session->noneCount, 4);
    ASSERT_EQ(m_session->questions.size(), 1u);
    EXPECT_EQ(m_session->questions.at("a").content, "one");
    EXPECT_EQ(m_session->questions.at("a").orderSum, 3);
    // With no counters present the call still returns the data object and empties the map.
    m_server.reply(R"({"success":true,"data":{"dataObject":[]}})");
    EXPECT_TRUE(m_api->GetAskQueList(1, 10).isObject());
    EXPECT_TRUE(m_session->questions.empty());
}

TEST_F(ReplyEvaluationTest, MuteCheckNeedsExactlyTrue) {
    // Only a JSON boolean true counts: the string "True", and a refusal even with data "true",
    // both read as not muted.
    m_server.reply(R"({"success":true,"data":"True"})");
    EXPECT_FALSE(m_api->CheckNoChat("1"));
    m_server.reply(R"({"success":true,"data":true})");
    EXPECT_TRUE(m_api->CheckNoChat("1"));
    m_server.reply(R"({"success":false,"data":"true"})");
    EXPECT_FALSE(m_api->CheckNoChat("1"));
}

TEST_F(ReplyEvaluationTest, DataRequestsReturnDataOrTheWholeRefusal) {
    // On refusal the whole reply object is returned, not its missing data; on success only data
    // comes back, here {"n":1}.
    m_server.reply(R"({"success":false})");
    EXPECT_EQ(m_api->GetLivingMembers(), [] {
        Json::Value v(Json::objectValue);
        v["success"] = false;
        return v;
    }());
    EXPECT_FALSE(m_api->GetBespeakInfo("x")["success"].asBool());
    m_server.reply(R"({"success":true,"data":{"n":1}})");
    EXPECT_EQ(m_api->GetVersion()["n"].asInt(), 1);
    EXPECT_EQ(m_api->GetNotice()["n"].asInt(), 1);
}

TEST_F(ReplyEvaluationTest, AppointmentCodeReadsAsAtoi) {
    // The code reads like atoi: "200" gives 200, leading spaces and a sign are taken and trailing
    // text dropped (" -7x" gives -7), non-numeric text and a missing code give 0, a JSON number is
    // taken as is, and an unparsable reply gives -1.
    const std::pair<const char*, int> cases[] = {
        {R"({"code":"200"})", 200}, {R"({"success":true})", 0}, {R"({"code":" -7x"})", -7},
        {R"({"code":"abc"})", 0},   {R"({"code":42})", 42},     {"not json", -1}};
    for (const auto& [reply, expected] : cases) {
        m_server.reply(reply);
        EXPECT_EQ(m_api->AddProgram("r", "c", "t", "s"), expected) << reply;
    }
}

TEST_F(ReplyEvaluationTest, ShareCodeWithoutDataIsEmpty) {
    // A reply without data gives an empty string.
    m_server.reply(R"({"success":true})");
    EXPECT_EQ(m_api->GetQrcodeShare(), "");
    m_server.reply(R"({"success":true,"data":"http://share"})");
    EXPECT_EQ(m_api->GetQrcodeShare(), "http://share");
}

}  // namespace
