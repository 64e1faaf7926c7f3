// Channels (the CDN relay, renamed to a public stream) and recordings of a member's stream.
#include "MediaFixture.h"

#include "PlatformHttp.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace mediatest {
namespace {

const std::set<std::string> kBothCodecs = {"h264", "aac"};

Json::Value pushParam(int encode) {
    Json::Value param(Json::objectValue);
    param["channelName"] = "13900000001987654";
    param["encode"] = encode;
    param["videoSource"] = 1;
    return param;
}

Json::Value recordParam(int recordType) {
    Json::Value param(Json::objectValue);
    param["fileName"] = "1000130001";
    param["classId"] = 7;
    param["recordType"] = recordType;
    return param;
}

std::string urlOfKind(const Json::Value& reply, int kind) {
    for (const Json::Value& url : reply["urls"]) {
        if (url["encodeType"].asInt() == kind) {
            return url["url"].asString();
        }
    }
    return std::string();
}

/// A member publishing with a channel and the type-0 recording running, as a live teacher has.
struct LiveMember {
    Login login;
    StreamKey key;
    std::unique_ptr<Publisher> publisher;
    Json::Value channel;  ///< the push start's answer
};

class LiveMediaTest : public MediaTest {
protected:
    /// Publishes, starts a channel (its RTMP URL first) and the recording; fails the test when
    /// any of them is refused.
    void goLive(LiveMember& member) {
        member.login = login();
        member.key = issueKey(member.login);
        member.publisher = publishAccepted(member.key);
        member.channel =
            call("streamer/start", requestBody(member.login, pushParam(2)), member.login);
        ASSERT_EQ(member.channel["code"].asInt(), 0);
        ASSERT_EQ(
            call("recorder/start", requestBody(member.login, recordParam(0)), member.login)["code"]
                .asInt(),
            0);
    }
};

struct KindRow {
    const char* name;
    int encode;
};

class ChannelTest : public MediaTest, public ::testing::WithParamInterface<KindRow> {};

TEST_P(ChannelTest, PlaysWhileItRunsAndStopsWithPushStop) {
    const Login teacher = login();
    const StreamKey key = issueKey(teacher);
    EXPECT_EQ(
        call("streamer/start", requestBody(teacher, pushParam(GetParam().encode)), teacher)["code"]
            .asInt(),
        kNotPublishing);

    auto publisher = publishAccepted(key);
    const Json::Value started =
        call("streamer/start", requestBody(teacher, pushParam(GetParam().encode)), teacher);
    ASSERT_EQ(started["code"].asInt(), 0) << started["message"].asString();
    EXPECT_EQ(started["urls"][0]["encodeType"].asInt(), GetParam().encode);  // asked kind first
    const std::string channelId = started["channelId"].asString();
    EXPECT_GT(std::stoull(channelId), uint64_t(1) << 60);

    const std::string hls = urlOfKind(started, 1);
    const std::string rtmp = urlOfKind(started, 2);
    const std::string channelStream = rtmp.substr(rtmp.rfind('/') + 1);
    EXPECT_EQ(rtmp, "rtmp://127.0.0.1:" + std::to_string(media().rtmpPort()) + "/channel/" +
                        channelStream);
    EXPECT_EQ(hls, "http://127.0.0.1:" + std::to_string(media().httpPort()) + "/hls/" +
                       channelStream + ".m3u8");
    EXPECT_EQ(channelStream.size(), 32u);
    EXPECT_EQ(channelStream.find(key.streamName), std::string::npos);
    EXPECT_EQ(probeCodecs(rtmp), kBothCodecs);
    // The playlist appears with the first whole fragment.
    EXPECT_TRUE(eventually([&] { return vantrel::testsupport::httpGet(hls).status == 200; }));
    EXPECT_EQ(probeCodecs(hls), kBothCodecs);
    const Json::Value channels = readBack("channels");
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_TRUE(channels[0]["running"].asBool());
    EXPECT_TRUE(channels[0]["relayed"].asBool());

    Json::Value stop = requestBody(teacher, pushParam(GetParam().encode));
    stop["channelIds"].append(channelId);
    EXPECT_EQ(call("streamer/stop", stop, teacher)["code"].asInt(), 0);
    EXPECT_EQ(vantrel::testsupport::httpGet(hls).status, 404);
    EXPECT_TRUE(probeCodecs(rtmp).empty());
    EXPECT_FALSE(readBack("channels")[0]["running"].asBool());
    EXPECT_EQ(call("streamer/stop", stop, teacher)["code"].asInt(), kUnknownChannel);
    // The member's own stream goes on.
    EXPECT_EQ(probeCodecs(media().rtmpUrl() + "/" + key.streamName), kBothCodecs);
}

INSTANTIATE_TEST_SUITE_P(Channels, ChannelTest,
                         ::testing::Values(KindRow{"Hls", 1}, KindRow{"Rtmp", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MediaTest, BothRecordingsGiveMp4FilesOfTheirDuration) {
    const Login teacher = login();
    const StreamKey key = issueKey(teacher);
    // Asked for before the stream exists, the first recorder starts with the publish.
    ASSERT_EQ(call("recorder/start", requestBody(teacher, recordParam(0)), teacher)["code"].asInt(),
              0);
    auto publisher = publishAccepted(key);
    EXPECT_TRUE(eventually([&] { return readBack("recordings")[0]["recorderOn"].asBool(); }));
    // The requests themselves take time on a loaded machine, so the second recording's length
    // lies between the time from the start's answer to the stop's request and the time from the
    // start's request to the stop's answer. It may begin up to a second later, on the next
    // keyframe, and the publishing encoder may fall behind real time on a loaded machine: one and
    // a half seconds of slack below, one above.
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration span) {
        return std::chrono::duration<double>(span).count();
    };
    const auto startRequested = Clock::now();
    ASSERT_EQ(call("recorder/start", requestBody(teacher, recordParam(1)), teacher)["code"].asInt(),
              0);
    const auto startAnswered = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));

    for (int type : {1, 0}) {
        const auto stopRequested = Clock::now();
        const Json::Value stopped =
            call("recorder/stop", requestBody(teacher, recordParam(type)), teacher);
        const auto stopAnswered = Clock::now();
        ASSERT_EQ(stopped["code"].asInt(), 0) << stopped["message"].asString();
        ASSERT_EQ(stopped["files"].size(), 1u);
        const std::string fileId = stopped["files"][0].asString();
        EXPECT_EQ(fileId.size(), 32u);
        const auto download = vantrel::testsupport::httpGet(
            platform().baseUrl() + "media/files/" + fileId + ".mp4", 30000);
        ASSERT_EQ(download.status, 200);
        const std::string path = media().folder() + "/download-" + fileId + ".mp4";
        std::ofstream(path, std::ios::binary) << download.body;
        EXPECT_EQ(probeCodecs(path), kBothCodecs);
        // The second recorder ran from its start request, the first at least as long.
        const double duration = probeDuration(path);
        EXPECT_GE(duration, seconds(stopRequested - startAnswered) - 1.5);
        if (type == 1) {
            EXPECT_LE(duration, seconds(stopAnswered - startRequested) + 1.0);
        }
    }
    const Json::Value recordings = readBack("recordings");
    ASSERT_EQ(recordings.size(), 2u);
    EXPECT_FALSE(recordings[0]["running"].asBool());
    EXPECT_EQ(recordings[1]["classId"].asInt(), 7);
}

TEST_F(LiveMediaTest, NewLoginEndsTheOldLoginsChannelRecordingAndPublisher) {
    LiveMember teacher;
    ASSERT_NO_FATAL_FAILURE(goLive(teacher));
    auto& publisher = teacher.publisher;
    const StreamKey& key = teacher.key;
    const std::string rtmp = urlOfKind(teacher.channel, 2);
    EXPECT_EQ(probeCodecs(rtmp), kBothCodecs);

    login();  // as the forced-offline client's replacement does

    EXPECT_NE(publisher->wait(), 0);  // dropped by the media server
    EXPECT_EQ(readBack("publishers").size(), 0u);
    EXPECT_FALSE(readBack("channels")[0]["running"].asBool());
    const Json::Value recording = readBack("recordings")[0];
    EXPECT_FALSE(recording["running"].asBool());
    EXPECT_EQ(recording["files"].size(), 1u);
    EXPECT_TRUE(probeCodecs(rtmp).empty());
    // The old key publishes no more.
    Publisher again(publishUrl(key), 2);
    EXPECT_NE(again.wait(), 0);
}

TEST_F(LiveMediaTest, APublisherGoneForGoodEndsItsChannelAndRecordingOneBackInTimeKeepsThem) {
    LiveMember teacher;
    ASSERT_NO_FATAL_FAILURE(goLive(teacher));
    auto& publisher = teacher.publisher;

    // A short break, as on a flaky link: the publisher comes back and nothing ends.
    publisher->stop();
    publisher = publishAccepted(teacher.key);
    std::this_thread::sleep_for(std::chrono::seconds(14));
    EXPECT_TRUE(readBack("channels")[0]["running"].asBool());
    EXPECT_TRUE(readBack("recordings")[0]["running"].asBool());

    // Gone for good, as a client that was forced offline and left the room.
    publisher->stop();
    EXPECT_TRUE(eventually([&] { return !readBack("channels")[0]["running"].asBool(); }));
    EXPECT_FALSE(readBack("recordings")[0]["running"].asBool());
    // The recorder's file is kept once it has been finished, a moment after the recording ends.
    EXPECT_TRUE(eventually([&] { return readBack("recordings")[0]["files"].size() >= 1u; }));
    EXPECT_TRUE(probeCodecs(urlOfKind(teacher.channel, 2), 5).empty());
}

TEST_F(LiveMediaTest, ChannelAndRecordingGoOnAfterTheMediaServerRestarts) {
    LiveMember teacher;
    ASSERT_NO_FATAL_FAILURE(goLive(teacher));
    auto& publisher = teacher.publisher;
    const StreamKey& key = teacher.key;
    const std::string rtmp = urlOfKind(teacher.channel, 2);
    EXPECT_EQ(probeCodecs(rtmp), kBothCodecs);

    media().kill();
    EXPECT_NE(publisher->wait(), 0);
    media().restart();
    // The member's library publishes again with the key it has.
    publisher = std::make_unique<Publisher>(publishUrl(key));
    // The channel is back once the publisher and then the relay have reconnected.
    EXPECT_TRUE(eventually([&] { return probeCodecs(rtmp) == kBothCodecs; }));
    EXPECT_TRUE(eventually([&] { return readBack("recordings")[0]["recorderOn"].asBool(); }));
    std::this_thread::sleep_for(std::chrono::seconds(2));

    const Json::Value stopped =
        call("recorder/stop", requestBody(teacher.login, recordParam(0)), teacher.login);
    EXPECT_EQ(stopped["code"].asInt(), 0);
    // One file from before the crash, one from after.
    ASSERT_EQ(stopped["files"].size(), 2u);
    for (const Json::Value& fileId : stopped["files"]) {
        EXPECT_EQ(probeCodecs(platform().baseUrl() + "media/files/" + fileId.asString() + ".mp4"),
                  kBothCodecs);
    }
}

}  // namespace
}  // namespace mediatest
