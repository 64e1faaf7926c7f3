/*
 * Provides the shared helpers for the imcore tests. These are answer records that a library
 * callback fills and a test thread waits on, a message inbox, and a force-offline counter. Also
 * here are the one server, configuration and account factory every test uses. Each waiter blocks
 * on a condition variable under its object's mutex until the callback's change makes its predicate
 * true. If the safety limit passes first, it adds a failure instead of hanging.
 */
#include "ImcoreTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace imcoretest {

namespace {

// Only guards against a hang; correct runs answer in milliseconds.
constexpr auto kSafetyLimit = std::chrono::seconds(30);

}  // namespace

int AnswerRecord::wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Returns -1, the same as the unanswered initial code, when the limit passes.
    if (!m_changed.wait_for(lock, kSafetyLimit, [this] { return m_calls > 0; })) {
        ADD_FAILURE() << "request never answered";
        return -1;
    }
    return m_code;
}

bool AnswerRecord::answered() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls > 0;
}

int AnswerRecord::calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

void AnswerRecord::record(int code, const std::string& desc) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_calls;
    // A second answer is counted but changes nothing recorded, so the first code and text stay
    // what wait() reports.
    if (m_calls > 1) {
        ADD_FAILURE() << "request answered " << m_calls << " times";
        return;
    }
    m_code = code;
    m_desc = desc;
    // The answering thread is kept so answeredElsewhere() can compare it with the thread that
    // constructed the record.
    m_thread = std::this_thread::get_id();
    m_changed.notify_all();
}

imcore::IMCallBackTable TableAnswer::table() {
    imcore::IMCallBackTable table;
    // The callbacks are captureless lambdas converted to plain function pointers. They find this
    // object again through the context pointer, so it must outlive the request.
    table.context = this;
    table.OnSuccess = [](const std::string& result, void* context) {
        auto* self = static_cast<TableAnswer*>(context);
        // The result is stored before record() wakes waiters, so a test that reads result() after
        // wait() sees it.
        self->m_result = result;
        self->record(0, {});
    };
    table.OnError = [](int code, const std::string& desc, void* context) {
        static_cast<TableAnswer*>(context)->record(code, desc);
    };
    return table;
}

void Inbox::OnNewMessage(const std::vector<imcore::IMMessage>& msgs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.insert(m_messages.end(), msgs.begin(), msgs.end());
    m_changed.notify_all();
}

std::vector<imcore::IMMessage> Inbox::waitFor(size_t count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_changed.wait_for(lock, kSafetyLimit, [&] { return m_messages.size() >= count; })) {
        ADD_FAILURE() << "only " << m_messages.size() << " of " << count << " messages arrived";
    }
    // Returns every message so far, even on timeout, so the caller's size check shows the
    // shortfall.
    return m_messages;
}

void ForceOfflineFlag::OnForceOffline() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_calls;
    m_changed.notify_all();
}

void ForceOfflineFlag::wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_changed.wait_for(lock, kSafetyLimit, [this] { return m_calls > 0; })) {
        ADD_FAILURE() << "never forced offline";
    }
}

int ForceOfflineFlag::calls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

const char* const kServiceAccount = "test-relay";

XmppServerProcess& xmppServer() {
    // Started on first use and kept for the rest of the program. The function-local static makes
    // the start happen once, even if threads call this together.
    static std::unique_ptr<XmppServerProcess> server = startXmppServer();
    return *server;
}

imcore::IMConfig serverConfig() {
    imcore::IMConfig config;
    config.port = xmppServer().port();
    config.request_timeout_ms = 10000;
    // Lists only the account the tests register, replacing the configuration's default list.
    config.service_accounts = {kServiceAccount};
    return config;
}

std::string newAccount(const std::string& password) {
    // Atomic so accounts made from different threads still get distinct names: user1, user2 and so
    // on.
    static std::atomic<int> next{1};
    const std::string name = "user" + std::to_string(next++);
    xmppServer().registerAccount(name, password);
    return name;
}

std::unique_ptr<imcore::IMClient> loggedInClient(std::string* identifier,
                                                 const imcore::IMConfig& config) {
    const std::string password = "account-password";
    imcore::IMUser user;
    user.identifier = newAccount(password);
    auto client = std::make_unique<imcore::IMClient>(config);
    Answer login;
    client->login(user, password, &login);
    // A failed login is non-fatal. The client is still returned and the identifier still filled.
    EXPECT_EQ(login.wait(), 0) << login.desc();
    if (identifier != nullptr) {
        *identifier = user.identifier;
    }
    return client;
}

}  // namespace imcoretest
