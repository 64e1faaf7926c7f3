#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PlatformProcess.h"
#include "XmppServerProcess.h"
#include "imcore/imcore.h"

namespace platformim {

/// Generous limit of every wait for an outcome; correct runs take milliseconds to a few seconds.
constexpr int kSafetyLimitMs = 30000;

/// The answer of one IM library request. wait() returns its code (0 success).
class Answer : public imcore::IMCallBack {
public:
    void OnSuccess() override { record(0, {}); }
    void OnError(int code, const std::string& desc) override { record(code, desc); }
    int wait();
    std::string desc();

protected:
    void record(int code, const std::string& desc);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_calls = 0;
    int m_code = -1;
    std::string m_desc;
};

template <typename T>
class ValueAnswer : public imcore::IMValueCallBack<T> {
public:
    void OnSuccess(const T& value) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_value = value;
        }
        m_answer.OnSuccess();
    }
    void OnError(int code, const std::string& desc) override { m_answer.OnError(code, desc); }
    int wait() { return m_answer.wait(); }
    T value() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_value;
    }

private:
    std::mutex m_mutex;
    T m_value{};
    Answer m_answer;
};

/// One received element, flattened for comparisons.
struct Received {
    int type = 0;  ///< imcore::kIMElemText or kIMElemCustom
    std::string text;
    std::string desc;
    std::string data;
    std::string ext;
    std::string sound;
    size_t message = 0;  ///< index of the message it came in
};

/// Collects the group messages a client receives.
class Inbox : public imcore::IMMessageCallBack {
public:
    void OnNewMessage(const std::vector<imcore::IMMessage>& msgs) override;
    /// Waits until `done` holds for the elements received so far and returns them; fails the
    /// test when it does not within the safety limit.
    std::vector<Received> waitUntil(const std::function<bool(const std::vector<Received>&)>& done);
    /// Waits until a custom element with `desc` has arrived and returns it.
    Received waitForDesc(const std::string& desc);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Received> m_received;
    size_t m_messages = 0;
};

class ForceOfflineFlag : public imcore::IMForceOfflineCallBack {
public:
    void OnForceOffline() override;
    /// True once forced offline; waits at most the safety limit.
    bool wait();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_forced = false;
};

/// The test program's XMPP server, started on first use: Prosody, or the server that
/// VANTREL_XMPP_SERVER names.
XmppServerProcess& xmppServer();
void stopXmppServer();

using vantrel::testsupport::parseJson;

/// The demo teacher after a web login, with his IM session in the group of his room.
struct LiveRoom {
    std::string userId;
    std::string userSign;
    std::string liveId;
    std::string roomId;
    std::string roomCode;
    std::string groupId;
    Inbox inbox;  ///< declared before the client, which refers to it
    ForceOfflineFlag forcedOffline;
    std::unique_ptr<imcore::IMClient> client;
};

/// A stand-in with its IM side on, talking to the test program's Prosody.
class PlatformImTest : public ::testing::Test {
protected:
    void SetUp() override;

    /// Extra command-line arguments of the stand-in for a test (e.g. the simulator).
    virtual std::vector<std::string> extraArgs() const { return {}; }

    vantrel::testsupport::PlatformProcess& platform() { return *m_platform; }

    /// Library configuration pointing at the Prosody and at the stand-in's media service.
    imcore::IMConfig imConfig() const;

    /// The demo teacher's web login; returns the reply's "data".
    Json::Value webLogin();

    /// Logs `identifier` in with `userSig` on a new client; returns the login's code and keeps
    /// the client in `client`.
    int imLogin(const std::string& identifier, const std::string& userSig,
                std::unique_ptr<imcore::IMClient>& client);

    /// The teacher logs in on the web and over IM, makes his room's group and reports it, as the
    /// client does on its way to going live.
    std::unique_ptr<LiveRoom> openRoom();

    /// The relay's message records (im/relayed without its membership jobs), oldest first.
    Json::Value relayedMessages();

    /// Posts a chat as the client's chat sender does, with `envelope` as "content".
    Json::Value postChat(const LiveRoom& room, const std::string& envelope);

    std::unique_ptr<vantrel::testsupport::PlatformProcess> m_platform;
};

/// The styled text of the envelope the client posts: [{"MsgType": "IMCustomElem",
/// "MsgContent": content}].
std::string envelope(const Json::Value& content);

}  // namespace platformim
