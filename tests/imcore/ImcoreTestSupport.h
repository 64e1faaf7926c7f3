#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "XmppServerProcess.h"
#include "imcore/imcore.h"

namespace imcoretest {

/// What one request answered. A second answer is a test failure.
class AnswerRecord {
public:
    /// Blocks until the answer has come and returns its code (0 for success). A request that
    /// never answers fails the test after a generous safety limit instead of hanging the suite.
    int wait();
    /// True once answered; does not block.
    bool answered() const;
    const std::string& desc() const { return m_desc; }
    int calls() const;
    /// True when the answer ran on a thread other than the test's.
    bool answeredElsewhere() const { return m_thread != m_creator; }

protected:
    void record(int code, const std::string& desc);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_calls = 0;
    int m_code = -1;
    std::string m_desc;
    std::thread::id m_creator = std::this_thread::get_id();
    std::thread::id m_thread;
};

class Answer : public AnswerRecord, public imcore::IMCallBack {
public:
    void OnSuccess() override { record(0, {}); }
    void OnError(int code, const std::string& desc) override { record(code, desc); }
};

template <typename T>
class ValueAnswer : public AnswerRecord, public imcore::IMValueCallBack<T> {
public:
    void OnSuccess(const T& value) override {
        m_value = value;
        record(0, {});
    }
    void OnError(int code, const std::string& desc) override { record(code, desc); }
    /// Valid after `wait` returned 0.
    const T& value() const { return m_value; }

private:
    T m_value{};
};

/// Answer of a plain-function request, reached through the table's context pointer.
class TableAnswer : public AnswerRecord {
public:
    imcore::IMCallBackTable table();
    const std::string& result() const { return m_result; }

private:
    std::string m_result;
};

/// Collects delivered messages; `waitFor` blocks until at least `count` have arrived.
class Inbox : public imcore::IMMessageCallBack {
public:
    void OnNewMessage(const std::vector<imcore::IMMessage>& msgs) override;
    std::vector<imcore::IMMessage> waitFor(size_t count);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<imcore::IMMessage> m_messages;
};

class ForceOfflineFlag : public imcore::IMForceOfflineCallBack {
public:
    void OnForceOffline() override;
    void wait();
    int calls();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_calls = 0;
};

/// The suite's XMPP server, started once for the whole test program: Prosody, or the server
/// that VANTREL_XMPP_SERVER names (see XmppServerProcess.h).
XmppServerProcess& xmppServer();
/// The service account that serverConfig() names (an account the tests register themselves).
extern const char* const kServiceAccount;

/// Configuration that points at `xmppServer()`.
imcore::IMConfig serverConfig();
/// Registers a new account with a name used nowhere else in this run; returns its name.
std::string newAccount(const std::string& password);
/// A client of a fresh account, logged in (the test fails otherwise).
std::unique_ptr<imcore::IMClient> loggedInClient(std::string* identifier = nullptr,
                                                 const imcore::IMConfig& config = serverConfig());

}  // namespace imcoretest
