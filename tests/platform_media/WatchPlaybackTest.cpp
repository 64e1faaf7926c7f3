// The watch page's stream: the broadcast's running channel, served by the stand-in itself, so
// that a browser that reaches the stand-in plays it without reaching the media server.
#include "MediaFixture.h"

#include "MediaTools.h"
#include "PlatformHttp.h"

namespace mediatest {
namespace {

/// The demo broadcast 30001 of room 20001; the media server knows it by its room code.
constexpr uint32_t kDemoRoomCode = 600001;

Json::Value hlsPush() {
    Json::Value param(Json::objectValue);
    param["channelName"] = "13900000001987654";
    param["encode"] = 1;
    param["videoSource"] = 1;
    return param;
}

}  // namespace

TEST_F(MediaTest, WatchPagePlaysTheBroadcastsChannelOnlyWhileItRuns) {
    const Login teacher = login();
    const std::string roomUrl = platform().baseUrl() + "viewer/api/room?params=30001,10001";
    auto room = [&] {
        return vantrel::testsupport::parseJson(vantrel::testsupport::httpGet(roomUrl).body);
    };
    ASSERT_TRUE(
        platform()
            .postJson("live/pcStartLive",
                      {{"roomId", "20001"}, {"liveId", "30001"}, {"userId", "10001"}})["success"]
            .asBool());
    EXPECT_EQ(room()["state"].asString(), "live");
    EXPECT_EQ(room()["hls"].asString(), "");  // live, but nothing published yet

    const StreamKey key = issueKey(teacher, kDemoRoomCode);
    auto publisher = publishAccepted(key);
    const Json::Value started =
        call("streamer/start", requestBody(teacher, hlsPush(), kDemoRoomCode), teacher);
    ASSERT_EQ(started["code"].asInt(), 0) << started["message"].asString();

    // The address appears once the media server has written the playlist.
    ASSERT_TRUE(eventually([&] { return !room()["hls"].asString().empty(); }));
    const std::string path = room()["hls"].asString();
    ASSERT_EQ(path.front(), '/');
    const std::string playlist = platform().baseUrl() + path.substr(1);
    EXPECT_EQ(probeCodecs(playlist), (std::set<std::string>{"h264", "aac"}));

    Json::Value stop = requestBody(teacher, hlsPush(), kDemoRoomCode);
    stop["channelIds"].append(started["channelId"].asString());
    ASSERT_EQ(call("streamer/stop", stop, teacher)["code"].asInt(), 0);
    EXPECT_EQ(room()["hls"].asString(), "");
    EXPECT_EQ(vantrel::testsupport::httpGet(playlist).status, 404);
}

}  // namespace mediatest
