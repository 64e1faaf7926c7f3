/*
 * Tests how requests end when they cannot end normally: by timeout, client destruction, logout or
 * manager shutdown. FrozenServer pauses the shared server so requests stay unanswered. InFlight
 * starts one request of each kind and checks that each is answered exactly once with the expected
 * code. The last tests use the manager singleton without Init and put back the mode they change,
 * because every later test in the program shares that singleton.
 */
#include <gtest/gtest.h>

#include "ImcoreTestSupport.h"
#include "ManagerFixture.h"

using namespace imcoretest;

namespace {

// Freezes the suite's server for the lifetime of the object, so that requests stay in flight.
class FrozenServer {
public:
    FrozenServer() { xmppServer().pause(); }
    // Resumed in the destructor, so an assertion that leaves the scope early still unfreezes the
    // server for later tests.
    ~FrozenServer() { xmppServer().resume(); }
};

// A set of requests of every kind, made while the server cannot answer.
struct InFlight {
    ValueAnswer<std::string> created;
    Answer joined;
    Answer nick;
    Answer face;
    ValueAnswer<imcore::IMProfile> profile;

    void start(imcore::IMClient& client) {
        client.createGroup("ChatRoom", {}, "frozen", &created);
        client.applyJoinGroup("gsomegroup", "", &joined);
        client.setNickName("nick", &nick);
        client.setFaceUrl("http://127.0.0.1/face.png", &face);
        client.getProfile("someone", &profile);
    }

    void expectAll(int code) {
        for (AnswerRecord* record :
             std::initializer_list<AnswerRecord*>{&created, &joined, &nick, &face, &profile}) {
            EXPECT_EQ(record->wait(), code) << record->desc();
            // Checked after wait(), so a duplicate answer that has already come fails here as well
            // as in AnswerRecord.
            EXPECT_EQ(record->calls(), 1);
        }
    }
};

TEST(Lifecycle, UnansweredRequestsTimeOut) {
    imcore::IMConfig config = serverConfig();
    // The same limit holds for each step of the login that comes first, which under
    // ThreadSanitizer on a loaded two-core machine has taken longer than 300 ms.
    config.request_timeout_ms = 1500;
    auto client = loggedInClient(nullptr, config);
    InFlight requests;
    {
        FrozenServer frozen;
        requests.start(*client);
        // All five must fail with the timeout code while the server is still paused, so no real
        // answer can race the timeout.
        requests.expectAll(imcore::kIMErrTimeout);
    }
}

TEST(Lifecycle, LoginTimesOutWhenTheServerIsSilent) {
    imcore::IMConfig config = serverConfig();
    config.request_timeout_ms = 300;
    imcore::IMUser user;
    user.identifier = newAccount("password");
    imcore::IMClient client(config);
    Answer login;
    {
        FrozenServer frozen;
        client.login(user, "password", &login);
        EXPECT_EQ(login.wait(), imcore::kIMErrTimeout);
    }
    // A timed-out login leaves the client logged out.
    EXPECT_FALSE(client.isLoggedIn());
}

TEST(Lifecycle, DestroyingAClientAnswersItsRequests) {
    auto client = loggedInClient();
    InFlight requests;
    FrozenServer frozen;
    requests.start(*client);
    // Reset here, while `requests` still exists: destroying the client answers into those records.
    // Because `requests` is declared after the client, it would otherwise be destroyed first.
    client.reset();
    requests.expectAll(imcore::kIMErrCancelled);
}

TEST(Lifecycle, LogoutAnswersRequestsInFlightFirst) {
    auto client = loggedInClient();
    InFlight requests;
    Answer logout;
    {
        FrozenServer frozen;
        requests.start(*client);
        client->logout(&logout);
        // Logout succeeds with the server paused, and the requests it found in flight are answered
        // as cancelled.
        EXPECT_EQ(logout.wait(), 0);
        requests.expectAll(imcore::kIMErrCancelled);
    }
    EXPECT_FALSE(client->isLoggedIn());
    Answer after;
    client->setNickName("later", &after);
    // After logout, a new request fails with not-logged-in.
    EXPECT_EQ(after.wait(), imcore::kIMErrNotLoggedIn);
}

TEST(Lifecycle, ClientLogsInAgainAfterLogout) {
    const std::string password = "again-password";
    imcore::IMUser user;
    user.identifier = newAccount(password);
    imcore::IMClient client(serverConfig());
    // Two rounds show that the same client object can log in again after logging out.
    for (int round = 0; round < 2; ++round) {
        Answer login;
        client.login(user, password, &login);
        ASSERT_EQ(login.wait(), 0) << login.desc();
        Answer logout;
        client.logout(&logout);
        ASSERT_EQ(logout.wait(), 0);
    }
}

class ManagerLifecycle : public ManagerFixture {};

TEST_F(ManagerLifecycle, UninitAnswersRequestsInFlight) {
    TableAnswer created;
    TableAnswer nick;
    TableAnswer joined;
    {
        FrozenServer frozen;
        imcore::IMCreateGroup("ChatRoom", nullptr, 0, "frozen", created.table());
        imcore::IMSetNickName("nick", 4, nick.table());
        imcore::IMApplyJoinGroup("gsomegroup", "", joined.table());
        // Shutting the manager down answers the plain-function requests still waiting on the
        // paused server.
        imcore::IMManager::get().Uninit();
        for (TableAnswer* answer : {&created, &nick, &joined}) {
            EXPECT_EQ(answer->wait(), imcore::kIMErrCancelled) << answer->desc();
        }
    }
    // After shutdown the plain functions answer at once instead of hanging.
    TableAnswer later;
    imcore::IMSetFaceURL("x", 1, later.table());
    EXPECT_EQ(later.wait(), imcore::kIMErrNotInitialized);
}

TEST(ManagerWithoutInit, LoginFailsWithNotInitialized) {
    imcore::IMManager::get().Uninit();
    imcore::IMUser user;
    user.identifier = "someone";
    Answer login;
    // The first argument is the mode. Even this refusal is delivered on a thread other than the
    // test's.
    imcore::IMManager::get().Login(1, user, "password", &login);
    EXPECT_EQ(login.wait(), imcore::kIMErrNotInitialized);
    EXPECT_TRUE(login.answeredElsewhere());
}

TEST(ManagerWithoutInit, OnlyModeOneIsAccepted) {
    imcore::IMManager& manager = imcore::IMManager::get();
    manager.Uninit();
    manager.set_mode(0);
    EXPECT_EQ(manager.Init(), imcore::kIMErrInvalidParam);
    // Put back because the singleton keeps the mode for every test that follows in this program.
    manager.set_mode(1);
}

}  // namespace
