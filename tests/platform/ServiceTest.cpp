/*
 * Exercises the system and live routes against a fresh platform process per test. It covers the
 * version record after an archive upload and setVersion, the notice, appointments made through
 * liveProgram/addProgram and read through live/bespeakInfo, the share picture and the error
 * report. Where a route stores something, readBack shows the stored records, so a test checks what
 * was kept as well as what was answered. localTime and appointment build the form that the
 * appointment tests post.
 */
#include "PlatformFixture.h"

#include <ctime>

using vantrel::testsupport::FormPairs;
using vantrel::testsupport::httpGet;

namespace {

// Formats a time as local year-month-day hours:minutes:seconds text, 19 characters, which fits
// text[32] with its terminator; localtime_r fills the caller's tm rather than a shared one.
std::string localTime(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Every field of an appointment for room code 600002; only startTime differs between the tests
// that post it.
FormPairs appointment(const std::string& startTime) {
    return {{"token", ""},
            {"userId", "10001"},
            {"version", "1.2.1"},
            {"liveTitle", "周末复盘"},
            {"anchorId", "10001"},
            {"anchorName", "王老师"},
            {"channelId", "CH20002"},
            {"startTime", startTime},
            {"roomCode", "600002"}};
}

}  // namespace

TEST_F(PlatformTest, VersionRecordServesAnUploadedArchive) {
    const Json::Value initial = call("system/version", {{"type", "PC"}, {"version", "1.2.1"}});
    ASSERT_TRUE(initial["success"].asBool());
    EXPECT_EQ(initial["data"]["versionCode"].asString(), "1.2.1");

    // The explicit length 25 keeps the NUL and 0xff bytes that a plain literal would cut off.
    const std::string archive("PK\x03\x04 not really zipped \x00\xff", 25);
    const Json::Value uploaded = platform().uploadArchive("vantrel-1.3.0.zip", archive);
    Json::Value record(Json::objectValue);
    record["versionCode"] = "1.3.0";
    record["updateContent"] = "修复若干问题";
    record["updateDate"] = "2026-02-01";
    record["forcedUpdate"] = true;
    record["archive"] = "vantrel-1.3.0.zip";
    platform().setVersion(record);

    const Json::Value data = call("system/version", {{"type", "PC"}})["data"];
    EXPECT_EQ(data["versionCode"].asString(), "1.3.0");
    EXPECT_EQ(data["updateContent"].asString(), "修复若干问题");
    // The digest that uploadArchive reported must reach the version reply unchanged.
    EXPECT_EQ(data["archiveSha256"].asString(), uploaded["sha256"].asString());
    EXPECT_TRUE(data["forcedUpdate"].asBool());
    EXPECT_TRUE(data["updateDate"].isString());
    const auto download = httpGet(data["uploadURL"].asString());
    EXPECT_EQ(download.status, 200);
    // Compares all 25 bytes, NUL included, of what the reply's URL serves with what was uploaded.
    EXPECT_TRUE(download.body == archive);
}

TEST_F(PlatformTest, NoticeCarriesTitleAndUrl) {
    platform().setNotice("今晚八点加课", "http://127.0.0.1/notice");
    const Json::Value reply = call("system/notice", {{"liveId", ""}});
    EXPECT_EQ(reply["data"]["title"].asString(), "今晚八点加课");
    EXPECT_EQ(reply["data"]["url"].asString(), "http://127.0.0.1/notice");
}

TEST_F(PlatformTest, AppointmentIsStoredAndReturnedForItsRoom) {
    const Json::Value none =
        call("live/bespeakInfo", {{"anchorId", "10001"}, {"roomCode", "600002"}});
    // Before any appointment the route still succeeds, but with an empty title and start time.
    ASSERT_TRUE(none["success"].asBool());
    EXPECT_EQ(none["data"]["liveTitle"].asString(), "");
    EXPECT_EQ(none["data"]["startLiveTime"].asString(), "");

    // One hour (3600 seconds) ahead, so the start is still in the future when the request arrives.
    const std::string start = localTime(std::time(nullptr) + 3600);
    const Json::Value added = call("liveProgram/addProgram", appointment(start));
    EXPECT_EQ(added["code"].asString(), "0");
    const Json::Value info =
        call("live/bespeakInfo", {{"anchorId", "10001"}, {"roomCode", "600002"}});
    EXPECT_EQ(info["data"]["liveTitle"].asString(), "周末复盘");
    EXPECT_EQ(info["data"]["startLiveTime"].asString(), start);
    ASSERT_EQ(platform().readBack("appointments").size(), 1u);
    // The one record stored for room code 600002 carries roomId 20002.
    EXPECT_EQ(platform().readBack("appointments")[0]["roomId"].asString(), "20002");
}

TEST_F(PlatformTest, AppointmentRefusesPastAndMalformedTimes) {
    // A start 60 seconds in the past is refused with 50001, text that is no time at all with
    // 10002, and neither is stored.
    EXPECT_EQ(
        call("liveProgram/addProgram", appointment(localTime(std::time(nullptr) - 60)))["code"]
            .asString(),
        "50001");
    EXPECT_EQ(call("liveProgram/addProgram", appointment("tomorrow 9"))["code"].asString(),
              "10002");
    EXPECT_EQ(platform().readBack("appointments").size(), 0u);
}

TEST_F(PlatformTest, ShareCodeIsAPictureTheStandInServes) {
    const Json::Value reply =
        call("system/qrcodeShare", {{"userId", "10001"}, {"liveId", "30001"}});
    ASSERT_TRUE(reply["success"].asBool());
    const auto picture = httpGet(reply["data"].asString());
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.body.substr(0, 2), "BM");
}

TEST_F(PlatformTest, ErrorReportKeepsItsBytesExactly) {
    // "创建直播间失败" in GBK, as the client sends it.
    const std::string gbk = "\xb4\xb4\xbd\xa8\xd6\xb1\xb2\xa5\xbc\xe4\xca\xa7\xb0\xdc";
    EXPECT_TRUE(call("system/errorMsg", {{"errorCode", "12"},
                                         {"errorMsg", gbk},
                                         {"userId", "10001"},
                                         {"errorType", "BUS"},
                                         {"liveId", "30001"},
                                         {"device", "PC"},
                                         {"versions", "1.2.1"}})["success"]
                    .asBool());
    // One report was sent, so exactly one stored record is expected.
    const Json::Value errors = platform().readBack("errors");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]["form"]["errorCode"].asString(), "12");
    // Index 1 is errorMsg, the second pair posted, so fields keep the sent order. The 14 GBK bytes
    // come back as 28 lowercase hex digits, showing that they were stored without conversion.
    EXPECT_EQ(errors[0]["fields"][1]["valueHex"].asString(), "b4b4bda8d6b1b2a5bce4caa7b0dc");
}
