/*
 * Tests the video device manager: listing and lookup, the rules for selecting a device as input or
 * output, the test-pattern camera's frames and callbacks, and closing on exit. Each test enters a
 * room through Session and records device operations in the session's Recorder, where completion
 * events mark each open and close. FrameCollector copies frames out of the preview callback and
 * lets the test thread wait for a given number of them.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "AvEngineTestSupport.h"

using namespace avengine;
using avtest::Library;
using avtest::Session;

namespace {

/// Keeps copies of the frames a preview callback receives.
struct FrameCollector {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<VideoFrame> frames;
    std::vector<std::vector<uint8_t>> pixels;

    // Copies both the frame header and its pixel bytes, so later comparisons do not depend on the
    // engine's buffer.
    static void onFrame(const VideoFrame* frame, void* data) {
        auto* self = static_cast<FrameCollector*>(data);
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->frames.push_back(*frame);
            self->pixels.emplace_back(frame->data, frame->data + frame->dataSize);
        }
        self->arrived.notify_all();
    }

    // Returns false if fewer than count frames have arrived within 10 seconds. The predicate also
    // counts frames that arrived before the call.
    bool waitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(10),
                                [&] { return frames.size() >= count; });
    }
};

}  // namespace

TEST(AvEngineDevices, ListsTheTestPatternCameraAndTheFixedVideoDevices) {
    Library library;
    Session session(library, "alice", 71);
    AVVideoDeviceMgr* video = session.context->getVideoDeviceMgr();
    const auto cameras = avtest::listIds(video, kDeviceTypeCamera);
    // Other cameras may be listed too; only the test pattern must be among them.
    EXPECT_NE(std::find(cameras.begin(), cameras.end(), "test-pattern:0"), cameras.end());
    AVDevice* camera = video->getDeviceById("test-pattern:0");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->getType(), kDeviceTypeCamera);
    EXPECT_EQ(camera->getInfo().backend, "test-pattern");
    EXPECT_FALSE(camera->getInfo().name.empty());
    // The remote devices are looked up by their type strings and must be present in a room.
    ASSERT_NE(video->getDeviceById(kDeviceTypeRemoteVideo), nullptr);
    ASSERT_NE(video->getDeviceById(kDeviceTypeRemoteScreenVideo), nullptr);
    EXPECT_EQ(video->getDeviceById("no-such-camera"), nullptr);
    EXPECT_EQ(avtest::listIds(video, "\\video\\nothing").size(), 0u);
    // A null out-parameter is refused with the negated invalid-argument code, not the code itself.
    EXPECT_EQ(video->getDeviceByType(kDeviceTypeCamera, nullptr), -kErrInvalidArgument);
}

TEST(AvEngineDevices, SelectionOfUnknownOrWrongDirectionIsRefusedWithoutCallback) {
    Library library;
    Session session(library, "alice", 72);
    AVVideoDeviceMgr* video = session.context->getVideoDeviceMgr();
    video->setDeviceOperationCallback(avtest::recordOperation, &session.recorder);
    // Each refusal happens at the call itself and opens nothing.
    EXPECT_EQ(video->selectInputDevice("no-such-camera", true), kErrDeviceNotFound);
    EXPECT_EQ(video->selectOutputDevice("test-pattern:0", true), kErrDeviceNotSupported);
    EXPECT_EQ(video->selectInputDevice(kDeviceTypeRemoteVideo, true), kErrDeviceNotSupported);
    ASSERT_EQ(video->selectOutputDevice(kDeviceTypeRemoteVideo, true), 0);
    // With callbacks delivered in order, waiting for the one accepted open means any event from
    // the refused calls would already be recorded.
    ASSERT_TRUE(session.recorder.waitForEvent("open \\video\\remote_video 0"));
    for (const auto& event : session.recorder.events()) {
        EXPECT_TRUE(event.rfind("open no-such", 0) != 0 && event.rfind("open test", 0) != 0)
            << event;
    }
}

TEST(AvEngineDevices, TestPatternCameraDeliversMovingFramesUntilClosed) {
    Library library;
    Session session(library, "alice", 73);
    AVVideoDeviceMgr* video = session.context->getVideoDeviceMgr();
    video->setDeviceOperationCallback(avtest::recordOperation, &session.recorder);
    auto* camera = static_cast<AVCameraDevice*>(video->getDeviceById("test-pattern:0"));
    ASSERT_NE(camera, nullptr);
    AVVideoDevice::PreviewParam param;
    // Colour format 3 is refused.
    param.colorFormat = 3;
    EXPECT_EQ(camera->setPreviewParam(param), kErrInvalidArgument);
    param.colorFormat = kColorFormatBgr24;
    param.width = 320;
    param.height = 240;
    ASSERT_EQ(camera->setPreviewParam(param), 0);
    FrameCollector collector;
    ASSERT_EQ(camera->setPreviewCallback(FrameCollector::onFrame, &collector), 0);
    int preTreated = 0;
    // Counts frames passed through pre-treatment. The lambda captures nothing, so it converts to a
    // plain function pointer.
    camera->setPreTreatmentCallback([](VideoFrame*, void* data) { ++*static_cast<int*>(data); },
                                    &preTreated);

    ASSERT_EQ(video->selectInputDevice("test-pattern:0", true), 0);
    ASSERT_TRUE(session.recorder.waitForEvent("open test-pattern:0 0"));
    EXPECT_TRUE(camera->isSelected());
    // Opening the camera starts sending and marks the member's endpoint as having camera video,
    // announced with code 3.
    EXPECT_TRUE(session.context->getVideoCtrl()->isCameraVideoSending());
    ASSERT_TRUE(session.recorder.waitForEvent("endpoints 3 alice"));
    EXPECT_TRUE(session.context->getRoom()->getEndpointById("alice")->hasCameraVideo());
    // Three frames are needed for the two comparisons of neighbouring frames below.
    ASSERT_TRUE(collector.waitFor(3));

    ASSERT_EQ(video->selectInputDevice("test-pattern:0", false), 0);
    ASSERT_TRUE(session.recorder.waitForEvent("close test-pattern:0 0"));
    ASSERT_TRUE(session.recorder.waitForEvent("endpoints 4 alice"));
    EXPECT_FALSE(camera->isSelected());
    // Closing joined the capture thread: nothing arrives any more.
    camera->setPreviewCallback(nullptr, nullptr);
    const size_t received = collector.frames.size();
    // Every delivered frame went through pre-treatment, and pre-treatment may have seen more
    // frames than were delivered.
    EXPECT_GE(preTreated, static_cast<int>(received));

    for (size_t i = 0; i < received; ++i) {
        const VideoFrame& frame = collector.frames[i];
        EXPECT_EQ(frame.identifier, "alice");
        EXPECT_EQ(frame.colorFormat, kColorFormatBgr24);
        EXPECT_EQ(frame.srcType, kVideoSrcTypeCamera);
        EXPECT_EQ(frame.rotate, 0);
        EXPECT_EQ(frame.width, 320);
        EXPECT_EQ(frame.height, 240);
        // 320 x 240 x 3 = 230400 bytes of BGR24.
        EXPECT_EQ(frame.dataSize, 320u * 240u * 3u);
    }
    // Neighbouring pictures differ, which shows the pattern moves.
    EXPECT_NE(collector.pixels[0], collector.pixels[1]);
    EXPECT_NE(collector.pixels[1], collector.pixels[2]);

    // Exiting after the explicit close adds no second close.
    session.exit();
    EXPECT_EQ(session.recorder.count("open test-pattern:0 0"), 1);
    EXPECT_EQ(session.recorder.count("close test-pattern:0 0"), 1);
}

TEST(AvEngineDevices, ExitClosesOpenDevicesWithoutCallbacks) {
    Library library;
    Session session(library, "alice", 74);
    AVVideoDeviceMgr* video = session.context->getVideoDeviceMgr();
    video->setDeviceOperationCallback(avtest::recordOperation, &session.recorder);
    ASSERT_EQ(video->selectInputDevice("test-pattern:0", true), 0);
    // Exiting with the camera open closes it silently: no close event is recorded, and sending
    // stops.
    ASSERT_EQ(session.context->exitRoom(), 0);
    ASSERT_TRUE(session.recorder.waitForEvent("exit"));
    EXPECT_EQ(session.recorder.count("open test-pattern:0 0"), 1);
    EXPECT_FALSE(session.context->getVideoCtrl()->isCameraVideoSending());
    EXPECT_EQ(session.recorder.count("close test-pattern:0 0"), 0);
}
