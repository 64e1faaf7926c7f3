// The IM library's push and record requests against the stand-in's media service.
#include "PlatformImFixture.h"

using namespace platformim;

namespace {

constexpr int kSignatureRefused = 71001;
constexpr int kUnknownChannel = 71003;
constexpr int kAlreadyRecording = 71004;
constexpr int kNotRecording = 71005;

imcore::IMStreamParam streamParam(const std::string& channelName) {
    imcore::IMStreamParam param;
    param.encode = 1;
    param.sdk_type = 1;
    param.channel_name = channelName;
    param.channel_desc = channelName;
    param.video_src = 1;
    return param;
}

imcore::IMRecordParam recordParam(const std::string& fileName, int mode, bool start) {
    imcore::IMRecordParam param;
    param.filename = fileName;
    param.class_id = 7;
    param.is_transcode = start ? 1 : 0;
    param.is_screenshot = start ? 1 : 0;
    param.sdk_type = 1;
    param.record_type = mode;
    return param;
}

}  // namespace

/// The teacher's session of the process-wide manager, which the media requests go through.
class MediaServiceTest : public PlatformImTest {
protected:
    void SetUp() override {
        PlatformImTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        const Json::Value login = webLogin();
        m_userId = login["userId"].asString();
        imcore::IMManager& manager = imcore::IMManager::get();
        manager.setConfig(imConfig());
        ASSERT_EQ(manager.Init(), 0);
        imcore::IMUser user;
        user.identifier = m_userId;
        Answer answer;
        manager.Login(1400000000, user, login["userSign"].asString(), &answer);
        ASSERT_EQ(answer.wait(), 0) << answer.desc();
    }

    void TearDown() override { imcore::IMManager::get().Uninit(); }

    int startPush(const std::string& channelName, imcore::IMStreamRsp& rsp) {
        ValueAnswer<imcore::IMStreamRsp> answer;
        imcore::IMIntManager::get().RequestMultiVideoStreamerStart(m_room, streamParam(channelName),
                                                                   &answer);
        const int code = answer.wait();
        rsp = answer.value();
        return code;
    }

    int stopPush(const std::vector<uint64_t>& ids) {
        Answer answer;
        imcore::IMIntManager::get().RequestMultiVideoStreamerStop(m_room, streamParam("x"), ids,
                                                                  &answer);
        return answer.wait();
    }

    int startRecording(int mode) {
        Answer answer;
        imcore::IMIntManager::get().RequestMultiVideoRecorderStart(
            m_room, recordParam(m_userId + "30001", mode, true), &answer);
        return answer.wait();
    }

    int stopRecording(int mode, std::vector<std::string>& files) {
        ValueAnswer<std::vector<std::string>> answer;
        imcore::IMIntManager::get().RequestMultiVideoRecorderStop(
            m_room, recordParam(m_userId + "30001", mode, false), &answer);
        const int code = answer.wait();
        files = answer.value();
        return code;
    }

    std::string m_userId;
    imcore::IMRoomInfo m_room{123456, 654321};
};

TEST_F(MediaServiceTest, PushStartAnswersUrlsAndA64BitChannelThatStopEnds) {
    imcore::IMStreamRsp rsp;
    ASSERT_EQ(startPush("13900000001987654", rsp), 0);
    ASSERT_FALSE(rsp.urls.empty());
    EXPECT_NE(rsp.urls[0].url.find("13900000001987654"), std::string::npos) << rsp.urls[0].url;
    EXPECT_EQ(rsp.urls[0].encode_type, 1);  // the kind asked for comes first
    EXPECT_GT(rsp.channel_id, uint64_t(1) << 53);

    Json::Value channels = platform().adminGet("media/channels");
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_EQ(channels[0]["channelId"].asString(), std::to_string(rsp.channel_id));
    EXPECT_EQ(channels[0]["identifier"].asString(), m_userId);
    EXPECT_EQ(channels[0]["roomId"].asUInt(), 123456u);
    EXPECT_EQ(channels[0]["videoSource"].asInt(), 1);
    EXPECT_TRUE(channels[0]["running"].asBool());

    // A neighbour id (one off, which a double would not tell apart) names no channel.
    EXPECT_EQ(stopPush({rsp.channel_id + 1}), kUnknownChannel);
    EXPECT_EQ(stopPush({rsp.channel_id}), 0);
    EXPECT_FALSE(platform().adminGet("media/channels")[0]["running"].asBool());
    EXPECT_EQ(stopPush({rsp.channel_id}), kUnknownChannel);

    imcore::IMStreamRsp next;
    ASSERT_EQ(startPush("13900000001987999", next), 0);
    EXPECT_NE(next.channel_id, rsp.channel_id);
}

TEST_F(MediaServiceTest, StopWithOneUnknownIdEndsNothing) {
    imcore::IMStreamRsp rsp;
    ASSERT_EQ(startPush("c1", rsp), 0);
    EXPECT_EQ(stopPush({rsp.channel_id, 42}), kUnknownChannel);
    EXPECT_TRUE(platform().adminGet("media/channels")[0]["running"].asBool());
}

TEST_F(MediaServiceTest, RecordingsRunOncePerModeAndStopAnswersTheirFiles) {
    EXPECT_EQ(startRecording(1), 0);
    EXPECT_EQ(startRecording(1), kAlreadyRecording);
    EXPECT_EQ(startRecording(0), 0);  // the second recording differs by its mode only

    std::vector<std::string> files;
    EXPECT_EQ(stopRecording(0, files), 0);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].find(m_userId + "30001"), std::string::npos) << files[0];
    std::vector<std::string> other;
    EXPECT_EQ(stopRecording(1, other), 0);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_NE(other[0], files[0]);
    std::vector<std::string> none;
    EXPECT_EQ(stopRecording(1, none), kNotRecording);

    const Json::Value recordings = platform().adminGet("media/recordings");
    ASSERT_EQ(recordings.size(), 2u);
    EXPECT_EQ(recordings[0]["recordType"].asInt(), 1);
    EXPECT_EQ(recordings[0]["classId"].asInt(), 7);
    EXPECT_FALSE(recordings[0]["running"].asBool());
    EXPECT_EQ(recordings[0]["files"][0].asString(), other[0]);
}

TEST_F(MediaServiceTest, StaleSignatureIsRefused) {
    imcore::IMStreamRsp rsp;
    ASSERT_EQ(startPush("c1", rsp), 0);
    // A new web login issues a new signature; the session still presents the old one.
    webLogin();
    imcore::IMStreamRsp refused;
    EXPECT_EQ(startPush("c2", refused), kSignatureRefused);
    EXPECT_EQ(stopPush({rsp.channel_id}), kSignatureRefused);
    EXPECT_EQ(startRecording(1), kSignatureRefused);
    EXPECT_EQ(platform().adminGet("media/channels").size(), 1u);
    EXPECT_TRUE(platform().adminGet("media/channels")[0]["running"].asBool());
}

TEST_F(MediaServiceTest, RequestsWithoutBearerOrBodyAreRefused) {
    const std::string url = platform().baseUrl() + "media/streamer/start";
    const std::string body =
        R"({"identifier": ")" + m_userId +
        R"(", "room": {"roomId": 1, "relationId": 2}, "param": {"channelName": "c"}})";
    const auto noBearer = vantrel::testsupport::httpPost(url, body, "application/json");
    EXPECT_EQ(noBearer.status, 200);
    EXPECT_EQ(parseJson(noBearer.body)["code"].asInt(), kSignatureRefused);
    const auto notJson = vantrel::testsupport::httpPost(url, "{", "application/json");
    EXPECT_EQ(parseJson(notJson.body)["code"].asInt(), 71002);
    EXPECT_EQ(platform().adminGet("media/channels").size(), 0u);
}
