// A login's user signature becomes the IM account's password before the login is answered.
#include "PlatformImFixture.h"

using namespace platformim;

TEST_F(PlatformImTest, LoginSignatureLogsInAndReplacesTheOlderOne) {
    const Json::Value first = webLogin();
    const std::string userId = first["userId"].asString();
    std::unique_ptr<imcore::IMClient> client;
    ASSERT_EQ(imLogin(userId, first["userSign"].asString(), client), 0);
    client.reset();

    const Json::Value second = webLogin();
    ASSERT_NE(second["userSign"].asString(), first["userSign"].asString());
    EXPECT_EQ(imLogin(userId, first["userSign"].asString(), client), imcore::kIMErrAuthFailed);
    EXPECT_EQ(imLogin(userId, second["userSign"].asString(), client), 0);
}

TEST_F(PlatformImTest, RefusedLoginProvisionsNothingAndSignaturesBelongToOneAccount) {
    const std::string digest = "e0c3f9a0a3a1d6a5b3f4b8f2b1c8d7e6";  // a wrong password's digest
    EXPECT_FALSE(
        platform()
            .postJson("sign/pcLogin", {{"phone", "13900000002"}, {"pwd", digest}})["success"]
            .asBool());
    // The refused login made no account for the assistant, and the teacher's signature opens
    // only the teacher's account.
    const Json::Value login = webLogin();
    std::unique_ptr<imcore::IMClient> client;
    EXPECT_EQ(imLogin(login["userId"].asString(), login["userSign"].asString(), client), 0);
    EXPECT_EQ(imLogin("10002", login["userSign"].asString(), client), imcore::kIMErrAuthFailed);
    EXPECT_EQ(platform().adminGet("im/status")["serviceAccount"].asString(), "platform-relay");
}
