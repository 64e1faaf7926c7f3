// Which messages of the room's chat group the client takes in, against the real IM server and
// the platform's relay: the relay's for anyone, a member's only in its own name, nothing
// oversized.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <QTest>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PlatformProcess.h"
#include "ProsodyProcess.h"
#include "controller/ViewerMessage.h"
#include "imcore/imcore.h"
#include "session/CallbackQueues.h"
#include "session/SDKMsgWrapper.h"

namespace {

constexpr int kPatienceMs = 30000;

/// Answer of one IM request, waited for on the test's thread.
class Outcome : public imcore::IMCallBack, public imcore::IMValueCallBack<std::string> {
public:
    void OnSuccess() override { record(0, {}); }
    void OnSuccess(const std::string& value) override { record(0, value); }
    void OnError(int code, const std::string& desc) override { record(code, desc); }
    int wait() {
        EXPECT_TRUE(QTest::qWaitFor([this] { return done(); }, kPatienceMs)) << "no answer";
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_code;
    }
    std::string text() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_text;
    }

private:
    void record(int code, const std::string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_code = code;
        m_text = text;
        m_done = true;
    }
    bool done() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_done;
    }
    std::mutex m_mutex;
    bool m_done = false;
    int m_code = 1;
    std::string m_text;
};

std::string chatData(const std::string& userId, const std::string& content) {
    Json::Value data(Json::objectValue);
    data["userId"] = userId;
    data["userNick"] = "n" + userId;
    data["sex"] = "1";
    data["userPic"] = "";
    data["content"] = content;
    return data.toStyledString();
}

/// The "content" of every queued chat, in order; the queue is left as it is.
std::vector<std::string> queuedChats() {
    std::vector<std::string> contents;
    std::lock_guard<std::mutex> guard(g_callbackQueues.lock);
    for (const auto& element : g_callbackQueues.imMessages) {
        Json::Value data;
        Json::Reader().parse(element->data(), data);
        contents.push_back(data["content"].asString());
    }
    return contents;
}

class ChatGroupTrust : public ::testing::Test {
protected:
    void SetUp() override {
        m_platform = std::make_unique<vantrel::testsupport::PlatformProcess>(
            "", false,
            std::vector<std::string>{"--prosody-dir", m_prosody.folder(), "--im-port",
                                     std::to_string(m_prosody.port())});
        ASSERT_TRUE(m_platform->running()) << m_platform->startError();
        m_im.port = m_prosody.port();
        std::lock_guard<std::mutex> guard(g_callbackQueues.lock);
        g_callbackQueues.imMessages.clear();
    }

    void TearDown() override {
        m_assistant.reset();
        m_teacher.reset();
        std::lock_guard<std::mutex> guard(g_callbackQueues.lock);
        g_callbackQueues.imMessages.clear();
    }

    /// Web login of a demo user; returns the reply's "data".
    Json::Value webLogin(const char* phone) {
        const Json::Value reply = m_platform->postJson(
            "sign/pcLogin",
            {{"phone", phone}, {"pwd", vantrel::testsupport::loginDigest("demo1234")}});
        EXPECT_TRUE(reply["success"].asBool());
        return reply["data"];
    }

    std::unique_ptr<imcore::IMClient> imLogin(const Json::Value& login) {
        auto client = std::make_unique<imcore::IMClient>(m_im);
        imcore::IMUser user;
        user.identifier = login["userId"].asString();
        Outcome answer;
        client->login(user, login["userSign"].asString(), &answer);
        EXPECT_EQ(answer.wait(), 0) << answer.text();
        return client;
    }

    ProsodyProcess m_prosody;
    std::unique_ptr<vantrel::testsupport::PlatformProcess> m_platform;
    imcore::IMConfig m_im;
    SDKMsgWrapper m_listener;
    std::unique_ptr<imcore::IMClient> m_teacher;
    std::unique_ptr<imcore::IMClient> m_assistant;
};

TEST_F(ChatGroupTrust, TakesTheRelaysMessagesForAnyoneAndAMembersOnlyInItsOwnName) {
    // The teacher's session makes his room's group and registers it, as the client does.
    const Json::Value teacherLogin = webLogin("13900000001");
    m_teacher = imLogin(teacherLogin);
    m_teacher->setMessageCallBack(&m_listener);
    Outcome created;
    m_teacher->createGroup("ChatRoom", {}, "13900000001", &created);
    ASSERT_EQ(created.wait(), 0) << created.text();
    const std::string groupId = created.text();
    const Json::Value reported =
        m_platform->postJson("live/pcUpdateGroupId", {{"roomId", teacherLogin["roomId"].asString()},
                                                      {"liveId", teacherLogin["liveId"].asString()},
                                                      {"userId", teacherLogin["userId"].asString()},
                                                      {"groupId", groupId}});
    ASSERT_TRUE(reported["success"].asBool());

    // His assistant is a member of the group (the platform lets him in) and enters it.
    const Json::Value assistantLogin = webLogin("13900000002");
    const std::string assistantId = assistantLogin["userId"].asString();
    m_assistant = imLogin(assistantLogin);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            Outcome joined;
            m_assistant->applyJoinGroup(groupId, "", &joined);
            return joined.wait() == 0;
        },
        kPatienceMs));

    // The assistant posts in another viewer's name, in his own, and oversized in his own.
    const auto post = [&](const std::string& data) {
        imcore::IMMessage message;
        message.AddElem(imcore::IMCustomElem(data, "chat"));
        Outcome sent;
        m_assistant->sendGroupMessage(groupId, message, &sent);
        EXPECT_EQ(sent.wait(), 0) << sent.text();
    };
    post(chatData("70001", "posing as a viewer"));
    post(chatData(assistantId, "in his own name"));
    post(chatData(assistantId, std::string(ViewerMessageGate::kMaxDataBytes, 'x')));

    // The relay posts for a viewer, with a line longer than the screen shows.
    const auto relay = [&](const std::string& content) {
        Json::Value element(Json::objectValue);
        element["desc"] = "chat";
        element["data"] = chatData("70009", content);
        Json::Value body(Json::objectValue);
        body["groupId"] = groupId;
        body["elements"].append(element);
        const Json::Value outcome = m_platform->adminPost("im/messages", body);
        EXPECT_EQ(outcome["state"].asString(), "sent") << outcome.toStyledString();
    };
    const std::string longLine(kMaxChatChars + 100, 'L');
    relay(longLine);
    relay("end");

    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            const auto chats = queuedChats();
            return !chats.empty() && chats.back() == "end";
        },
        kPatienceMs));
    const std::vector<std::string> chats = queuedChats();
    ASSERT_EQ(chats.size(), 3u);
    EXPECT_EQ(chats[0], "in his own name");
    // The relay cut the line to what the screen shows.
    EXPECT_EQ(QString::fromStdString(chats[1]), QString(kMaxChatChars - 1, 'L') + QChar(0x2026));
    EXPECT_EQ(chats[2], "end");
}

}  // namespace
