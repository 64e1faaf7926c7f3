/*
 * Tests the fake platform's sign/pcLogin route. A right login returns the profile members with the
 * types the client reads, and each login gets a new hex signature. An assistant is placed in the
 * teacher's room, and every refusal carries a code and no signature. digest turns a plain password
 * into the form the platform accepts.
 */
#include "PlatformFixture.h"

using vantrel::testsupport::FormPairs;

namespace {

// True only for a non-empty string made of 0-9 and a-f: "0a9f" passes, while "0A9F" and "" fail.
bool isLowerHex(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

TEST_F(PlatformTest, LoginAnswersTheProfileTheClientStores) {
    const vantrel::testsupport::HttpResult result =
        platform().post("sign/pcLogin", {{"phone", "13900000001"},
                                         {"pwd", digest("demo1234")},
                                         {"ip", "127.0.0.1"},
                                         {"device", "PC"},
                                         {"version", "1.2.1"},
                                         {"token", ""}});
    ASSERT_EQ(result.status, 200);
    // The client reads the login reply into a buffer of 1024 bytes.
    EXPECT_LT(result.body.size(), 1024u);
    Json::Value reply;
    ASSERT_TRUE(Json::Reader().parse(result.body, reply));
    EXPECT_TRUE(reply["success"].asBool());
    EXPECT_EQ(reply["code"].asString(), "0");
    const Json::Value& data = reply["data"];
    // These members must be strings even when they hold numbers.
    for (const char* name :
         {"userSign", "avatar", "userId", "nickName", "phone", "userCode", "sex", "roomId",
          "roomCode", "roomState", "groupId", "actState", "liveId", "channelId", "liveTitle"}) {
        EXPECT_TRUE(data[name].isString()) << name;
    }
    // These must be JSON bools; "isNoLvie" is spelled as the reply gives it.
    for (const char* name :
         {"isTeacher", "isAssistant", "isNoChat", "isNoWatch", "isNoLvie", "isNoVoice"}) {
        EXPECT_TRUE(data[name].isBool()) << name;
    }
    EXPECT_TRUE(data["isTeacher"].asBool());
    EXPECT_FALSE(data["isAssistant"].asBool());
    EXPECT_EQ(data["phone"].asString(), "13900000001");
    EXPECT_EQ(data["roomId"].asString(), "20001");
    EXPECT_FALSE(data["liveId"].asString().empty());
    EXPECT_FALSE(data["roomCode"].asString().empty());
    // A round trip through stoll keeps the text only for a plain decimal with no sign or leading
    // zero: "0123" would come back as "123". Text that is not a number makes stoll throw.
    EXPECT_EQ(std::to_string(std::stoll(data["userId"].asString())), data["userId"].asString());
}

TEST_F(PlatformTest, EveryLoginIssuesAFreshUnguessableSignature) {
    // Two logins in a row must yield different signatures of at least 32 lowercase hex digits.
    const std::string first = loginTeacher()["userSign"].asString();
    const std::string second = loginTeacher()["userSign"].asString();
    EXPECT_GE(first.size(), 32u);
    EXPECT_TRUE(isLowerHex(first));
    // Compared without printing: the signature is a secret.
    EXPECT_TRUE(first != second);
}

TEST_F(PlatformTest, AssistantLogsInIntoTheTeachersRoom) {
    // The assistant gets the teacher's room 20001, without the teacher flag.
    const Json::Value reply =
        call("sign/pcLogin", {{"phone", "13900000002"}, {"pwd", digest("demo1234")}});
    ASSERT_TRUE(reply["success"].asBool());
    EXPECT_FALSE(reply["data"]["isTeacher"].asBool());
    EXPECT_TRUE(reply["data"]["isAssistant"].asBool());
    EXPECT_EQ(reply["data"]["roomId"].asString(), "20001");
}

struct RefusedLogin {
    const char* name;
    FormPairs fields;
    const char* code;
};

void PrintTo(const RefusedLogin& value, std::ostream* out) {
    *out << value.name;
}

class LoginRefusal : public PlatformTest, public ::testing::WithParamInterface<RefusedLogin> {};

// Even a refusal is a JSON object, and its data never holds userSign.
TEST_P(LoginRefusal, AnswersFailureWithCode) {
    const Json::Value reply = call("sign/pcLogin", GetParam().fields);
    ASSERT_TRUE(reply.isObject());
    EXPECT_FALSE(reply["success"].asBool());
    EXPECT_EQ(reply["code"].asString(), GetParam().code);
    EXPECT_FALSE(reply["data"].isMember("userSign"));
}

// A wrong password, an unknown phone and the fixed digests all get the same 20001. A missing
// password, an empty phone or no fields at all get 10001.
INSTANTIATE_TEST_SUITE_P(
    Platform, LoginRefusal,
    ::testing::Values(
        RefusedLogin{"WrongPassword",
                     {{"phone", "13900000001"}, {"pwd", PlatformTest::digest("demo12345")}},
                     "20001"},
        RefusedLogin{"UnsaltedDigest",
                     {{"phone", "13900000001"}, {"pwd", "6e9bece1914809fb8493146417e722f6"}},
                     "20001"},
        RefusedLogin{"UpperCaseDigest",
                     {{"phone", "13900000001"}, {"pwd", "FCB9305C47C9F77B3FB47C8A0E4708BC"}},
                     "20001"},
        RefusedLogin{"UnknownPhone",
                     {{"phone", "13900000009"}, {"pwd", PlatformTest::digest("demo1234")}},
                     "20001"},
        RefusedLogin{"MissingPassword", {{"phone", "13900000001"}}, "10001"},
        RefusedLogin{
            "EmptyPhone", {{"phone", ""}, {"pwd", PlatformTest::digest("demo1234")}}, "10001"},
        RefusedLogin{"NoFields", {}, "10001"}),
    [](const ::testing::TestParamInfo<RefusedLogin>& info) {
        return std::string(info.param.name);
    });
