// Stream keys: issued to the current login only, and the only way to publish.
#include "MediaFixture.h"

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

class PublishTest : public MediaTest, public ::testing::WithParamInterface<PublishRow> {};

TEST_P(PublishTest, OnlyTheIssuedKeyOfTheCurrentLoginPublishes) {
    StreamKey key = issueKey(login());
    switch (GetParam().kind) {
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
    Publisher publisher(publishUrl(key), 2);
    const int status = publisher.wait();
    if (GetParam().accepted) {
        EXPECT_EQ(status, 0);
    } else {
        EXPECT_NE(status, 0);
        EXPECT_EQ(readBack("publishers").size(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Publish, PublishTest,
    ::testing::Values(PublishRow{"IssuedKey", PublishCase::IssuedKey, true},
                      PublishRow{"WrongKey", PublishCase::WrongKey, false},
                      PublishRow{"NoKey", PublishCase::NoKey, false},
                      PublishRow{"UnknownName", PublishCase::UnknownName, false},
                      PublishRow{"NameWithPath", PublishCase::NameWithPath, false},
                      PublishRow{"StaleKey", PublishCase::StaleKey, false}),
    [](const auto& info) { return std::string(info.param.name); });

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

}  // namespace
}  // namespace mediatest
