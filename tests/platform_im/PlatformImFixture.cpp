#include "PlatformImFixture.h"

#include <chrono>
#include <memory>

namespace platformim {

namespace {

// The function-local static creates the holder empty; xmppServer fills it on first call, and it
// lives until stopXmppServer resets it or the program ends.
std::unique_ptr<XmppServerProcess>& serverHolder() {
    static std::unique_ptr<XmppServerProcess> holder;
    return holder;
}

}  // namespace

// The predicate tests m_calls, so an answer that came before wait() is still seen. On timeout the
// test fails and -1 is returned, the same value as the unanswered m_code.
int Answer::wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_changed.wait_for(lock, std::chrono::milliseconds(kSafetyLimitMs),
                            [this] { return m_calls > 0; })) {
        ADD_FAILURE() << "request never answered";
        return -1;
    }
    return m_code;
}

std::string Answer::desc() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_desc;
}

void Answer::record(int code, const std::string& desc) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second answer only fails the test; the first code and description stay.
    if (++m_calls > 1) {
        ADD_FAILURE() << "request answered " << m_calls << " times";
        return;
    }
    m_code = code;
    m_desc = desc;
    m_changed.notify_all();
}

// Each element becomes one Received, and message holds the running count of messages. A batch of
// two messages with 3 and 1 elements, arriving after 5 messages, gets indexes 5, 5, 5, 6. Elements
// of other types keep only their type and index.
void Inbox::OnNewMessage(const std::vector<imcore::IMMessage>& msgs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const imcore::IMMessage& message : msgs) {
        for (int i = 0; i < message.GetElemCount(); ++i) {
            Received received;
            received.message = m_messages;
            const imcore::IMElem* elem = message.GetElem(i);
            received.type = elem->type();
            if (elem->type() == imcore::kIMElemText) {
                received.text = static_cast<const imcore::IMTextElem*>(elem)->content();
            } else if (elem->type() == imcore::kIMElemCustom) {
                const auto* custom = static_cast<const imcore::IMCustomElem*>(elem);
                received.desc = custom->desc();
                received.data = custom->data();
                received.ext = custom->ext();
                received.sound = custom->sound();
            }
            m_received.push_back(received);
        }
        ++m_messages;
    }
    // Waiters are woken once per batch, after all its elements are stored.
    m_changed.notify_all();
}

std::vector<Received> Inbox::waitUntil(
    const std::function<bool(const std::vector<Received>&)>& done) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is checked under the lock on each wake. A timeout does not stop the test;
    // whatever arrived is returned so the caller's own assertions can report it.
    if (!m_changed.wait_for(lock, std::chrono::milliseconds(kSafetyLimitMs),
                            [&] { return done(m_received); })) {
        ADD_FAILURE() << "the expected messages did not arrive; " << m_received.size()
                      << " elements did";
    }
    return m_received;
}

// find yields the index of the first custom element with this desc, or -1. It is run again on the
// copy that waitUntil returns. After a timeout the result is a default Received with type 0 and
// empty strings.
Received Inbox::waitForDesc(const std::string& desc) {
    auto find = [&](const std::vector<Received>& all) {
        for (const Received& received : all) {
            if (received.type == imcore::kIMElemCustom && received.desc == desc) {
                // The pointer difference from the vector's start is the element's index.
                return &received - all.data();
            }
        }
        return static_cast<std::ptrdiff_t>(-1);
    };
    const std::vector<Received> all =
        waitUntil([&](const std::vector<Received>& got) { return find(got) >= 0; });
    const std::ptrdiff_t index = find(all);
    return index < 0 ? Received() : all[static_cast<size_t>(index)];
}

void ForceOfflineFlag::OnForceOffline() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_forced = true;
    m_changed.notify_all();
}

// Returns true at once if the flag is already set, and false after the safety limit.
bool ForceOfflineFlag::wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(kSafetyLimitMs),
                              [this] { return m_forced; });
}

XmppServerProcess& xmppServer() {
    auto& holder = serverHolder();
    if (!holder) {
        holder = startXmppServer();
    }
    return *holder;
}

void stopXmppServer() {
    serverHolder().reset();
}

std::string envelope(const Json::Value& content) {
    Json::Value item(Json::objectValue);
    item["MsgType"] = "IMCustomElem";
    item["MsgContent"] = content;
    Json::Value array(Json::arrayValue);
    array.append(item);
    return array.toStyledString();
}

void PlatformImTest::SetUp() {
    const bool ejabberd = std::string(xmppServer().kind()) == "ejabberd";
    std::vector<std::string> args = {ejabberd ? "--ejabberd-dir" : "--prosody-dir",
                                     xmppServer().folder(), "--im-port",
                                     std::to_string(xmppServer().port())};
    for (const std::string& arg : extraArgs()) {
        args.push_back(arg);
    }
    m_platform = std::make_unique<vantrel::testsupport::PlatformProcess>("", false, args);
    ASSERT_TRUE(m_platform->running()) << m_platform->startError();
}

imcore::IMConfig PlatformImTest::imConfig() const {
    imcore::IMConfig config;
    config.host = "127.0.0.1";
    config.port = xmppServer().port();
    std::string media = m_platform->baseUrl();
    // The base URL ends in a slash, as the admin URLs built by plain concatenation show.
    media.pop_back();  // the library appends "/media/..."
    config.media_url = media;
    config.request_timeout_ms = 10000;
    return config;
}

// Each call is a new login. A later login issues a new signature, and the earlier one then no
// longer works.
Json::Value PlatformImTest::webLogin() {
    const Json::Value reply = m_platform->postJson(
        "sign/pcLogin",
        {{"phone", "13900000001"}, {"pwd", vantrel::testsupport::loginDigest("demo1234")}});
    EXPECT_TRUE(reply["success"].asBool()) << reply.toStyledString();
    return reply["data"];
}

int PlatformImTest::imLogin(const std::string& identifier, const std::string& userSig,
                            std::unique_ptr<imcore::IMClient>& client) {
    // Assigning a new client destroys any client the caller held before.
    client = std::make_unique<imcore::IMClient>(imConfig());
    imcore::IMUser user;
    user.identifier = identifier;
    Answer answer;
    client->login(user, userSig, &answer);
    return answer.wait();
}

std::unique_ptr<LiveRoom> PlatformImTest::openRoom() {
    auto room = std::make_unique<LiveRoom>();
    const Json::Value login = webLogin();
    room->userId = login["userId"].asString();
    room->userSign = login["userSign"].asString();
    room->liveId = login["liveId"].asString();
    room->roomId = login["roomId"].asString();
    room->roomCode = login["roomCode"].asString();
    // EXPECT rather than ASSERT, because an ASSERT cannot return from a function that returns a
    // value. A failed step still marks the test.
    EXPECT_EQ(imLogin(room->userId, room->userSign, room->client), 0);
    // The callbacks are set before the group is created, so no group message can arrive before the
    // inbox is listening.
    room->client->setMessageCallBack(&room->inbox);
    room->client->setForceOfflineCallBack(&room->forcedOffline);
    ValueAnswer<std::string> created;
    room->client->createGroup("ChatRoom", {}, "13900000001", &created);
    EXPECT_EQ(created.wait(), 0);
    room->groupId = created.value();
    // Reporting the group ties the room to it; relayed records then carry this groupId.
    const Json::Value reported =
        m_platform->postJson("live/pcUpdateGroupId", {{"roomId", room->roomId},
                                                      {"liveId", room->liveId},
                                                      {"userId", room->userId},
                                                      {"groupId", room->groupId}});
    EXPECT_TRUE(reported["success"].asBool()) << reported.toStyledString();
    return room;
}

// Records whose origin is "members" are skipped, so only message records remain, in the order the
// admin endpoint lists them.
Json::Value PlatformImTest::relayedMessages() {
    Json::Value messages(Json::arrayValue);
    for (const Json::Value& record : m_platform->adminGet("im/relayed")) {
        if (record["origin"].asString() != "members") {
            messages.append(record);
        }
    }
    return messages;
}

// Every field except roomId, roomCode, fromUserId, groupId and content is fixed. roomId takes the
// room's liveId.
Json::Value PlatformImTest::postChat(const LiveRoom& room, const std::string& content) {
    return m_platform->postJson("/imvisitor/chat", {{"token", "KWTLZMQBRNHXVJC"},
                                                    {"roomId", room.liveId},
                                                    {"roomCode", room.roomCode},
                                                    {"fromUserName", "王老师"},
                                                    {"fromUserId", room.userId},
                                                    {"msgType", "chat"},
                                                    {"toUser", ""},
                                                    {"sendTime", "123456"},
                                                    {"sendDevice", "PC"},
                                                    {"groupId", room.groupId},
                                                    {"contentType", "IMCustomElem"},
                                                    {"random", "4711"},
                                                    {"content", content}});
}

}  // namespace platformim
