/*
 * Exercises IMClient login against real server accounts. A table of credential rows checks the
 * result code, the logged-in state and the identifier after each attempt. Single tests cover a
 * refused connection, a second login on one session, and a forced offline when the same account
 * logs in elsewhere. A second table sends every request kind through a client that never logged
 * in. Each test builds its own IMClient from serverConfig(), passes an Answer or ValueAnswer as
 * the callback and blocks on wait() for the result code.
 */
#include <gtest/gtest.h>

#include "ImcoreTestSupport.h"

using namespace imcoretest;

namespace {

// One credential row: whether an account is registered first, the password tried, and the code
// login must give; name becomes the test-name suffix.
struct LoginCase {
    const char* name;
    bool registered;
    const char* password;
    int expected;
};

class LoginTest : public ::testing::TestWithParam<LoginCase> {};

TEST_P(LoginTest, AnswersOnceOnTheLibraryThread) {
    const LoginCase& row = GetParam();
    imcore::IMUser user;
    // Unregistered rows use an identifier no account was created for, so their failure comes from
    // the unknown account and not from the password.
    user.identifier = row.registered ? newAccount("right-password") : "nobody-registered";
    imcore::IMClient client(serverConfig());
    Answer login;
    client.login(user, row.password, &login);
    EXPECT_EQ(login.wait(), row.expected) << login.desc();
    EXPECT_TRUE(login.answeredElsewhere());
    // An expected code of 0 counts as success; any failure must leave the client logged out with
    // an empty identifier.
    EXPECT_EQ(client.isLoggedIn(), row.expected == 0);
    EXPECT_EQ(client.identifier(), row.expected == 0 ? user.identifier : "");
}

// The generator turns each row's name into the test-name suffix, so names must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Credentials, LoginTest,
    ::testing::Values(LoginCase{"accepted", true, "right-password", imcore::kIMOk},
                      LoginCase{"wrongPassword", true, "wrong-password", imcore::kIMErrAuthFailed},
                      LoginCase{"unknownAccount", false, "right-password",
                                imcore::kIMErrAuthFailed},
                      LoginCase{"emptySignature", true, "", imcore::kIMErrInvalidParam}),
    [](const ::testing::TestParamInfo<LoginCase>& info) { return info.param.name; });

TEST(LoginFailure, UnreachableServerIsANetworkError) {
    imcore::IMConfig config = serverConfig();
    // Nothing listens on port 1 of the loopback, so the connection is refused at once.
    config.port = 1;
    imcore::IMClient client(config);
    imcore::IMUser user;
    user.identifier = "someone";
    Answer login;
    client.login(user, "password", &login);
    EXPECT_EQ(login.wait(), imcore::kIMErrNetwork) << login.desc();
}

TEST(LoginFailure, SecondLoginOfTheSameSessionIsRefused) {
    auto client = loggedInClient();
    imcore::IMUser user;
    user.identifier = "another";
    Answer again;
    // The client is already logged in, so this login is refused whatever identifier and password
    // it carries, and the first session stays logged in.
    client->login(user, "password", &again);
    EXPECT_EQ(again.wait(), imcore::kIMErrAlreadyLoggedIn);
    EXPECT_TRUE(client->isLoggedIn());
}

TEST(ForceOffline, SameAccountElsewhereEndsTheFirstSession) {
    const std::string password = "shared-password";
    imcore::IMUser user;
    user.identifier = newAccount(password);

    imcore::IMClient first(serverConfig());
    ForceOfflineFlag kicked;
    first.setForceOfflineCallBack(&kicked);
    Answer firstLogin;
    first.login(user, password, &firstLogin);
    ASSERT_EQ(firstLogin.wait(), 0) << firstLogin.desc();

    imcore::IMClient second(serverConfig());
    ForceOfflineFlag secondKicked;
    second.setForceOfflineCallBack(&secondKicked);
    Answer secondLogin;
    second.login(user, password, &secondLogin);
    ASSERT_EQ(secondLogin.wait(), 0) << secondLogin.desc();

    // Waits for the first session's force-offline callback; it must fire exactly once and only on
    // the first client, while the newer login stays in.
    kicked.wait();
    EXPECT_EQ(kicked.calls(), 1);
    EXPECT_FALSE(first.isLoggedIn());
    EXPECT_TRUE(second.isLoggedIn());
    EXPECT_EQ(secondKicked.calls(), 0);

    // The first session is logged out: its requests fail at once.
    Answer afterwards;
    first.setNickName("late", &afterwards);
    EXPECT_EQ(afterwards.wait(), imcore::kIMErrNotLoggedIn);
}

// Every kind of request made before a login fails at once with the same code.
enum class Request { CreateGroup, JoinGroup, SendMessage, SetNickName, SetFaceUrl, GetProfile };

class BeforeLoginTest : public ::testing::TestWithParam<Request> {};

TEST_P(BeforeLoginTest, FailsWithNotLoggedIn) {
    imcore::IMClient client(serverConfig());
    Answer answer;
    ValueAnswer<std::string> created;
    ValueAnswer<imcore::IMProfile> profile;
    // record starts at the plain Answer; createGroup and getProfile answer through typed
    // ValueAnswers, so those cases repoint it before the shared checks.
    AnswerRecord* record = &answer;
    switch (GetParam()) {
        case Request::CreateGroup:
            client.createGroup("ChatRoom", {}, "name", &created);
            record = &created;
            break;
        case Request::JoinGroup:
            client.applyJoinGroup("g0123", "", &answer);
            break;
        case Request::SendMessage: {
            imcore::IMMessage msg;
            msg.AddElem(imcore::IMTextElem("hello"));
            client.sendGroupMessage("g0123", msg, &answer);
            break;
        }
        case Request::SetNickName:
            client.setNickName("nick", &answer);
            break;
        case Request::SetFaceUrl:
            client.setFaceUrl("http://example.invalid/face.png", &answer);
            break;
        case Request::GetProfile:
            client.getProfile("someone", &profile);
            record = &profile;
            break;
    }
    EXPECT_EQ(record->wait(), imcore::kIMErrNotLoggedIn);
    EXPECT_TRUE(record->answeredElsewhere());
}

std::string requestName(const ::testing::TestParamInfo<Request>& info) {
    // Indexed by the enum's underlying value, so this order must match the declaration order of
    // Request.
    static const char* const names[] = {"createGroup", "joinGroup",  "sendMessage",
                                        "setNickName", "setFaceUrl", "getProfile"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryRequest, BeforeLoginTest,
                         ::testing::Values(Request::CreateGroup, Request::JoinGroup,
                                           Request::SendMessage, Request::SetNickName,
                                           Request::SetFaceUrl, Request::GetProfile),
                         requestName);

}  // namespace
