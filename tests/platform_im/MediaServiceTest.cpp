// The IM library's push and record requests against the stand-in's media service, started
// without a media server.
#include "PlatformImFixture.h"

using namespace platformim;

namespace {

constexpr int kSignatureRefused = 71001;
constexpr int kNoMediaServer = 71007;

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

// The stand-in runs here without a media server: the requests travel through the library and
// are answered with the service's own code, which the library hands on unchanged. Channels and
// recordings against a real media server are tested in platform_media_tests.
TEST_F(MediaServiceTest, RequestsWithoutAMediaServerAnswerItsCode) {
    imcore::IMStreamRsp rsp;
    EXPECT_EQ(startPush("13900000001987654", rsp), kNoMediaServer);
    EXPECT_EQ(stopPush({uint64_t(1) << 61}), kNoMediaServer);
    EXPECT_EQ(startRecording(1), kNoMediaServer);
    std::vector<std::string> files;
    EXPECT_EQ(stopRecording(0, files), kNoMediaServer);
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(platform().adminGet("media/channels").size(), 0u);
}

TEST_F(MediaServiceTest, StaleSignatureIsRefused) {
    // A new web login issues a new signature; the session still presents the old one.
    webLogin();
    imcore::IMStreamRsp refused;
    EXPECT_EQ(startPush("c2", refused), kSignatureRefused);
    EXPECT_EQ(stopPush({uint64_t(1) << 61}), kSignatureRefused);
    EXPECT_EQ(startRecording(1), kSignatureRefused);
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
