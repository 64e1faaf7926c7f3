/*
 * Checks the login request and what its reply does to the session and the trace log. The password
 * is sent as the hex MD5 of the session's salt followed by the password, next to phone, IP,
 * device, version and a token. Other tests cover a second login, a changed salt, an empty
 * password, and refused, unanswered or unparsable replies. One test checks that no password,
 * digest or user signature reaches the trace log.
 */
#include <gtest/gtest.h>
#include <QByteArray>
#include <QCryptographicHash>

#include "WebApiFixture.h"

namespace {

// Hex MD5 of the raw bytes, the form expected in the pwd field.
std::string md5Hex(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

class LoginTest : public WebApiFixture {};

TEST_F(LoginTest, SendsSaltedDigestAndFillsSession) {
    m_session->phone = kTeacherPhone;
    m_session->password = kTeacherPassword;
    m_session->clientIp = "10.0.0.7";
    m_session->deviceName = "desk-1";
    m_session->clientVersion = "9.9";
    ASSERT_TRUE(m_api->Login());

    const auto sent = onlyRequest("sign/pcLogin");
    EXPECT_EQ(names(sent.fields),
              (std::vector<std::string>{"phone", "pwd", "ip", "device", "version", "token"}));
    EXPECT_EQ(sent.field("phone"), kTeacherPhone);
    // With no salt set in the session, the digest covers this prefix followed by the password.
    EXPECT_TRUE(sent.field("pwd") == md5Hex(std::string("qorvexa") + kTeacherPassword));
    EXPECT_EQ(sent.field("ip"), "10.0.0.7");
    EXPECT_EQ(sent.field("device"), "desk-1");
    EXPECT_EQ(sent.field("version"), "9.9");
    // A first login sends an empty token; after a login the nickname is sent instead, as the next
    // test shows.
    EXPECT_EQ(sent.field("token"), "");

    EXPECT_EQ(m_session->userId, "10001");
    EXPECT_EQ(m_session->nickName, "王老师");
    EXPECT_EQ(m_session->userType, 1);
    EXPECT_EQ(m_session->phone, kTeacherPhone);
    EXPECT_FALSE(m_session->userSign.empty());
    EXPECT_FALSE(m_session->roomId.empty());
    EXPECT_EQ(logEntries(), (std::vector<std::string>{"2", "login success!"}));
}

TEST_F(LoginTest, SecondLoginCarriesNicknameAsToken) {
    loginAsTeacher();
    ASSERT_TRUE(m_api->Login());
    EXPECT_EQ(onlyRequest("sign/pcLogin").field("token"), "王老师");
}

TEST_F(LoginTest, SaltComesFromTheSessionSettings) {
    m_session->phone = kTeacherPhone;
    m_session->password = kTeacherPassword;
    m_session->passwordSalt = "another";
    // The login is refused, yet the sent digest shows that the salt came from passwordSalt.
    EXPECT_FALSE(m_api->Login());
    EXPECT_TRUE(onlyRequest("sign/pcLogin").field("pwd") ==
                md5Hex(std::string("another") + kTeacherPassword));
}

TEST_F(LoginTest, EmptyPasswordStillDigestsTheSalt) {
    m_session->phone = kTeacherPhone;
    m_session->password.clear();
    EXPECT_FALSE(m_api->Login());
    // An empty password still yields a digest, computed over the salt alone.
    EXPECT_TRUE(onlyRequest("sign/pcLogin").field("pwd") == md5Hex("qorvexa"));
}

TEST_F(LoginTest, RefusedLoginLogsCodeAndKeepsSession) {
    m_session->phone = kTeacherPhone;
    m_session->password = "wrong";
    EXPECT_FALSE(m_api->Login());
    EXPECT_TRUE(m_session->userId.empty());
    const auto entries = logEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], "2");
    // rfind at position 0 is a starts-with check; the next line requires a code after the prefix.
    EXPECT_EQ(entries[1].rfind("Login failed code: ", 0), 0u) << entries[1];
    EXPECT_GT(entries[1].size(), std::string("Login failed code: ").size());
}

TEST_F(LoginTest, SecretsNeverReachTheTraceLog) {
    loginAsTeacher();
    const std::string sign = m_session->userSign;
    m_session->password = "wrong-secret-pw";
    EXPECT_FALSE(m_api->Login());
    const std::string log = logText();
    // The list covers the right and wrong passwords, both of their salted digests, and the
    // signature from the earlier login.
    for (const std::string& secret :
         {std::string(kTeacherPassword), md5Hex(std::string("qorvexa") + kTeacherPassword),
          std::string("wrong-secret-pw"), md5Hex("qorvexawrong-secret-pw"), sign}) {
        EXPECT_TRUE(log.find(secret) == std::string::npos) << "a secret reached http.log";
    }
}

TEST_F(LoginTest, NoReplyIsLoggedAndFails) {
    vantrel::testsupport::FaultSpec fault;
    fault.path = "sign/pcLogin";
    fault.status = 500;
    platform().setFault(fault);
    m_session->phone = kTeacherPhone;
    m_session->password = kTeacherPassword;
    EXPECT_FALSE(m_api->Login());
    EXPECT_TRUE(m_session->userId.empty());
    // An unanswered login logs "3" first, unlike the "2" written when a reply arrives, and then
    // the send failure.
    EXPECT_EQ(logEntries(), (std::vector<std::string>{"3", "Send Login msg failed!"}));
}

TEST_F(LoginTest, UnparsableReplyFailsSilently) {
    vantrel::testsupport::FaultSpec fault;
    fault.path = "sign/pcLogin";
    fault.body = "malformed";
    platform().setFault(fault);
    m_session->phone = kTeacherPhone;
    m_session->password = kTeacherPassword;
    EXPECT_FALSE(m_api->Login());
    EXPECT_TRUE(m_session->userId.empty());
    // A reply that does not parse leaves only the first trace line, with no failure message.
    EXPECT_EQ(logEntries(), (std::vector<std::string>{"2"}));
}

TEST_F(LoginTest, WithoutSessionNothingIsSent) {
    m_api->SetSession(nullptr);
    EXPECT_FALSE(m_api->Login());
    EXPECT_TRUE(platform().requests().empty());
}

}  // namespace
