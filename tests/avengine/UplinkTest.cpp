// The uplink test against the real media server and the platform stand-in: what it measures,
// why it fails, that its stream goes nowhere, and how it ends.
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <functional>
#include <thread>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "MediaTools.h"
#include "PlatformHttp.h"
#include "PublishTestSupport.h"

using namespace avengine;
using avtest::PublishingMember;

namespace {

/// The standard role's picture and sound: 600 + 64 kbit/s.
constexpr int kStandardNeededKbps = 664;

/// The results of one context's uplink tests: each noted as "uplink <result>" in the member's
/// recorder, so that its order with the room's notifications shows, and kept whole.
class UplinkResults {
public:
    explicit UplinkResults(avtest::Recorder& recorder) : m_recorder(recorder) {}

    static void onResult(const AVContext::UplinkTestResult& result, void* data) {
        auto* self = static_cast<UplinkResults*>(data);
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_results.push_back(result);
        }
        self->m_recorder.add("uplink " + std::to_string(result.result));
    }

    /// Waits until `count` results came; false when they never did.
    bool waitFor(size_t count) {
        return m_recorder.waitFor([&](const std::vector<std::string>& events) {
            return static_cast<size_t>(
                       std::count_if(events.begin(), events.end(), [](const std::string& event) {
                           return event.rfind("uplink ", 0) == 0;
                       })) >= count;
        });
    }

    std::vector<AVContext::UplinkTestResult> results() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_results;
    }

private:
    avtest::Recorder& m_recorder;
    mutable std::mutex m_mutex;
    std::vector<AVContext::UplinkTestResult> m_results;
};

/// Asks `done` every 100 ms until it holds; false after a limit that only keeps a broken
/// library from hanging the run.
bool eventually(const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

/// Opens `url` as a player would; FFmpeg's result (negative: it could not).
int openAsPlayer(const std::string& url) {
    AVFormatContext* input = nullptr;
    AVDictionary* options = nullptr;
    // A limit for a server that would hold the player, not what is tested.
    av_dict_set(&options, "rw_timeout", "10000000", 0);
    const int opened = avformat_open_input(&input, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    avformat_close_input(&input);
    return opened;
}

/// How often `text` occurs in `within`.
size_t occurrences(const std::string& within, const std::string& text) {
    size_t count = 0;
    for (size_t at = within.find(text); at != std::string::npos; at = within.find(text, at + 1)) {
        ++count;
    }
    return count;
}

/// One platform stand-in and media server for the suite; each test logs the teacher in again.
class UplinkTest : public avtest::PublishingSuite {
protected:
    static void SetUpTestSuite() {
        // The player tried here would write to stderr.
        av_log_set_level(AV_LOG_QUIET);
        PublishingSuite::SetUpTestSuite();
    }

    /// The stream name the platform issued to this login in the members' room: the test
    /// stream's name too.
    std::string streamName() const {
        Json::Value body(Json::objectValue);
        body["identifier"] = m_userId;
        body["room"]["roomId"] = 0;
        body["room"]["relationId"] = avtest::kPublishRelationId;
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        const vantrel::testsupport::HttpResult reply = vantrel::testsupport::httpPostJsonWithBearer(
            s_environment->platform->baseUrl() + "media/publisher/key",
            Json::writeString(writer, body), m_userSig, 10000);
        return vantrel::testsupport::parseJson(reply.body)["streamName"].asString();
    }

    /// The media server's statistics page (XML, every application's streams).
    static std::string serverStatistics() {
        return mediatest::runTool({"curl", "-sf", s_environment->media->httpUrl() + "/stat"}, 10)
            .output;
    }

    /// True while the media server has a stream `name` in its link-test application.
    static bool testStreamOnServer(const std::string& name) {
        const std::string statistics = serverStatistics();
        const size_t application = statistics.find("<name>probe</name>");
        if (application == std::string::npos) {
            return false;
        }
        const size_t stream = statistics.find("<name>" + name + "</name>", application);
        return stream != std::string::npos &&
               stream < statistics.find("</application>", application);
    }
};

struct RoleRow {
    const char* role;
    int neededKbps;
};

class UplinkRoleTest : public UplinkTest, public ::testing::WithParamInterface<RoleRow> {};

}  // namespace

TEST_P(UplinkRoleTest, ALoopbackLinkCarriesMoreThanTheRoleNeeds) {
    PublishingMember member(m_library, m_userId, m_userSig, "SD");
    UplinkResults results(member.recorder);
    ASSERT_EQ(member.context->testUplink(GetParam().role, 1000, &UplinkResults::onResult, &results),
              0);
    ASSERT_TRUE(results.waitFor(1));
    const AVContext::UplinkTestResult result = results.results().at(0);
    EXPECT_EQ(result.result, 0);
    EXPECT_EQ(result.neededKbps, GetParam().neededKbps);
    EXPECT_GT(result.measuredKbps, result.neededKbps);
    RecordProperty("measuredKbps", result.measuredKbps);
}

INSTANTIATE_TEST_SUITE_P(Roles, UplinkRoleTest,
                         ::testing::Values(RoleRow{"SD", kStandardNeededKbps}, RoleRow{"HD", 1264},
                                           RoleRow{"SD169", 564}, RoleRow{"HD169", 1564}),
                         [](const auto& info) { return std::string(info.param.role); });

namespace {

/// Where the library is pointed instead of the real servers, and what the test must report.
struct FailureRow {
    const char* name;
    /// "closed": port 9 on loopback, where nothing listens; "": the suite's stand-in.
    const char* service;
    /// "closed" as above; "http": the media server's HTTP port; another word: that application
    /// of the suite's media server, whose hook refuses the member's stream.
    const char* probe;
    bool wrongSignature;
    int error;
};

class UplinkFailureTest : public UplinkTest, public ::testing::WithParamInterface<FailureRow> {};

}  // namespace

TEST_P(UplinkFailureTest, TellsWhyTheServerTookNothing) {
    const FailureRow row = GetParam();
    const std::string service = std::string(row.service) == "closed"
                                    ? "http://127.0.0.1:9"
                                    : s_environment->platform->baseUrl();
    const std::string probe = row.probe;
    const std::string probeUrl =
        probe == "closed" ? "rtmp://127.0.0.1:9/probe"
        : probe == "http"
            ? "rtmp://127.0.0.1:" + std::to_string(s_environment->media->httpPort()) + "/probe"
        : probe.empty() ? s_environment->applicationUrl("probe")
                        : s_environment->applicationUrl(probe);
    s_environment->writeLibraryConfig(service, s_environment->media->rtmpUrl(), probeUrl);

    PublishingMember member(m_library, m_userId,
                            row.wrongSignature ? std::string(32, '0') : m_userSig, "SD");
    UplinkResults results(member.recorder);
    ASSERT_EQ(member.context->testUplink("SD", 1000, &UplinkResults::onResult, &results), 0);
    ASSERT_TRUE(results.waitFor(1));
    const AVContext::UplinkTestResult result = results.results().at(0);
    EXPECT_EQ(result.result, row.error);
    EXPECT_EQ(result.measuredKbps, 0);
    EXPECT_EQ(result.neededKbps, kStandardNeededKbps);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, UplinkFailureTest,
    ::testing::Values(
        FailureRow{"MediaServerNotRunning", "", "closed", false, kErrMediaServerUnreachable},
        FailureRow{"MediaServerSpeaksHttp", "", "http", false, kErrMediaServerRefused},
        // An application whose hook takes only running channels' public names.
        FailureRow{"HookRefusesTheStream", "", "channelhls", false, kErrMediaServerRefused},
        FailureRow{"KeyRefused", "", "", true, kErrMediaKeyRefused},
        FailureRow{"KeyServiceUnreachable", "closed", "", false, kErrMediaServiceFailed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UplinkTest, TheTestStreamCannotBePlayedAndLeavesNoTrace) {
    PublishingMember member(m_library, m_userId, m_userSig, "SD");
    UplinkResults results(member.recorder);
    const std::string name = streamName();
    ASSERT_FALSE(name.empty());
    ASSERT_EQ(member.context->testUplink("SD", 6000, &UplinkResults::onResult, &results), 0);
    ASSERT_TRUE(eventually([&] { return testStreamOnServer(name); }));

    EXPECT_LT(openAsPlayer(s_environment->applicationUrl("probe") + "/" + name), 0);
    // Only the link-test application has the stream: nothing relayed it on.
    EXPECT_EQ(occurrences(serverStatistics(), "<name>" + name + "</name>"), 1u);
    // The stand-in counts no publisher, and nothing was recorded or cut into HLS.
    EXPECT_EQ(s_environment->platform->adminGet("media/publishers").size(), 0u);
    const std::string folder = s_environment->media->folder();
    EXPECT_TRUE(std::filesystem::is_empty(folder + "/rec"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/hls/live/" + name + ".m3u8"));

    ASSERT_TRUE(results.waitFor(1));
    EXPECT_EQ(results.results().at(0).result, 0);
}

TEST_F(UplinkTest, OneTestRunsAtATimeAndOnlyInARoom) {
    avtest::Recorder outside;
    AVContext* context = avtest::startContext(m_library, outside, m_userId, m_userSig);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->testUplink("SD", 1000, &UplinkResults::onResult, nullptr), kErrNotInRoom);
    m_library.destroy(context);

    PublishingMember member(m_library, m_userId, m_userSig, "SD");
    UplinkResults results(member.recorder);
    for (const auto& [role, durationMs] :
         {std::pair<const char*, int>{"XL", 1000}, {"SD", 499}, {"SD", 10001}}) {
        EXPECT_EQ(member.context->testUplink(role, durationMs, &UplinkResults::onResult, &results),
                  kErrInvalidArgument)
            << role << " " << durationMs;
    }
    ASSERT_EQ(member.context->testUplink("SD", 2000, &UplinkResults::onResult, &results), 0);
    EXPECT_EQ(member.context->testUplink("HD", 500, &UplinkResults::onResult, &results), kErrBusy);
    ASSERT_TRUE(results.waitFor(1));
    // Once told, the next one may start.
    ASSERT_EQ(member.context->testUplink("HD", 500, &UplinkResults::onResult, &results), 0);
    ASSERT_TRUE(results.waitFor(2));
    const std::vector<AVContext::UplinkTestResult> told = results.results();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].result, 0);
    EXPECT_EQ(told[0].neededKbps, kStandardNeededKbps);
    EXPECT_EQ(told[1].result, 0);
    EXPECT_EQ(told[1].neededKbps, 1264);
}

namespace {

enum class Leave { ExitRoom, DestroyContext };

class UplinkLeaveTest : public UplinkTest, public ::testing::WithParamInterface<Leave> {};

}  // namespace

TEST_P(UplinkLeaveTest, EndsARunningTestWithOneResult) {
    PublishingMember member(m_library, m_userId, m_userSig, "SD");
    UplinkResults results(member.recorder);
    const std::string name = streamName();
    ASSERT_EQ(member.context->testUplink("SD", 10000, &UplinkResults::onResult, &results), 0);
    // Measuring, well before its end.
    ASSERT_TRUE(eventually([&] { return testStreamOnServer(name); }));

    if (GetParam() == Leave::ExitRoom) {
        ASSERT_EQ(member.context->exitRoom(), 0);
        ASSERT_TRUE(member.recorder.waitForEvent("exit"));
        // Told before the exit's completion.
        const std::vector<std::string> events = member.recorder.events();
        const auto told =
            std::find(events.begin(), events.end(), "uplink " + std::to_string(kErrNotInRoom));
        EXPECT_LT(told, std::find(events.begin(), events.end(), "exit"));
    } else {
        // Told before the destruction returns.
        m_library.destroy(member.context);
        member.context = nullptr;
    }
    const std::vector<AVContext::UplinkTestResult> told = results.results();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].result, kErrNotInRoom);
    EXPECT_EQ(told[0].measuredKbps, 0);
    // The connection was closed with the test.
    EXPECT_TRUE(eventually([&] { return !testStreamOnServer(name); }));
}

INSTANTIATE_TEST_SUITE_P(Leaving, UplinkLeaveTest,
                         ::testing::Values(Leave::ExitRoom, Leave::DestroyContext),
                         [](const auto& info) {
                             return std::string(info.param == Leave::ExitRoom ? "ExitRoom"
                                                                              : "DestroyContext");
                         });
