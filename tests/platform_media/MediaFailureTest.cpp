// Bad input and a media server that is gone or talks nonsense.
#include "MediaFixture.h"

#include "PlatformHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace mediatest {
namespace {

class FileIdTest : public MediaTest, public ::testing::WithParamInterface<const char*> {};

// The parameter is appended to the files route as written. Each id must get a 404, and the body
// must also lack "rtmp", so a reply that carried the configuration's text fails even if its status
// is 404.
TEST_P(FileIdTest, IsNotFoundAndReadsNothing) {
    // The media folder holds the server's configuration, a file worth protecting.
    const auto reply =
        vantrel::testsupport::httpGet(platform().baseUrl() + "media/files/" + GetParam());
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.body.find("rtmp"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Files, FileIdTest,
                         ::testing::Values("0123456789abcdef0123456789abcdef.mp4",
                                           "%2e%2e%2fnginx.conf", "..%2F..%2Fnginx.conf",
                                           "%2e%2e%2fnginx.conf%00.mp4",
                                           "0123456789ABCDEF0123456789ABCDEF.mp4", ".mp4",
                                           "0123456789abcdef0123456789abcdef", "%2Fetc%2Fpasswd"));

/// A loopback server that answers every connection with bytes that are not HTTP.
class GarbageServer {
public:
    // The value-initialised address leaves the port at zero, so the kernel picks a free loopback
    // port; getsockname then reads the chosen port back into the same struct.
    GarbageServer() {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        listen(m_socket, 8);
        // The thread answers each accepted client with the bytes below and closes it at once,
        // looping until accept fails.
        m_thread = std::thread([this] {
            int client = 0;
            while ((client = accept(m_socket, nullptr, nullptr)) >= 0) {
                // The write sends sizeof garbage - 1 bytes, leaving out the literal's terminating
                // null; its result is discarded.
                const char garbage[] = "\x16\x03\x01 nonsense\r\n\r\n";
                (void)!write(client, garbage, sizeof garbage - 1);
                close(client);
            }
        });
    }
    // Shutting the listening socket down makes the blocked accept fail, which ends the thread's
    // loop; without it, join could wait for a client that never comes.
    ~GarbageServer() {
        shutdown(m_socket, SHUT_RDWR);
        close(m_socket);
        m_thread.join();
    }
    int port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
    std::thread m_thread;
};

class BrokenMediaServerTest : public MediaTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BrokenMediaServerTest, AnswersItsCodeAndKeepsServing) {
    const bool garbage = GetParam();
    GarbageServer server;
    // The media server goes; its control port is either closed or talks nonsense from now on.
    media().kill();
    // With false the arguments still name the killed server's port, which is now closed; with true
    // the fourth argument is replaced by the garbage server's port.
    std::vector<std::string> args = media().platformArgs();
    if (garbage) {
        args[3] = std::to_string(server.port());
    }
    // Assigning destroys the fixture's platform process and starts a fresh one, so the login and
    // stream key below are obtained again from it.
    m_platform = std::make_unique<vantrel::testsupport::PlatformProcess>("", false, args);
    ASSERT_TRUE(m_platform->running());
    const Login again = login();
    const StreamKey fresh = issueKey(again);
    // The hook as the media server would send it for an accepted publisher.
    const auto hook =
        vantrel::testsupport::httpPost(platform().baseUrl() + "media/hooks/publish",
                                       vantrel::testsupport::encodeForm({{"app", "live"},
                                                                         {"name", fresh.streamName},
                                                                         {"clientid", "1"},
                                                                         {"call", "publish"},
                                                                         {"key", fresh.key}}));
    // The publish hook still answers 200 although the media server is unusable.
    EXPECT_EQ(hook.status, 200);
    Json::Value record(Json::objectValue);
    record["fileName"] = "f";
    record["recordType"] = 0;
    // Starting a recording answers kMediaServerFailed. Starting a push channel still answers 0, so
    // the channel exists to be stopped. Stopping it then fails with kMediaServerFailed, and the
    // read-back shows it not running.
    EXPECT_EQ(call("recorder/start", requestBody(again, record), again)["code"].asInt(),
              kMediaServerFailed);
    Json::Value push(Json::objectValue);
    push["channelName"] = "c";
    const Json::Value started = call("streamer/start", requestBody(again, push), again);
    ASSERT_EQ(started["code"].asInt(), 0);
    Json::Value stop = requestBody(again, push);
    stop["channelIds"].append(started["channelId"]);
    EXPECT_EQ(call("streamer/stop", stop, again)["code"].asInt(), kMediaServerFailed);
    EXPECT_FALSE(readBack("channels")[0]["running"].asBool());
    // The platform keeps answering after these failures.
    EXPECT_TRUE(m_platform->postJson("system/version", {})["success"].asBool());
}

INSTANTIATE_TEST_SUITE_P(Control, BrokenMediaServerTest, ::testing::Values(false, true),
                         [](const auto& info) {
                             return std::string(info.param ? "Garbage" : "Unreachable");
                         });

TEST(MediaServiceWithoutServerTest, RoutesAnswerNoMediaServer) {
    // Default-constructed, this platform gets no media server arguments.
    vantrel::testsupport::PlatformProcess platform;
    ASSERT_TRUE(platform.running());
    const Json::Value login = platform.postJson(
        "sign/pcLogin",
        {{"phone", "13900000001"}, {"pwd", vantrel::testsupport::loginDigest("demo1234")}});
    // The body is built as text in the shape requestBody gives. The same body goes to all three
    // routes, and << route names whichever route fails.
    const std::string body = R"({"identifier":")" + login["data"]["userId"].asString() +
                             R"(","room":{"roomId":1,"relationId":2},"param":{"channelName":"c"}})";
    for (const char* route : {"publisher/key", "streamer/start", "recorder/start"}) {
        EXPECT_EQ(postWithBearer(platform.baseUrl() + "media/" + route, body,
                                 login["data"]["userSign"].asString())["code"]
                      .asInt(),
                  kNoMediaServer)
            << route;
    }
    EXPECT_EQ(vantrel::testsupport::httpGet(platform.baseUrl() + "media/files/x.mp4").status, 404);
}

}  // namespace
}  // namespace mediatest
