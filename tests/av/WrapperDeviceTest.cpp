/*
 * Drives one room member's wrapper against the run's test devices: it lists, selects, opens and
 * closes the camera, microphone and screen, and checks where frames land. The frames of a source
 * go only to the PaintedItem objects whose video source type matches it: 1 takes camera frames and
 * 2 takes screen frames, and only the main item ever gets screen frames. Afterwards the result
 * signals are read back from the member's spies, in order, each with its code, its detail and a
 * flag saying it came on the GUI thread. The parameterized and sound-free cases check that an id
 * that is not listed answers 1301 and changes nothing.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>

#include "AvWrapperSupport.h"
#include "video/PaintedItem.h"

using avtest::Member;

namespace {

// True when some entry's id equals the given id exactly; an empty list gives false.
bool listed(const std::vector<DeviceEntry>& list, const std::string& id) {
    return std::any_of(list.begin(), list.end(),
                       [&](const DeviceEntry& entry) { return entry.id == id; });
}

// Every result of the chain arrived once, on the GUI thread, with these codes and texts.
void expectSignal(const QSignalSpy& spy, int index, int code, const QVariant& detail) {
    // Each recorded signal carries the code at argument 0, the detail at 1 and the GUI-thread flag
    // at 2. Because this ASSERT sits in a helper, it only ends the helper, and the calling test
    // goes on.
    ASSERT_GT(spy.count(), index);
    EXPECT_EQ(spy.at(index).at(0).toInt(), code);
    EXPECT_EQ(spy.at(index).at(1), detail);
    EXPECT_TRUE(spy.at(index).at(2).toBool()) << "delivered off the GUI thread";
}

// The camera and microphone are opened after the items are attached and closed before they are
// detached, so every frame and result in between is seen.
TEST(WrapperChain, CameraFramesReachTheItemsFromStartToClose) {
    Member alice("alice", avtest::freshRoomCode());
    ASSERT_TRUE(alice.startAndEnter());

    std::vector<DeviceEntry> cameras;
    std::vector<DeviceEntry> mics;
    std::vector<DeviceEntry> players;
    ASSERT_EQ(alice.wrapper().listCameras(cameras), 0);
    ASSERT_EQ(alice.wrapper().listMics(mics), 0);
    ASSERT_EQ(alice.wrapper().listPlayers(players), 0);
    // These are the ids of the run's test pattern camera and its private null source and sink.
    EXPECT_TRUE(listed(cameras, "test-pattern:0"));
    EXPECT_TRUE(listed(mics, "pulse:source:test_source"));
    EXPECT_TRUE(listed(players, "pulse:sink:test_sink"));
    // The first entries became current at the entry.
    EXPECT_EQ(alice.wrapper().currentCameraId(), cameras.front().id);
    EXPECT_EQ(alice.wrapper().currentMicId(), mics.front().id);
    EXPECT_EQ(alice.wrapper().currentPlayerId(), players.front().id);

    // Selecting ids that are already current must still answer 0.
    ASSERT_EQ(alice.wrapper().selectCamera("test-pattern:0"), 0);
    ASSERT_EQ(alice.wrapper().selectMic("pulse:source:test_source"), 0);
    PaintedItem paint;
    PaintedItem preview;
    paint.setVideoSrcType(2);  // showing the desktop: camera frames must not replace it
    preview.setVideoSrcType(1);
    alice.wrapper().setVideoItems(&paint, &preview);
    avtest::FrameWatcher previewFrames(&preview);
    avtest::FrameWatcher paintFrames(&paint);
    QSignalSpy previewSpy(&previewFrames, &avtest::FrameWatcher::delivered);
    QSignalSpy paintSpy(&paintFrames, &avtest::FrameWatcher::delivered);

    // Only the preview is of camera type at this point, so the first frame is waited for there.
    // The main item gets frames only after its type is switched to 1.
    ASSERT_EQ(alice.wrapper().openCamera(), 0);
    ASSERT_TRUE(Member::waitForCount(alice.cameraSpy, 1));
    ASSERT_TRUE(previewSpy.wait());
    EXPECT_EQ(preview.currentImage().size(), QSize(640, 480));
    paint.setVideoSrcType(1);
    ASSERT_TRUE(paintSpy.wait());
    EXPECT_EQ(paint.currentImage().size(), QSize(640, 480));

    ASSERT_EQ(alice.wrapper().openMic(), 0);
    ASSERT_TRUE(Member::waitForCount(alice.micSpy, 1));
    EXPECT_EQ(alice.wrapper().setAudioSwitches(), 0);
    ASSERT_EQ(alice.wrapper().closeMic(), 0);
    ASSERT_EQ(alice.wrapper().closeCamera(), 0);
    // The close results arrive asynchronously, so the counts are awaited after both close calls
    // have returned.
    ASSERT_TRUE(Member::waitForCount(alice.micSpy, 2));
    ASSERT_TRUE(Member::waitForCount(alice.cameraSpy, 2));
    // Detaches both items while they still exist. processEvents then runs any deliveries still
    // queued before the items go out of scope.
    alice.wrapper().setVideoItems(nullptr, nullptr);
    QCoreApplication::processEvents();

    const int open = avengine::AVDevice::DeviceOperationOpen;
    const int close = avengine::AVDevice::DeviceOperationClose;
    // For the context and the entry the detail is the text "success". For the camera and
    // microphone it is the device operation value, open first and then close.
    EXPECT_EQ(alice.contextSpy.count(), 1);
    expectSignal(alice.contextSpy, 0, 0, QStringLiteral("success"));
    EXPECT_EQ(alice.enterSpy.count(), 1);
    expectSignal(alice.enterSpy, 0, 0, QStringLiteral("success"));
    EXPECT_EQ(alice.cameraSpy.count(), 2);
    expectSignal(alice.cameraSpy, 0, 0, open);
    expectSignal(alice.cameraSpy, 1, 0, close);
    EXPECT_EQ(alice.micSpy.count(), 2);
    expectSignal(alice.micSpy, 0, 0, open);
    expectSignal(alice.micSpy, 1, 0, close);
}

// Both items are of screen type, yet only the main item receives frames, so the preview's image
// stays null.
TEST(WrapperChain, ScreenFramesReachOnlyTheMainItem) {
    Member alice("alice", avtest::freshRoomCode());
    ASSERT_TRUE(alice.startAndEnter());
    PaintedItem paint;
    PaintedItem preview;
    paint.setVideoSrcType(2);
    preview.setVideoSrcType(2);
    alice.wrapper().setVideoItems(&paint, &preview);
    avtest::FrameWatcher paintFrames(&paint);
    QSignalSpy paintSpy(&paintFrames, &avtest::FrameWatcher::delivered);

    // The frames come out at the 320 by 200 size passed here, which the size check below relies
    // on.
    ASSERT_EQ(alice.wrapper().openScreen(1, 0, 0, 320, 200, 10), 0);
    ASSERT_TRUE(paintSpy.wait());
    EXPECT_EQ(paint.currentImage().size(), QSize(320, 200));
    ASSERT_EQ(alice.wrapper().closeScreen(), 0);
    ASSERT_TRUE(alice.settle());
    alice.wrapper().setVideoItems(nullptr, nullptr);
    EXPECT_TRUE(preview.currentImage().isNull());
    // The screen has no result signal of its own.
    EXPECT_EQ(alice.cameraSpy.count(), 1);
    EXPECT_EQ(alice.micSpy.count(), 0);
}

// One case of the unlisted-id test. name becomes the test-name suffix, select and current are
// member pointers applied to the wrapper, and id is the value that must be refused.
struct Selection {
    const char* name;
    int (SdkWrapper::*select)(const std::string&);
    std::string (SdkWrapper::*current)() const;
    std::string id;
};

class UnlistedDevice : public ::testing::TestWithParam<Selection> {};

// before must not be empty, since the entry made a device current. A refused selection must then
// answer 1301 and leave exactly that id current.
TEST_P(UnlistedDevice, Answers1301AndKeepsTheCurrentOne) {
    Member alice("alice", avtest::freshRoomCode());
    ASSERT_TRUE(alice.startAndEnter());
    SdkWrapper& wrapper = alice.wrapper();
    const std::string before = (wrapper.*GetParam().current)();
    ASSERT_FALSE(before.empty());
    EXPECT_EQ((wrapper.*GetParam().select)(GetParam().id), 1301);
    EXPECT_EQ((wrapper.*GetParam().current)(), before);
}

// The ids are refused whether they are unknown, empty, or belong to another kind of device: a sink
// as a microphone, or the screen id as a camera.
INSTANTIATE_TEST_SUITE_P(
    Wrapper, UnlistedDevice,
    ::testing::Values(
        Selection{"unknownMic", &SdkWrapper::selectMic, &SdkWrapper::currentMicId,
                  "pulse:source:none"},
        Selection{"emptyMic", &SdkWrapper::selectMic, &SdkWrapper::currentMicId, ""},
        Selection{"playerAsMic", &SdkWrapper::selectMic, &SdkWrapper::currentMicId,
                  "pulse:sink:test_sink"},
        Selection{"unknownPlayer", &SdkWrapper::selectPlayer, &SdkWrapper::currentPlayerId,
                  "pulse:sink:none"},
        Selection{"emptyPlayer", &SdkWrapper::selectPlayer, &SdkWrapper::currentPlayerId, ""},
        Selection{"unknownCamera", &SdkWrapper::selectCamera, &SdkWrapper::currentCameraId,
                  "v4l2:/dev/video99"},
        Selection{"emptyCamera", &SdkWrapper::selectCamera, &SdkWrapper::currentCameraId, ""},
        Selection{"screenAsCamera", &SdkWrapper::selectCamera, &SdkWrapper::currentCameraId,
                  "\\video\\local_screen_video"}),
    [](const ::testing::TestParamInfo<Selection>& info) { return info.param.name; });

// Run without a sound server: no microphone and no speaker are listed.
TEST(WithoutAudio, MicrophoneAndPlayerAnswer1301AndNothingIsReported) {
    // Without a sound server the microphone list comes back empty with 1301. Opening or closing
    // the microphone and opening the player also answer 1301, and after settling no microphone
    // result has been emitted.
    Member alice("alice", avtest::freshRoomCode());
    ASSERT_TRUE(alice.startAndEnter());
    std::vector<DeviceEntry> mics;
    EXPECT_EQ(alice.wrapper().listMics(mics), 1301);
    EXPECT_TRUE(mics.empty());
    EXPECT_EQ(alice.wrapper().currentMicId(), "");
    EXPECT_EQ(alice.wrapper().openMic(), 1301);
    EXPECT_EQ(alice.wrapper().closeMic(), 1301);
    EXPECT_EQ(alice.wrapper().openPlayer(), 1301);
    ASSERT_TRUE(alice.settle());
    EXPECT_EQ(alice.micSpy.count(), 0);
    // The camera still works without sound.
    EXPECT_EQ(alice.cameraSpy.at(0).at(0).toInt(), 0);
}

}  // namespace
