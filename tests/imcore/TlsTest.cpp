// The user signature crosses the network as the XMPP password: a stream to anything but loopback
// is encrypted and its certificate verified, with no fallback to a plain stream.
#include <gtest/gtest.h>

#include <fstream>

#include "ImcoreTestSupport.h"
#include "ProsodyProcess.h"

using namespace imcoretest;

namespace {

// One case for IMConfig::requiresTls: name becomes the test name through the lambda at the
// instantiation, host and tls are copied into a default IMConfig, and requires is the answer
// expected for that pair.
struct TlsChoiceRow {
    const char* name;
    const char* host;
    const char* tls;
    bool requires;
};

class TlsChoice : public ::testing::TestWithParam<TlsChoiceRow> {};

// Only host and tls are set, so every other IMConfig field keeps its default and cannot sway the
// result.
TEST_P(TlsChoice, FollowsTheSettingAndTheHost) {
    imcore::IMConfig config;
    config.host = GetParam().host;
    config.tls = GetParam().tls;
    EXPECT_EQ(config.requiresTls(), GetParam().requires);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, TlsChoice,
    ::testing::Values(TlsChoiceRow{"loopbackAddress", "127.0.0.1", "auto", false},
                      TlsChoiceRow{"otherLoopbackAddress", "127.8.0.1", "auto", false},
                      TlsChoiceRow{"loopbackName", "localhost", "auto", false},
                      TlsChoiceRow{"loopbackV6", "::1", "auto", false},
                      TlsChoiceRow{"remoteName", "im.school.example", "auto", true},
                      TlsChoiceRow{"remoteAddress", "10.0.0.5", "auto", true},
                      TlsChoiceRow{"requiredOnLoopback", "127.0.0.1", "required", true},
                      TlsChoiceRow{"offForRemote", "im.school.example", "off", false}),
    [](const ::testing::TestParamInfo<TlsChoiceRow>& info) { return info.param.name; });

// The lines text is appended under a [server] header; tls and caFile are the values expected in
// IMConfig after loading.
struct TlsSettingRow {
    const char* name;
    const char* lines;
    const char* tls;
    const char* caFile;
};

class TlsSetting : public ::testing::TestWithParam<TlsSettingRow> {};

TEST_P(TlsSetting, IsReadFromTheIniFile) {
    // Every case writes the same path; ofstream truncates, so no case reads lines left by another.
    const std::string path = ::testing::TempDir() + "tls-setting.ini";
    {
        // The inner scope closes the stream, so the text is flushed before loadIni opens the file.
        std::ofstream file(path);
        file << "[server]\n" << GetParam().lines;
    }
    imcore::IMConfig config;
    // loadIni must succeed even when tls holds an unknown value; that value then leaves the
    // setting at auto.
    ASSERT_TRUE(config.loadIni(path));
    EXPECT_EQ(config.tls, GetParam().tls);
    EXPECT_EQ(config.ca_file, GetParam().caFile);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TlsSetting,
    ::testing::Values(TlsSettingRow{"absentIsAuto", "host = im.school.example\n", "auto", ""},
                      TlsSettingRow{"required", "tls = required\nca_file = /etc/school/ca.pem\n",
                                    "required", "/etc/school/ca.pem"},
                      TlsSettingRow{"off", "tls = off\n", "off", ""},
                      TlsSettingRow{"unknownValueKeepsAuto", "tls = sometimes\n", "auto", ""}),
    [](const ::testing::TestParamInfo<TlsSettingRow>& info) { return info.param.name; });

// TlsRequired picks the suite's TLS-only ProsodyProcess, and Plain picks the shared server from
// xmppServer().
enum class Server { TlsRequired, Plain };

struct TlsLoginRow {
    const char* name;
    Server server;
    const char* tls;
    bool trustServerAuthority;
    const char* password;
    int expected;
};

class TlsLogin : public ::testing::TestWithParam<TlsLoginRow> {
protected:
    // One TLS server is created before the first case and shared by all cases; TearDownTestSuite
    // deletes it and clears the pointer.
    static void SetUpTestSuite() {
        s_tlsServer = new ProsodyProcess(ProsodyProcess::Stream::TlsRequired);
    }
    static void TearDownTestSuite() {
        delete s_tlsServer;
        s_tlsServer = nullptr;
    }

    static ProsodyProcess* s_tlsServer;
};

ProsodyProcess* TlsLogin::s_tlsServer = nullptr;

TEST_P(TlsLogin, LogsInOnlyOverAVerifiedStream) {
    const TlsLoginRow& row = GetParam();
    XmppServerProcess& server = row.server == Server::TlsRequired
                                    ? *s_tlsServer
                                    : static_cast<XmppServerProcess&>(xmppServer());
    // Accounts persist on the shared servers, so the counter gives each case a new name:
    // tls-user1, tls-user2 and so on.
    static int next = 1;
    imcore::IMUser user;
    user.identifier = "tls-user" + std::to_string(next++);
    // The account always has "right-password"; the row's password either matches it or not.
    server.registerAccount(user.identifier, "right-password");
    imcore::IMConfig config = serverConfig();
    config.port = server.port();
    config.tls = row.tls;
    // Without this the client has no way to verify the TLS server's certificate, so the
    // untrustedAuthority case fails with a network error rather than reaching authentication.
    if (row.trustServerAuthority) {
        config.ca_file = s_tlsServer->caFile();
    }
    imcore::IMClient client(config);
    Answer login;
    // login answers through Answer; wait blocks until the code arrives, and desc explains a
    // mismatch.
    client.login(user, row.password, &login);
    EXPECT_EQ(login.wait(), row.expected) << login.desc();
    EXPECT_EQ(client.isLoggedIn(), row.expected == 0);
}

// The wrong password yields kIMErrAuthFailed only over a verified stream. An untrusted
// certificate, or a plain server while TLS is required, ends in kIMErrNetwork before any login.
// Only "auto" toward loopback logs in over a plain stream.
INSTANTIATE_TEST_SUITE_P(
    Streams, TlsLogin,
    ::testing::Values(TlsLoginRow{"verifiedCertificate", Server::TlsRequired, "required", true,
                                  "right-password", imcore::kIMOk},
                      TlsLoginRow{"untrustedAuthority", Server::TlsRequired, "required", false,
                                  "right-password", imcore::kIMErrNetwork},
                      TlsLoginRow{"wrongSignatureOverTls", Server::TlsRequired, "required", true,
                                  "wrong-password", imcore::kIMErrAuthFailed},
                      TlsLoginRow{"plainServerRefusedWhenRequired", Server::Plain, "required", true,
                                  "right-password", imcore::kIMErrNetwork},
                      TlsLoginRow{"loopbackStaysPlain", Server::Plain, "auto", false,
                                  "right-password", imcore::kIMOk}),
    [](const ::testing::TestParamInfo<TlsLoginRow>& info) { return info.param.name; });

}  // namespace
