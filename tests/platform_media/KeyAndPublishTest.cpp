// Stream keys: issued to the current login only, and the only way to publish.
#include "MediaFixture.h"

#include <filesystem>
#include <tuple>

namespace mediatest {
namespace {

bool isHex32(const std::string& text) {
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST_F(MediaTest, KeysAreRandomPerRoomAndTheSameAgainForOneLogin) {
    const Login teacher = login();
    const StreamKey first = issueKey(teacher);
    EXPECT_TRUE(isHex32(first.streamName)) << first.streamName;
    EXPECT_TRUE(isHex32(first.key));
    const StreamKey again = issueKey(teacher);
    EXPECT_EQ(again.streamName, first.streamName);
    EXPECT_TRUE(again.key == first.key);
    const StreamKey otherRoom = issueKey(teacher, kRelationId + 1);
    EXPECT_NE(otherRoom.streamName, first.streamName);
    EXPECT_FALSE(otherRoom.key == first.key);

    const StreamKey nextLogin = issueKey(login());
    EXPECT_NE(nextLogin.streamName, first.streamName);
    EXPECT_FALSE(nextLogin.key == first.key);
}

struct KeyRefusal {
    const char* name;
    const char* body;  ///< "ID" stands for the teacher's identifier
    bool bearer;
    int code;
};

class KeyRefusalTest : public MediaTest, public ::testing::WithParamInterface<KeyRefusal> {};

TEST_P(KeyRefusalTest, IsAnsweredWithItsCode) {
    const Login teacher = login();
    std::string body = GetParam().body;
    const size_t at = body.find("ID");
    if (at != std::string::npos) {
        body.replace(at, 2, teacher.userId);
    }
    const Json::Value reply = postWithBearer(platform().baseUrl() + "media/publisher/key", body,
                                             GetParam().bearer ? teacher.userSign : "");
    EXPECT_EQ(reply["code"].asInt(), GetParam().code);
    EXPECT_FALSE(reply.isMember("key"));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyRefusalTest,
    ::testing::Values(
        KeyRefusal{"NoBearer", R"({"identifier":"ID","room":{"roomId":0,"relationId":5}})", false,
                   kSignatureRefused},
        KeyRefusal{"OtherIdentifier", R"({"identifier":"10002","room":{"relationId":5}})", true,
                   kSignatureRefused},
        KeyRefusal{"NotJson", R"({"identifier":)", true, kBadRequest},
        KeyRefusal{"NoRoom", R"({"identifier":"ID"})", true, kBadRequest},
        KeyRefusal{"RelationIdText", R"({"identifier":"ID","room":{"relationId":"5"}})", true,
                   kBadRequest},
        KeyRefusal{"NegativeRelationId", R"({"identifier":"ID","room":{"relationId":-1}})", true,
                   kBadRequest}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MediaTest, WrongSignatureGetsNoKey) {
    Login forged = login();
    forged.userSign[0] = forged.userSign[0] == 'a' ? 'b' : 'a';
    Json::Value body(Json::objectValue);
    body["identifier"] = forged.userId;
    body["room"]["relationId"] = kRelationId;
    EXPECT_EQ(call("publisher/key", body, forged)["code"].asInt(), kSignatureRefused);
}

/// How a publish attempt is made up from the issued key.
enum class PublishCase { IssuedKey, WrongKey, NoKey, UnknownName, NameWithPath, StaleKey };

struct PublishRow {
    const char* name;
    PublishCase kind;
    bool accepted;
};

/// Where a publish attempt goes: a member's stream, or a link test, which takes the same keys.
enum class Application { Live, Probe };

using PublishParam = std::tuple<Application, PublishRow>;

class PublishTest : public MediaTest, public ::testing::WithParamInterface<PublishParam> {};

TEST_P(PublishTest, OnlyTheIssuedKeyOfTheCurrentLoginPublishes) {
    const Application application = std::get<0>(GetParam());
    const PublishRow row = std::get<1>(GetParam());
    StreamKey key = issueKey(login());
    switch (row.kind) {
        case PublishCase::IssuedKey:
            break;
        case PublishCase::WrongKey:
            key.key[0] = key.key[0] == '0' ? '1' : '0';
            break;
        case PublishCase::NoKey:
            key.key.clear();
            break;
        case PublishCase::UnknownName:
            key.streamName = std::string(32, 'a');
            break;
        case PublishCase::NameWithPath:
            key.streamName = "../../rec/" + key.streamName;
            break;
        case PublishCase::StaleKey:
            login();  // a new login ends the keys of the one before
            break;
    }
    Publisher publisher(application == Application::Live ? publishUrl(key) : probeUrl(key), 2);
    const int status = publisher.wait();
    if (row.accepted) {
        EXPECT_EQ(status, 0);
    } else {
        EXPECT_NE(status, 0);
        EXPECT_EQ(readBack("publishers").size(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Publish, PublishTest,
    ::testing::Combine(::testing::Values(Application::Live, Application::Probe),
                       ::testing::Values(PublishRow{"IssuedKey", PublishCase::IssuedKey, true},
                                         PublishRow{"WrongKey", PublishCase::WrongKey, false},
                                         PublishRow{"NoKey", PublishCase::NoKey, false},
                                         PublishRow{"UnknownName", PublishCase::UnknownName, false},
                                         PublishRow{"NameWithPath", PublishCase::NameWithPath,
                                                    false},
                                         PublishRow{"StaleKey", PublishCase::StaleKey, false})),
    [](const auto& info) {
        // The rows of member streams keep their names; link tests are marked.
        return std::string(std::get<0>(info.param) == Application::Probe ? "Probe" : "") +
               std::get<1>(info.param).name;
    });

TEST_F(MediaTest, PublisherIsReadBackWhileItPublishes) {
    const Login teacher = login();
    const StreamKey key = issueKey(teacher);
    auto publisher = publishAccepted(key);
    const Json::Value publishers = readBack("publishers");
    ASSERT_EQ(publishers.size(), 1u);
    EXPECT_EQ(publishers[0]["identifier"].asString(), teacher.userId);
    EXPECT_EQ(publishers[0]["relationId"].asUInt(), kRelationId);
    // Members play each other's streams from the live application, by RTMP and by HLS; a page
    // from another origin (the viewer's page) may read the playlist.
    const std::set<std::string> both = {"h264", "aac"};
    EXPECT_EQ(probeCodecs(media().rtmpUrl() + "/" + key.streamName), both);
    const std::string hls = media().httpUrl() + "/hls/live/" + key.streamName + ".m3u8";
    EXPECT_TRUE(eventually([&] {
        return runTool({"curl", "-sf", "-o", "/dev/null", hls}, 10).status == 0;
    }));
    EXPECT_EQ(probeCodecs(hls), both);
    const ToolResult headers = runTool({"curl", "-sf", "-D", "-", "-o", "/dev/null", hls}, 10);
    EXPECT_NE(headers.output.find("Access-Control-Allow-Origin: *"), std::string::npos)
        << headers.output;
    publisher->stop();
    EXPECT_TRUE(eventually([&] { return readBack("publishers").empty(); }));
}

TEST_F(MediaTest, ALinkTestGoesNowhereAndChangesNothing) {
    const Login teacher = login();
    const StreamKey key = issueKey(teacher);
    // A recording asked for in the room starts as soon as the member publishes there: a link
    // test must not count as that.
    Json::Value param(Json::objectValue);
    param["fileName"] = "lesson";
    param["recordType"] = 0;
    ASSERT_EQ(call("recorder/start", requestBody(teacher, param), teacher)["code"].asInt(), 0);

    Publisher probe(probeUrl(key), 20);
    // The media server has the test stream...
    ASSERT_TRUE(eventually([&] {
        const std::string stat = runTool({"curl", "-sf", media().httpUrl() + "/stat"}, 10).output;
        const size_t application = stat.find("<name>probe</name>");
        return application != std::string::npos &&
               stat.find("<name>" + key.streamName + "</name>", application) != std::string::npos;
    }));
    // ...but nobody may play it, not even by the name of the member's stream.
    EXPECT_TRUE(probeCodecs(probePlayUrl(key.streamName), 5).empty());
    EXPECT_TRUE(probeCodecs(media().rtmpUrl() + "/" + key.streamName, 5).empty());
    // The stand-in knows no publisher, starts no recorder and relays nothing.
    EXPECT_EQ(readBack("publishers").size(), 0u);
    const Json::Value recordings = readBack("recordings");
    ASSERT_EQ(recordings.size(), 1u);
    EXPECT_FALSE(recordings[0]["recorderOn"].asBool());
    EXPECT_EQ(readBack("channels").size(), 0u);
    EXPECT_FALSE(
        std::filesystem::exists(media().folder() + "/hls/live/" + key.streamName + ".m3u8"));
    EXPECT_TRUE(std::filesystem::is_empty(media().folder() + "/rec"));
    probe.stop();

    // A member stream under the same key is not disturbed by a link test beside it.
    Publisher again(probeUrl(key), 20);
    auto member = publishAccepted(key);
    EXPECT_EQ(probeCodecs(media().rtmpUrl() + "/" + key.streamName),
              (std::set<std::string>{"h264", "aac"}));
}

}  // namespace
}  // namespace mediatest
