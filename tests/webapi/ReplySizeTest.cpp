// Replies of every valid size are taken whole, whatever their length; only a runaway reply past
// the safety limit is given up, and the trace says so.
#include <gtest/gtest.h>
#include <json/writer.h>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <string>

#include "ScriptedApiFixture.h"
#include "WebApiFixture.h"

namespace {

using vantrel::testsupport::PlatformProcess;

struct SizeCase {
    const char* name;
    std::size_t bytes;
};

std::string compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

std::string sizeName(const ::testing::TestParamInfo<SizeCase>& info) {
    return info.param.name;
}

// Around the 1 KiB that most requests once held, and far beyond it.
const SizeCase kValidSizes[] = {
    {"JustUnderOneKiB", 1023},    {"OneKiB", 1024},
    {"JustOverOneKiB", 1025},     {"SixtyFourKiB", 64 * 1024},
    {"FourMiB", 4 * 1024 * 1024}, {"AtTheSafetyLimit", CWebApi::kReplyLimit}};

// A login whose signature makes the reply exactly as long as the row says: the platform's
// signatures vary in length, and the stand-in's are always short.
class LongLoginReplyTest : public ScriptedApiFixture<::testing::TestWithParam<SizeCase>> {};

TEST_P(LongLoginReplyTest, TheWholeSignatureIsTaken) {
    const std::string head = R"({"success":true,"code":"0","data":{"userId":"10001","userSign":")";
    const std::string tail = R"("}})";
    const std::size_t signatureLength = GetParam().bytes - head.size() - tail.size();
    m_server.reply(head + std::string(signatureLength, 's') + tail);
    ASSERT_TRUE(m_api->Login());
    EXPECT_EQ(m_session->userId, "10001");
    // Compared by length and content without printing it: it stands for a secret.
    EXPECT_EQ(m_session->userSign.size(), signatureLength);
    EXPECT_TRUE(std::all_of(m_session->userSign.begin(), m_session->userSign.end(),
                            [](char c) { return c == 's'; }));
}

INSTANTIATE_TEST_SUITE_P(Sizes, LongLoginReplyTest, ::testing::ValuesIn(kValidSizes), sizeName);

// The stand-in pads a valid reply to the size asked for.
class PaddedReplyTest : public WebApiFixture, public ::testing::WithParamInterface<SizeCase> {
protected:
    void SetUp() override {
        WebApiFixture::SetUp();
        loginAsTeacher();
    }
};

TEST_P(PaddedReplyTest, ParsesWhole) {
    forceOversizedReply("liveProgram/addProgram", static_cast<int>(GetParam().bytes));
    EXPECT_EQ(m_api->AddProgram("600001", "CH20001", "t", "2099-01-02 20:00:00"), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PaddedReplyTest, ::testing::ValuesIn(kValidSizes), sizeName);

TEST_F(PaddedReplyTest, OneByteOverTheSafetyLimitIsGivenUpAndLogged) {
    forceOversizedReply("liveProgram/addProgram", static_cast<int>(CWebApi::kReplyLimit + 1));
    EXPECT_EQ(m_api->AddProgram("600001", "CH20001", "t", "2099-01-02 20:00:00"), -1);
    const std::vector<std::string> entries = logEntries();
    EXPECT_NE(std::find(entries.begin(), entries.end(),
                        "reply of liveProgram/addProgram went over 8388608 bytes: given up"),
              entries.end())
        << logText();
    // The limit ends that one request only: the next one goes through as usual.
    platform().clearFaults();
    EXPECT_EQ(m_api->AddProgram("600001", "CH20001", "t", "2099-01-02 20:00:00"), 0);
}

// A real audience of tens of thousands, as the stand-in serves it from its data file.
TEST(LargeAudienceTest, AMultiMiBAudienceArrivesWhole) {
    constexpr int kViewers = 30000;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Json::Value data(Json::objectValue);
    Json::Value live(Json::objectValue);
    live["liveId"] = "30001";
    live["roomId"] = "20001";
    live["roomCode"] = "600001";
    live["state"] = "LIVING";
    data["lives"].append(live);
    Json::Value& viewers = data["viewers"];
    for (int index = 0; index < kViewers; ++index) {
        Json::Value viewer(Json::objectValue);
        viewer["liveId"] = "30001";
        viewer["userId"] = std::to_string(8000000 + index);
        viewer["nickName"] = "看盘的观众" + std::to_string(index);
        viewer["userAvatar"] =
            "http://127.0.0.1/img/avatars/viewer-" + std::to_string(index) + ".bmp";
        viewer["sex"] = index % 2 == 0 ? "0" : "1";
        viewer["thisCostCount"] = index;
        viewers.append(viewer);
    }
    const std::string dataPath = (dir.path() + "/audience.json").toStdString();
    {
        QFile file(QString::fromStdString(dataPath));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(compact(data).c_str());
    }
    PlatformProcess platform(dataPath);
    ASSERT_TRUE(platform.running()) << platform.startError();

    CUserInfo session(ConfigFile((dir.path() + "/config.ini").toStdWString()));
    session.apiBaseUrl = platform.baseUrl();
    session.liveId = "30001";
    CWebApi api((dir.path() + "/http.log").toStdString());
    api.SetSession(&session);
    const Json::Value members = api.GetLivingMembers();
    ASSERT_EQ(members["list"].size(), static_cast<Json::ArrayIndex>(kViewers));
    EXPECT_EQ(members["total"].asInt(), kViewers);
    EXPECT_EQ(members["list"][0]["thisCostCount"].asInt(), kViewers - 1) << "biggest first";
    EXPECT_GT(compact(members).size(), 2u * 1024 * 1024) << "a multi-MiB reply";
}

}  // namespace
