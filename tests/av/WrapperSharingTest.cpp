// What the screen share shows and the local recording, through the wrapper and the real library
// on the test's own display: the sources and a switch of target, pictures for the share picker
// taken while the room is left, and a recording's end reaching the GUI thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "AvWrapperSupport.h"

using avtest::Member;

namespace {

TEST(WrapperSharing, ListsTheMonitorAndSharesItAndTakesItsPicture) {
    Member alice("alice", avtest::freshRoomCode());
    ASSERT_TRUE(alice.startAndEnter());
    ASSERT_EQ(alice.wrapper().openScreen(1, 0, 0, 320, 200, 10), 0);

    std::vector<avengine::AVCaptureSource> sources;
    ASSERT_EQ(alice.wrapper().listCaptureSources(sources), 0);
    const auto monitor = std::find_if(sources.begin(), sources.end(), [](const auto& source) {
        return source.kind == avengine::AVCaptureSource::Monitor && source.primary;
    });
    ASSERT_NE(monitor, sources.end());

    avengine::AVCaptureTarget target;
    target.kind = avengine::AVCaptureTarget::Monitor;
    target.sourceId = monitor->id;
    EXPECT_EQ(alice.wrapper().setCaptureTarget(target), 0);
    target.sourceId = "monitor:nowhere";
    EXPECT_EQ(alice.wrapper().setCaptureTarget(target), avengine::kErrDeviceNotFound);

    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    ASSERT_EQ(alice.wrapper().captureThumbnail(monitor->id, 160, 90, pixels, width, height), 0);
    EXPECT_LE(width, 160);
    EXPECT_LE(height, 90);
    EXPECT_EQ(pixels.size(), static_cast<size_t>(width) * height * 3);
    ASSERT_EQ(alice.wrapper().closeScreen(), 0);
    EXPECT_TRUE(alice.exitAndSettle());
}

// The picker's pictures are taken on loader threads outside the wrapper's lock: leaving the room
// meanwhile must wait for a picture under way, never free the device under it (the sanitizer
// builds catch the latter).
TEST(WrapperSharing, PicturesTakenWhileTheRoomIsLeftEndCleanly) {
    Member alice("alice", avtest::freshRoomCode());
    ASSERT_TRUE(alice.startAndEnter());
    std::vector<avengine::AVCaptureSource> sources;
    ASSERT_EQ(alice.wrapper().listCaptureSources(sources), 0);
    ASSERT_FALSE(sources.empty());
    const std::string sourceId = sources.front().id;

    std::atomic<bool> stop{false};
    std::atomic<int> taken{0};
    std::atomic<int> refused{0};
    std::thread loader([&] {
        while (!stop) {
            std::vector<uint8_t> pixels;
            int width = 0;
            int height = 0;
            const int result =
                alice.wrapper().captureThumbnail(sourceId, 320, 180, pixels, width, height);
            (result == 0 ? taken : refused) += 1;
        }
    });
    const auto waitFor = [](const std::atomic<int>& count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (count < 3 && std::chrono::steady_clock::now() < deadline) {
            QThread::msleep(5);
        }
        return count >= 3;
    };
    const bool pictured = waitFor(taken);
    const bool exited = alice.exitAndSettle();
    // Once the room is gone the wrapper answers that nothing is there to picture.
    const bool refusedAfter = waitFor(refused);
    stop = true;
    loader.join();
    EXPECT_TRUE(pictured) << "pictures taken: " << taken << ", refused: " << refused;
    EXPECT_TRUE(exited);
    EXPECT_TRUE(refusedAfter);
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    EXPECT_NE(alice.wrapper().captureThumbnail(sourceId, 320, 180, pixels, width, height), 0);
}

// Leaving the room ends a running local recording: its end reaches the GUI thread once. These
// rooms publish nothing, so no picture was recorded and no file is left behind.
TEST(WrapperSharing, LeavingTheRoomEndsALocalRecordingOnce) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Member alice("alice", avtest::freshRoomCode());
    QSignalSpy ended(alice.session.get(), &CUserInfo::local_recording_ended_back);
    EXPECT_EQ(alice.wrapper().startLocalRecording("/nowhere/lesson.mp4", 0), 1);
    ASSERT_TRUE(alice.startAndEnter());
    const std::string path = (folder.path() + "/lesson.mp4").toStdString();
    ASSERT_EQ(alice.wrapper().startLocalRecording(path, 0), 0);
    EXPECT_EQ(alice.wrapper().startLocalRecording(path, 0), avengine::kErrBusy);

    ASSERT_TRUE(alice.exitAndSettle());
    ASSERT_TRUE(Member::waitForCount(ended, 1));
    EXPECT_EQ(ended.at(0).at(0).toInt(), 0);
    EXPECT_TRUE(ended.at(0).at(1).toStringList().isEmpty());
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(alice.wrapper().stopLocalRecording(), avengine::kErrNotStarted);
}

}  // namespace
