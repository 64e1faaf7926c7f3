/*
 * End to end publishing tests against a running media server. A PublishingMember loads the
 * library, takes a role and opens devices, and each test then polls its stream stats with
 * waitForStats until a predicate holds. It then reads the stream back from the server with
 * probeStream at the play URL built from the reported stream name. The fixture supplies the
 * library, user identity and s_environment, which owns the media server and the platform and
 * writes the library config. Tests that point the library at other servers write that config
 * before creating the member.
 */
#include <gtest/gtest.h>

#include <regex>

#include "MediaTools.h"
#include "PublishTestSupport.h"
#include "StallingProxy.h"

using namespace avengine;
using avtest::PublishingMember;

namespace {

// Device identifiers passed to selectVideo and selectAudio in the tests below.
constexpr char kCamera[] = "test-pattern:0";
constexpr char kMicrophone[] = "pulse:source:test_source";

class PublishTest : public avtest::PublishingSuite {
protected:
    // Joins the media server's RTMP URL and the stream name from the stats with a slash, so
    // probing it reads back what the member publishes.
    std::string playUrl(const std::string& streamName) const {
        return s_environment->media->rtmpUrl() + "/" + streamName;
    }
};

// The most common waitForStats predicate; it is also the condition whose failure prints
// lastErrorText.
bool isPublishing(const AVStreamStats& stats) {
    return stats.publishing;
}

// A role name and the picture size that both the stats and the probed stream must show for it.
struct RoleRow {
    const char* role;
    int width;
    int height;
};

class PublishRoleTest : public PublishTest, public ::testing::WithParamInterface<RoleRow> {};

}  // namespace

TEST_P(PublishRoleTest, CameraAndMicrophoneReachTheMediaServerAtTheRoleSize) {
    const RoleRow row = GetParam();
    PublishingMember member(m_library, m_userId, m_userSig, row.role);
    ASSERT_EQ(member.selectAudio(kMicrophone, true), 0);
    ASSERT_EQ(member.selectVideo(kCamera, true), 0);
    ASSERT_TRUE(member.waitForStats(isPublishing)) << member.stats().lastErrorText;

    const AVStreamStats stats = member.stats();
    // The stream name must be exactly 32 lowercase hexadecimal characters.
    EXPECT_TRUE(std::regex_match(stats.streamName, std::regex("[0-9a-f]{32}")));
    EXPECT_EQ(stats.width, row.width);
    EXPECT_EQ(stats.height, row.height);
    EXPECT_EQ(stats.lastError, 0);

    const mediatest::ProbedStream probed = mediatest::probeStream(playUrl(stats.streamName));
    EXPECT_EQ(probed.videoCodec, "h264");
    EXPECT_EQ(probed.width, row.width);
    EXPECT_EQ(probed.height, row.height);
    EXPECT_EQ(probed.audioCodec, "aac");

    // Read after the probe, once the stream has been running, so all three counters have had time
    // to grow above zero.
    const AVStreamStats later = member.stats();
    EXPECT_GT(later.videoFramesEncoded, 0u);
    EXPECT_GT(later.audioFramesEncoded, 0u);
    EXPECT_GT(later.bitrateSent, 0u);

    // Closing the last video source ends the stream.
    ASSERT_EQ(member.selectVideo(kCamera, false), 0);
    // Checked straight away rather than polled, so publishing must already be false when the close
    // returns.
    EXPECT_FALSE(member.stats().publishing);
}

// The role string is used as the test name suffix, for example
// Roles/PublishRoleTest.CameraAndMicrophoneReachTheMediaServerAtTheRoleSize/HD169.
INSTANTIATE_TEST_SUITE_P(Roles, PublishRoleTest,
                         ::testing::Values(RoleRow{"SD", 640, 480}, RoleRow{"HD", 960, 720},
                                           RoleRow{"SD169", 640, 360}, RoleRow{"HD169", 1280, 720}),
                         [](const auto& info) { return std::string(info.param.role); });

TEST_F(PublishTest, ARoleChangeWhileLiveKeepsTheStreamAtTheNewSize) {
    PublishingMember member(m_library, m_userId, m_userSig, "SD");
    ASSERT_EQ(member.selectVideo(kCamera, true), 0);
    ASSERT_TRUE(member.waitForStats(isPublishing)) << member.stats().lastErrorText;
    const AVStreamStats before = member.stats();

    // An unknown role is refused with kErrInvalidArgument before the valid change is made, and the
    // stream that follows still has the new size.
    EXPECT_EQ(member.context->getRoom()->changeRole("XL", nullptr, nullptr), kErrInvalidArgument);
    ASSERT_EQ(member.context->getRoom()->changeRole("HD169", nullptr, nullptr), 0);
    ASSERT_TRUE(member.waitForStats(
        [](const AVStreamStats& stats) { return stats.width == 1280 && stats.height == 720; }));
    const AVStreamStats after = member.stats();
    // An unchanged name and reconnect count show the new size was taken without a new stream or
    // connection.
    EXPECT_EQ(after.streamName, before.streamName);
    EXPECT_EQ(after.reconnects, before.reconnects);
    const mediatest::ProbedStream probed = mediatest::probeStream(playUrl(after.streamName));
    EXPECT_EQ(probed.width, 1280);
    EXPECT_EQ(probed.height, 720);
}

TEST_F(PublishTest, AStalledLinkDropsWholeGroupsAndTheStreamGoesOn) {
    // The proxy forwards to the media server's RTMP port, and the config sends the library through
    // it so that the test can pause the link.
    avtest::StallingProxy proxy(s_environment->media->rtmpPort());
    s_environment->writeLibraryConfig(s_environment->platform->baseUrl(),
                                      "rtmp://127.0.0.1:" + std::to_string(proxy.port()) + "/live");
    PublishingMember member(m_library, m_userId, m_userSig, "HD169");
    ASSERT_EQ(member.selectVideo(kCamera, true), 0);
    ASSERT_TRUE(member.waitForStats(isPublishing)) << member.stats().lastErrorText;

    proxy.pause();
    // Waits with a limit of 60 rather than the default, until the stalled sender reports dropped
    // pictures.
    ASSERT_TRUE(member.waitForStats(
        [](const AVStreamStats& stats) { return stats.videoFramesDropped > 0; }, 60));
    const AVStreamStats stalled = member.stats();
    // Dropping must keep the send queue bounded during the stall.
    EXPECT_LE(stalled.queueDepth, 480);
    proxy.resume();

    // Whether the stall outlasted the write limit (a new connection) or not, the stream plays
    // again, and pictures are encoded all along.
    ASSERT_TRUE(member.waitForStats([&](const AVStreamStats& stats) {
        // Comparing with the snapshot taken during the stall shows the encoder kept making
        // pictures while nothing could be sent.
        return stats.publishing && stats.videoFramesEncoded > stalled.videoFramesEncoded;
    }));
    // Probed under the name taken during the stall, so the stream keeps its name even when a new
    // connection was needed.
    const mediatest::ProbedStream probed = mediatest::probeStream(playUrl(stalled.streamName));
    EXPECT_EQ(probed.videoCodec, "h264");
    EXPECT_EQ(probed.width, 1280);
    EXPECT_EQ(probed.height, 720);
}

// Only a camera is opened, yet the probe must still find an AAC track.
TEST_F(PublishTest, WithoutAMicrophoneTheStreamCarriesSilence) {
    PublishingMember member(m_library, m_userId, m_userSig, "SD");
    ASSERT_EQ(member.selectVideo(kCamera, true), 0);
    ASSERT_TRUE(member.waitForStats(isPublishing)) << member.stats().lastErrorText;
    const mediatest::ProbedStream probed =
        mediatest::probeStream(playUrl(member.stats().streamName));
    EXPECT_EQ(probed.videoCodec, "h264");
    EXPECT_EQ(probed.audioCodec, "aac");
}

TEST_F(PublishTest, ARefusedKeyShowsInTheStatsAndNothingIsPublished) {
    // A made-up signature replaces m_userSig, so getting the media key must fail.
    PublishingMember member(m_library, m_userId, std::string(32, '0'), "SD");
    ASSERT_EQ(member.selectVideo(kCamera, true), 0);
    ASSERT_TRUE(member.waitForStats(
        [](const AVStreamStats& stats) { return stats.lastError == kErrMediaKeyRefused; }));
    const AVStreamStats stats = member.stats();
    EXPECT_FALSE(stats.publishing);
    EXPECT_TRUE(stats.streamName.empty());
    // The error text must contain the code string looked for here; the stream fails the test with
    // the text shown.
    EXPECT_NE(stats.lastErrorText.find("71001"), std::string::npos) << stats.lastErrorText;
}

TEST_F(PublishTest, TheStreamPlaysAgainAfterTheMediaServerRestarts) {
    // Expected recorder lines, in the form "room event <event> <code>", for a lost stream and for
    // one that is back.
    const std::string lost = "room event " + std::to_string(AVRoomMulti::kRoomEventStreamLost) +
                             " " + std::to_string(kErrMediaConnectionLost);
    const std::string back =
        "room event " + std::to_string(AVRoomMulti::kRoomEventStreamBack) + " 0";
    PublishingMember member(m_library, m_userId, m_userSig, "SD169");
    ASSERT_EQ(member.selectVideo(kCamera, true), 0);
    ASSERT_TRUE(member.waitForStats(isPublishing)) << member.stats().lastErrorText;
    const std::string streamName = member.stats().streamName;
    // The first acceptance is no return.
    EXPECT_EQ(member.recorder.count(back), 0);

    // Killing the server must first produce the lost event, then publishing false, then the
    // unreachable error from retries against the dead server.
    s_environment->media->kill();
    ASSERT_TRUE(member.recorder.waitForEvent(lost));
    ASSERT_TRUE(member.waitForStats([](const AVStreamStats& stats) { return !stats.publishing; }));
    // Every attempt against the dead server fails; the loss is still told once.
    ASSERT_TRUE(member.waitForStats(
        [](const AVStreamStats& stats) { return stats.lastError == kErrMediaServerUnreachable; }));
    // After the restart the member must publish again through at least one reconnect before the
    // back event is awaited.
    s_environment->media->restart();
    ASSERT_TRUE(member.waitForStats([](const AVStreamStats& stats) {
        return stats.publishing && stats.reconnects >= 1;
    })) << member.stats().lastErrorText;
    ASSERT_TRUE(member.recorder.waitForEvent(back));

    // Exactly one lost and one back event, however many attempts failed in between.
    EXPECT_EQ(member.recorder.count(lost), 1);
    EXPECT_EQ(member.recorder.count(back), 1);
    const AVStreamStats stats = member.stats();
    // The stream keeps its name across the restart, and the probe finds the SD169 size of 640x360.
    EXPECT_EQ(stats.streamName, streamName);
    const mediatest::ProbedStream probed = mediatest::probeStream(playUrl(streamName));
    EXPECT_EQ(probed.videoCodec, "h264");
    EXPECT_EQ(probed.width, 640);
    EXPECT_EQ(probed.height, 360);
}

TEST_F(PublishTest, SwitchingToTheScreenKeepsTheStreamAndChangesItsSize) {
    PublishingMember member(m_library, m_userId, m_userSig, "SD");
    ASSERT_EQ(member.selectVideo(kCamera, true), 0);
    // Both the camera and the screen are open, but the camera is chosen to send first, so the
    // stream starts at the SD width.
    ASSERT_EQ(member.selectVideo(kDeviceTypeLocalScreenVideo, true), 0);
    ASSERT_EQ(member.context->getVideoCtrl()->selectSendingSource(kVideoSrcTypeCamera), 0);
    ASSERT_TRUE(member.waitForStats(isPublishing)) << member.stats().lastErrorText;
    const AVStreamStats before = member.stats();
    EXPECT_EQ(before.width, 640);

    // Switching the sending source to the screen must bring 1920x1080 with the same stream name
    // and reconnect count.
    ASSERT_EQ(member.context->getVideoCtrl()->selectSendingSource(kVideoSrcTypeScreen), 0);
    ASSERT_TRUE(member.waitForStats([](const AVStreamStats& stats) {
        return stats.width == 1920 && stats.height == 1080 && stats.publishing;
    }));
    const AVStreamStats after = member.stats();
    EXPECT_EQ(after.streamName, before.streamName);
    EXPECT_EQ(after.reconnects, before.reconnects);

    // The probe estimates the frame rate from 20 pictures; a 1080p screen stream makes them
    // slowly on a busy machine under a sanitizer, so this probe gets more time than the others.
    const mediatest::ProbedStream probed = mediatest::probeStream(playUrl(after.streamName), 60);
    EXPECT_EQ(probed.videoCodec, "h264");
    EXPECT_EQ(probed.width, 1920);
    EXPECT_EQ(probed.height, 1080);
    EXPECT_EQ(probed.audioCodec, "aac");

    EXPECT_EQ(member.context->getVideoCtrl()->selectSendingSource(3), kErrInvalidArgument);
}

namespace {

/// Where the library is pointed instead of the real servers, and what it must report.
struct BadServerRow {
    // Used as the test name suffix.
    const char* name;
    /// "closed": port 9 on loopback, where nothing listens; "http": the media server's HTTP
    /// port (an HTTP server answering 404 pages, or HTTP to an RTMP handshake); "": the real one.
    const char* service;
    // Takes the same three choices as service, applied to the RTMP address.
    const char* rtmp;
    // The lastError the stats must reach.
    int error;
};

class PublishBadServerTest : public PublishTest,
                             public ::testing::WithParamInterface<BadServerRow> {};

}  // namespace

TEST_P(PublishBadServerTest, ReportsAClearErrorAndKeepsRunning) {
    const BadServerRow row = GetParam();
    // Maps the row's choice to a key service URL; an empty string selects the real platform.
    const std::string service = std::string(row.service) == "closed" ? "http://127.0.0.1:9"
                                : std::string(row.service) == "http"
                                    ? s_environment->media->httpUrl()
                                    : s_environment->platform->baseUrl();
    // Maps the row's choice to an RTMP address: loopback port 9, the media server's HTTP port, or
    // the real RTMP URL.
    const std::string rtmp =
        std::string(row.rtmp) == "closed" ? "rtmp://127.0.0.1:9/live"
        : std::string(row.rtmp) == "http"
            ? "rtmp://127.0.0.1:" + std::to_string(s_environment->media->httpPort()) + "/live"
            : s_environment->media->rtmpUrl();
    s_environment->writeLibraryConfig(service, rtmp);

    PublishingMember member(m_library, m_userId, m_userSig, "SD");
    ASSERT_EQ(member.selectVideo(kCamera, true), 0);
    // Waits for the expected error; on failure both the code reached and its text are printed.
    ASSERT_TRUE(member.waitForStats([&](const AVStreamStats& stats) {
        return stats.lastError == row.error;
    })) << member.stats().lastError
        << " " << member.stats().lastErrorText;
    const AVStreamStats stats = member.stats();
    EXPECT_FALSE(stats.publishing);
    EXPECT_FALSE(stats.lastErrorText.empty());
    // The capture and the encoder go on while the sender retries.
    EXPECT_TRUE(member.waitForStats(
        [](const AVStreamStats& current) { return current.videoFramesEncoded > 0; }));
    // Closing the camera must still succeed after the failures, so the device path keeps working.
    ASSERT_EQ(member.selectVideo(kCamera, false), 0);
}

// Each row breaks only one of the two servers and leaves the other real.
INSTANTIATE_TEST_SUITE_P(
    Servers, PublishBadServerTest,
    ::testing::Values(BadServerRow{"MediaServerUnreachable", "", "closed",
                                   kErrMediaServerUnreachable},
                      BadServerRow{"MediaServerSpeaksHttp", "", "http", kErrMediaServerRefused},
                      BadServerRow{"KeyServiceUnreachable", "closed", "", kErrMediaServiceFailed},
                      BadServerRow{"KeyServiceAnswersGarbage", "http", "", kErrMediaServiceFailed}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

/// Keeps the identifier and size of the pictures a remote view delivers.
struct RemotePictures {
    // Records "picture <identifier> <width>x<height>", the line the viewing test waits for.
    static void onFrame(const VideoFrame* frame, void* data) {
        auto* self = static_cast<RemotePictures*>(data);
        self->recorder.add("picture " + frame->identifier + " " + std::to_string(frame->width) +
                           "x" + std::to_string(frame->height));
    }
    avtest::Recorder recorder;
};

}  // namespace

TEST_F(PublishTest, AnotherMemberOfTheRoomPlaysTheAnnouncedStream) {
    PublishingMember teacher(m_library, m_userId, m_userSig, "SD169");
    ASSERT_EQ(teacher.selectVideo(kCamera, true), 0);
    ASSERT_TRUE(teacher.waitForStats(isPublishing)) << teacher.stats().lastErrorText;

    // A second member of the same room (same process, local transport) asks for the teacher's
    // camera: it learns the stream name from the room and plays it from the media server.
    avtest::Session student(m_library, "student-1", 5001);
    AVVideoDeviceMgr* video = student.context->getVideoDeviceMgr();
    RemotePictures pictures;
    // The preview callback is set before the output device is opened, so pictures that arrive as
    // soon as it opens are recorded.
    auto* sink = static_cast<AVVideoDevice*>(video->getDeviceById(kDeviceTypeRemoteVideo));
    ASSERT_NE(sink, nullptr);
    sink->setPreviewCallback(&RemotePictures::onFrame, &pictures);
    ASSERT_EQ(video->selectOutputDevice(kDeviceTypeRemoteVideo, true), 0);
    AVRoomMulti::View view;
    view.videoSrcType = kVideoSrcTypeCamera;
    // Asks for the teacher's camera by the teacher's user id; pictures must then carry that id and
    // the SD169 size of 640x360.
    ASSERT_EQ(student.context->getRoom()->requestViewList({m_userId}, {view}, nullptr, nullptr), 0);
    EXPECT_TRUE(pictures.recorder.waitForEvent("picture " + m_userId + " 640x360"));

    // Cleared before the test ends because pictures is destroyed before student, and the callback
    // must not use it after that.
    sink->setPreviewCallback(nullptr, nullptr);
}
