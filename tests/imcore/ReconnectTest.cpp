#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FaultProxy.h"
#include "ImcoreTestSupport.h"

using namespace imcoretest;
using vantrel::testsupport::FaultProxy;

namespace {

// Only guards against a hang; the waits below end as soon as the event is observed.
constexpr auto kSafetyLimit = std::chrono::seconds(60);

/// Counts losses and returns of one session's connection.
class ConnectionEvents : public imcore::IMConnectionCallBack {
public:
    void OnConnectionLost(int code, const std::string&) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_lost;
        m_lastCode = code;
        m_changed.notify_all();
    }
    void OnConnectionBack() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_back;
        m_changed.notify_all();
    }
    void waitLost(int count) {
        waitUntil([&] { return m_lost >= count; }, "lost");
    }
    void waitBack(int count) {
        waitUntil([&] { return m_back >= count; }, "back");
    }
    int lost() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lost;
    }
    int back() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_back;
    }
    int lastCode() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastCode;
    }

private:
    template <typename Ready>
    void waitUntil(Ready ready, const char* what) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, kSafetyLimit, ready)) {
            ADD_FAILURE() << "connection never " << what;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_lost = 0;
    int m_back = 0;
    int m_lastCode = 0;
};

/// Short pauses and a quick dead-link check, so that the tests observe in seconds what takes
/// tens of seconds with the defaults.
imcore::IMConfig quickConfig(int port) {
    imcore::IMConfig config = serverConfig();
    config.port = port;
    config.request_timeout_ms = 3000;
    config.ping_interval_ms = 500;
    config.ping_timeout_ms = 700;
    config.reconnect_base_ms = 200;
    config.reconnect_max_ms = 1000;
    return config;
}

/// One account's session with its inbox and connection events.
struct Member {
    std::string identifier;
    std::unique_ptr<imcore::IMClient> client;
    Inbox inbox;
    ConnectionEvents events;
    ForceOfflineFlag kicked;

    Member(XmppServerProcess& server, const imcore::IMConfig& config) {
        static int next = 1;
        identifier = "member" + std::to_string(next++);
        server.registerAccount(identifier, "member-password");
        client = std::make_unique<imcore::IMClient>(config);
        client->setMessageCallBack(&inbox);
        client->SetConnectionCallback(&events);
        client->setForceOfflineCallBack(&kicked);
        imcore::IMUser user;
        user.identifier = identifier;
        Answer login;
        client->login(user, "member-password", &login);
        EXPECT_EQ(login.wait(), 0) << login.desc();
    }
    ~Member() { client.reset(); }

    void join(const std::string& groupId) {
        Answer joined;
        client->applyJoinGroup(groupId, "", &joined);
        ASSERT_EQ(joined.wait(), 0) << joined.desc();
    }

    void send(const std::string& groupId, const std::string& text) {
        imcore::IMMessage msg;
        msg.AddElem(imcore::IMCustomElem(text, "chat"));
        Answer sent;
        client->sendGroupMessage(groupId, msg, &sent);
        ASSERT_EQ(sent.wait(), 0) << sent.desc();
    }

    std::string createGroup(const std::vector<std::string>& members) {
        ValueAnswer<std::string> created;
        client->createGroup("ChatRoom", members, "reconnect", &created);
        EXPECT_EQ(created.wait(), 0) << created.desc();
        return created.value();
    }
};

std::vector<std::string> texts(const std::vector<imcore::IMMessage>& messages) {
    std::vector<std::string> result;
    for (const imcore::IMMessage& msg : messages) {
        result.push_back(static_cast<imcore::IMCustomElem*>(msg.GetElem(0))->data());
    }
    return result;
}

/// Waits until `marker`, sent last, has arrived, then returns everything received: whatever a
/// reconnection replays arrives before it.
std::vector<std::string> receivedUpTo(Member& member, size_t expected) {
    return texts(member.inbox.waitFor(expected));
}

// (a) The server restarts while a viewer is in a group and cut off from it a little longer
// than the sender: what the sender posts meanwhile comes to the viewer once, from the history
// its rejoin asks for, and what it posts afterwards arrives live.
TEST(Reconnect, ServerRestartRejoinsTheGroupAndDeliversMissedMessagesOnce) {
    std::unique_ptr<XmppServerProcess> owned = startXmppServer();
    XmppServerProcess& server = *owned;
    FaultProxy viewerLink(server.port());
    Member sender(server, quickConfig(server.port()));
    Member viewer(server, quickConfig(viewerLink.port()));
    const std::string groupId = sender.createGroup({viewer.identifier});
    viewer.join(groupId);
    sender.send(groupId, "before");
    ASSERT_EQ(receivedUpTo(viewer, 1), std::vector<std::string>({"before"}));

    viewerLink.cut();
    server.restart();
    viewer.events.waitLost(1);
    sender.events.waitBack(1);
    sender.send(groupId, "while-away-1");
    sender.send(groupId, "while-away-2");
    viewerLink.restore();
    viewer.events.waitBack(1);
    EXPECT_TRUE(viewer.client->isLoggedIn());
    EXPECT_EQ(viewer.events.lastCode(), imcore::kIMErrNetwork);

    sender.send(groupId, "after");
    // The viewer is in the group again: its own message goes through.
    viewer.send(groupId, "viewer-back");
    EXPECT_EQ(receivedUpTo(viewer, 5),
              std::vector<std::string>(
                  {"before", "while-away-1", "while-away-2", "after", "viewer-back"}));
    EXPECT_EQ(viewer.events.lost(), 1);
    EXPECT_EQ(viewer.events.back(), 1);
    EXPECT_EQ(viewer.kicked.calls(), 0);
}

enum class Fault { Cut, BlackHole };

class LinkFaultTest : public ::testing::TestWithParam<Fault> {};

// (b, c) A cut connection, or one that silently stops carrying anything, is noticed, and once
// the link works again the session is back with nothing lost or doubled.
TEST_P(LinkFaultTest, SessionComesBackWithNothingLostOrDoubled) {
    FaultProxy viewerLink(xmppServer().port());
    Member sender(xmppServer(), quickConfig(xmppServer().port()));
    Member viewer(xmppServer(), quickConfig(viewerLink.port()));
    const std::string groupId = sender.createGroup({viewer.identifier});
    viewer.join(groupId);
    sender.send(groupId, "one");
    ASSERT_EQ(receivedUpTo(viewer, 1), std::vector<std::string>({"one"}));

    if (GetParam() == Fault::Cut) {
        viewerLink.cut();
    } else {
        viewerLink.blackHole();
    }
    viewer.events.waitLost(1);
    sender.send(groupId, "two");
    sender.send(groupId, "three");
    // Requests made on the way back fail at once instead of waiting.
    Answer meanwhile;
    viewer.client->setNickName("meanwhile", &meanwhile);
    EXPECT_EQ(meanwhile.wait(), imcore::kIMErrNetwork);
    EXPECT_TRUE(viewer.client->isLoggedIn());
    viewerLink.restore();
    viewer.events.waitBack(1);

    sender.send(groupId, "four");
    EXPECT_EQ(receivedUpTo(viewer, 4), std::vector<std::string>({"one", "two", "three", "four"}));
    viewer.send(groupId, "five");
    EXPECT_EQ(receivedUpTo(viewer, 5),
              std::vector<std::string>({"one", "two", "three", "four", "five"}));
    EXPECT_EQ(viewer.events.lost(), 1);
    EXPECT_EQ(viewer.events.back(), 1);
}

INSTANTIATE_TEST_SUITE_P(Faults, LinkFaultTest, ::testing::Values(Fault::Cut, Fault::BlackHole),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                             return info.param == Fault::Cut ? "cut" : "blackHole";
                         });

// Long enough for several attempts at the quick pauses; what must not happen cannot be
// observed, only waited for.
void allowReconnectAttempts() {
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
}

// (d) Forced offline stays final: no reconnection that would push the other login out.
TEST(Reconnect, ForcedOfflineIsNotUndone) {
    Member first(xmppServer(), quickConfig(xmppServer().port()));
    imcore::IMClient second(quickConfig(xmppServer().port()));
    ForceOfflineFlag secondKicked;
    second.setForceOfflineCallBack(&secondKicked);
    imcore::IMUser user;
    user.identifier = first.identifier;
    Answer login;
    second.login(user, "member-password", &login);
    ASSERT_EQ(login.wait(), 0) << login.desc();
    first.kicked.wait();

    allowReconnectAttempts();
    EXPECT_FALSE(first.client->isLoggedIn());
    EXPECT_TRUE(second.isLoggedIn());
    EXPECT_EQ(secondKicked.calls(), 0);
    EXPECT_EQ(first.events.lost(), 0);
}

// (d) Logging out while the session is on its way back stops it there.
TEST(Reconnect, LogoutStopsReconnecting) {
    FaultProxy link(xmppServer().port());
    Member member(xmppServer(), quickConfig(link.port()));
    link.cut();
    member.events.waitLost(1);
    Answer logout;
    member.client->logout(&logout);
    EXPECT_EQ(logout.wait(), 0);
    link.restore();

    allowReconnectAttempts();
    EXPECT_FALSE(member.client->isLoggedIn());
    EXPECT_EQ(member.events.back(), 0);
    EXPECT_EQ(link.openConnections(), 0);
}

}  // namespace
