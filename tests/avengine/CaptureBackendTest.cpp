/*
 * Exercises the library's capture backends against private servers. The X11 screen device is
 * checked against an Xvfb display on which XPattern has drawn a known picture, and again with
 * DISPLAY naming a display where no server was started. The PulseAudio devices are checked against
 * a test server's null source and sink. Each test loads the library, enters a room through Session
 * and watches device callbacks through the session's Recorder, so every step waits for a named
 * event before it checks state. Pixel checks read the BGR bytes that a preview callback copied
 * out.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "AvEngineTestSupport.h"
#include "PulseTestServer.h"
#include "XPattern.h"
#include "XvfbServer.h"

using namespace avengine;
using avtest::Library;
using avtest::onPath;
using avtest::PulseServer;
using avtest::ScopedEnv;
using avtest::Session;
using avtest::XvfbServer;

namespace {

// Preview sink for one device. Each callback overwrites the previous frame, so once the capture
// has closed it holds the last frame delivered.
struct LatestFrame {
    explicit LatestFrame(avtest::Recorder& recorder) : recorder(recorder) {}
    avtest::Recorder& recorder;
    std::mutex mutex;
    VideoFrame frame;
    std::vector<uint8_t> pixels;
    // Runs on the engine's callback thread. The pixel bytes are copied into the vector under the
    // mutex so the test can read them after the callback has returned. "frame" is recorded only
    // once the copy is complete.
    static void onFrame(const VideoFrame* frame, void* data) {
        auto* self = static_cast<LatestFrame*>(data);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->frame = *frame;
        self->pixels.assign(frame->data, frame->data + frame->dataSize);
        self->recorder.add("frame");
    }
};

}  // namespace

TEST(AvEngineX11Screen, CapturesTheRequestedRegionOfTheDisplay) {
    XvfbServer xvfb;
    ASSERT_FALSE(xvfb.display.empty()) << "Xvfb did not start";
    avtest::XPattern pattern(xvfb.display);
    ASSERT_TRUE(pattern.drawn());
    ScopedEnv env("DISPLAY", xvfb.display);

    Library library;
    Session session(library, "alice", 81);
    AVVideoDeviceMgr* video = session.context->getVideoDeviceMgr();
    video->setDeviceOperationCallback(avtest::recordOperation, &session.recorder);
    auto* screen =
        static_cast<AVScreenVideoDevice*>(video->getDeviceById(kDeviceTypeLocalScreenVideo));
    ASSERT_NE(screen, nullptr);
    // Left equal to right gives a region with no width, so the call is refused.
    EXPECT_EQ(screen->setScreenCaptureParam(10, 10, 10, 20, 10), kErrInvalidArgument);
    // The region itself is valid, but a zero last argument is refused.
    EXPECT_EQ(screen->setScreenCaptureParam(0, 0, 100, 100, 0), kErrInvalidArgument);
    // The region covers the four squares plus 8 pixels of the black desktop on each side.
    ASSERT_EQ(screen->setScreenCaptureParam(92, 92, 236, 236, 10), 0);
    // The callback is installed before the device is selected so that the first frames are not
    // missed.
    LatestFrame latest(session.recorder);
    screen->setPreviewCallback(LatestFrame::onFrame, &latest);
    ASSERT_EQ(video->selectInputDevice(kDeviceTypeLocalScreenVideo, true), 0);
    // The waits follow the expected order: the open completes, the member's endpoint change is
    // announced, and then a frame arrives.
    ASSERT_TRUE(session.recorder.waitForEvent("open \\video\\local_screen_video 0"));
    ASSERT_TRUE(session.recorder.waitForEvent("endpoints 7 alice"));
    ASSERT_TRUE(session.recorder.waitForEvent("frame"));
    ASSERT_EQ(video->selectInputDevice(kDeviceTypeLocalScreenVideo, false), 0);
    ASSERT_TRUE(session.recorder.waitForEvent("close \\video\\local_screen_video 0"));

    // Taking the same lock as onFrame makes the reads below see the callback's writes in full.
    std::lock_guard<std::mutex> lock(latest.mutex);
    // 236 - 92 = 144 in each direction, so width is right minus left and height is bottom minus
    // top.
    ASSERT_EQ(latest.frame.width, 144);
    ASSERT_EQ(latest.frame.height, 144);
    EXPECT_EQ(latest.frame.srcType, kVideoSrcTypeScreen);
    EXPECT_EQ(latest.frame.identifier, "alice");
    const auto pixel = [&](int x, int y) {
        // Row-major, 3 bytes a pixel, 144 pixels a row. For example, pixel (18,18) starts at byte
        // (18*144+18)*3 = 7830.
        const uint8_t* p = latest.pixels.data() + (static_cast<size_t>(y) * 144 + x) * 3;
        return (p[2] << 16) | (p[1] << 8) | p[0];  // stored blue, green, red
    };
    EXPECT_EQ(pixel(0, 0), 0x000000);
    // 8 pixels of margin, then 10 into the first square. The squares are 64 wide, so 8+64+10 lands
    // in the neighbouring square and 8+127 is the last pixel of the last square.
    EXPECT_EQ(pixel(8 + 10, 8 + 10), 0xff0000);
    EXPECT_EQ(pixel(8 + 64 + 10, 8 + 10), 0x00ff00);
    EXPECT_EQ(pixel(8 + 10, 8 + 64 + 10), 0x0000ff);
    EXPECT_EQ(pixel(8 + 127, 8 + 127), 0x123456);
    // 143 is the last column and row, inside the 8-pixel black margin.
    EXPECT_EQ(pixel(143, 143), 0x000000);
}

TEST(AvEngineX11Screen, NoDisplayMeansNoScreenDevice) {
    // No X server is started on this display number, so the screen device is never listed.
    ScopedEnv env("DISPLAY", ":65000");
    Library library;
    Session session(library, "alice", 82);
    EXPECT_EQ(session.context->getVideoDeviceMgr()->getDeviceById(kDeviceTypeLocalScreenVideo),
              nullptr);
    // Selecting the absent device fails at the call itself.
    EXPECT_EQ(
        session.context->getVideoDeviceMgr()->selectInputDevice(kDeviceTypeLocalScreenVideo, true),
        kErrDeviceNotFound);
}

TEST(AvEnginePulse, ListsAndOpensTheNullSourceAndSink) {
    // PulseServer needs the pulseaudio binary. Without it the test is skipped rather than failed.
    if (!onPath("pulseaudio")) {
        GTEST_SKIP() << "pulseaudio is not installed";
    }
    PulseServer pulse;
    ASSERT_TRUE(pulse.started());

    Library library;
    Session session(library, "alice", 91);
    AVAudioDeviceMgr* audio = session.context->getAudioDeviceMgr();
    const auto mics = avtest::listIds(audio, kDeviceTypeMic);
    const auto players = avtest::listIds(audio, kDeviceTypePlayer);
    // The server offers only the null source and sink, so each list holds exactly one id.
    ASSERT_EQ(mics, (std::vector<std::string>{"pulse:source:source.null"}));
    ASSERT_EQ(players, (std::vector<std::string>{"pulse:sink:null"}));
    EXPECT_EQ(audio->getDeviceById(mics[0])->getInfo().backend, "pulse");

    audio->setDeviceOperationCallback(avtest::recordOperation, &session.recorder);
    // Both directions are opened before any wait, so their open events may arrive in either order.
    ASSERT_EQ(audio->selectInputDevice(mics[0], true), 0);
    ASSERT_EQ(audio->selectOutputDevice(players[0], true), 0);
    ASSERT_TRUE(session.recorder.waitForEvent("open " + mics[0] + " 0"));
    ASSERT_TRUE(session.recorder.waitForEvent("open " + players[0] + " 0"));
    ASSERT_TRUE(session.recorder.waitForEvent("endpoints 5 alice"));
    ASSERT_EQ(audio->selectInputDevice(mics[0], false), 0);
    ASSERT_EQ(audio->selectOutputDevice(players[0], false), 0);
    // The test waits on the player's close, which was requested last, and then counts the
    // microphone's close. This relies on completions arriving in request order.
    ASSERT_TRUE(session.recorder.waitForEvent("close " + players[0] + " 0"));
    EXPECT_EQ(session.recorder.count("close " + mics[0] + " 0"), 1);
    EXPECT_FALSE(audio->getDeviceById(mics[0])->isSelected());
}
