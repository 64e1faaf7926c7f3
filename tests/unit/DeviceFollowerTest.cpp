/*
 * Plays scripted device stories through DeviceFollower. Each story starts with the devices present
 * and the one in use. For each change of the device set, after an optional pick by the teacher, it
 * compares the returned Step with the expected one, and at the end it checks the remembered
 * choice. A Step says whether to close the current device, which id to select, whether to open,
 * and what notice to show; an empty Step means nothing to do. The table covers microphones that
 * fall back, return and run out, a camera that never falls back, and speakers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller/DeviceFollower.h"

namespace {

// The third field marks the default device; the built-in microphone and the speakers carry it, and
// a fallback prefers them over entries listed earlier.
const DeviceEntry kHeadset{"pulse:source:usb", "USB 耳机", false};
const DeviceEntry kBuiltIn{"pulse:source:builtin", "内置麦克风", true};
const DeviceEntry kWebcamMic{"pulse:source:webcam", "摄像头麦克风", false};
const DeviceEntry kUsbCamera{"v4l2:/dev/video0", "USB 摄像头", false};
const DeviceEntry kPattern{"test-pattern:0", "测试图案", false};
const DeviceEntry kHdmiSink{"pulse:sink:hdmi", "HDMI 输出", false};
const DeviceEntry kSpeakers{"pulse:sink:speakers", "扬声器", true};

using Step = DeviceFollower::Step;

// One change of the device set, after the teacher perhaps picked a device in a menu.
struct Change {
    // devices is the set after the change, inUse the id the caller reports as selected, and open
    // whether that device is open; a non-empty teacherPick is passed to chosenByTeacher before
    // devicesChanged.
    Change(std::vector<DeviceEntry> present, std::string inUseId, bool isOpen, Step step,
           std::string pick = std::string())
        : devices(std::move(present)),
          inUse(std::move(inUseId)),
          open(isOpen),
          expected(std::move(step)),
          teacherPick(std::move(pick)) {}
    std::vector<DeviceEntry> devices;
    std::string inUse;
    bool open;
    Step expected;
    std::string teacherPick;
};

struct Story {
    const char* name;
    DeviceKind kind;
    std::vector<DeviceEntry> atEntry;
    std::string inUseAtEntry;
    std::vector<Change> changes;
    // The teacher's device after the story: what config.ini may remember.
    std::string chosenAfter;
};

// Printing only the name keeps gtest from dumping the whole struct when a row fails.
std::ostream& operator<<(std::ostream& out, const Story& story) {
    return out << story.name;
}

class DeviceFollowerStories : public ::testing::TestWithParam<Story> {};

TEST_P(DeviceFollowerStories, FollowsTheDeviceInUse) {
    const Story& story = GetParam();
    DeviceFollower follower(story.kind);
    follower.start(story.inUseAtEntry, story.atEntry);
    for (std::size_t index = 0; index < story.changes.size(); ++index) {
        const Change& change = story.changes[index];
        // The pick goes in before the change, so the follower treats the device as the teacher's
        // choice and not as a fallback to undo later.
        if (!change.teacherPick.empty()) {
            follower.chosenByTeacher(change.teacherPick);
        }
        const Step step = follower.devicesChanged(change.devices, change.inUse, change.open);
        // The index in each message tells which change of the story failed.
        EXPECT_EQ(step.closeCurrent, change.expected.closeCurrent) << "change " << index;
        EXPECT_EQ(step.select, change.expected.select) << "change " << index;
        EXPECT_EQ(step.open, change.expected.open) << "change " << index;
        EXPECT_EQ(step.notice, change.expected.notice) << "change " << index;
    }
    // After a fallback, chosenId still names the lost device, as the stories that end on the
    // built-in microphone with the headset expected show; a teacher's pick, or a first device
    // found after an empty start, replaces it.
    EXPECT_EQ(follower.chosenId(), story.chosenAfter);
}

const std::string kHeadsetLost = "麦克风“USB 耳机”已断开，已改用“内置麦克风”";
const std::string kHeadsetBack = "麦克风“USB 耳机”已恢复";

// Each expected Step is written as {closeCurrent, select, open, notice}. Once the follower has
// switched, later changes without the headset give {} even when other devices arrive; the
// headset's return closes the fallback, selects the headset, reopens and says so. A closed
// microphone is still replaced but stays closed. When nothing is left, select is empty and nothing
// opens; the notice is not repeated, and a device that turns up later is taken with its own
// notice. When the same device returns, it is only closed and reopened. A camera never falls back
// to the test pattern. A speaker found after an empty start is opened even though open was false,
// unlike a microphone.
INSTANTIATE_TEST_SUITE_P(
    Table, DeviceFollowerStories,
    ::testing::Values(
        Story{
            "MicrophoneLostFallsBackToTheDefault",
            DeviceKind::Microphone,
            {kHeadset, kWebcamMic, kBuiltIn},
            kHeadset.id,
            {{{kWebcamMic, kBuiltIn}, kHeadset.id, true, {true, kBuiltIn.id, true, kHeadsetLost}}},
            kHeadset.id},
        Story{"MicrophoneLostFallsBackToTheFirstWithoutADefault",
              DeviceKind::Microphone,
              {kHeadset, kWebcamMic},
              kHeadset.id,
              {{{kWebcamMic},
                kHeadset.id,
                true,
                {true, kWebcamMic.id, true, "麦克风“USB 耳机”已断开，已改用“摄像头麦克风”"}}},
              kHeadset.id},
        Story{"TheLossIsToldOnceAndTheReturnTakesItBack",
              DeviceKind::Microphone,
              {kHeadset, kBuiltIn},
              kHeadset.id,
              {{{kBuiltIn}, kHeadset.id, true, {true, kBuiltIn.id, true, kHeadsetLost}},
               {{kBuiltIn, kWebcamMic}, kBuiltIn.id, true, {}},
               {{kHeadset, kBuiltIn, kWebcamMic},
                kBuiltIn.id,
                true,
                {true, kHeadset.id, true, kHeadsetBack}},
               {{kHeadset, kBuiltIn, kWebcamMic}, kHeadset.id, true, {}}},
              kHeadset.id},
        Story{"ATeacherWhoChoseAnotherKeepsIt",
              DeviceKind::Microphone,
              {kHeadset, kBuiltIn, kWebcamMic},
              kHeadset.id,
              {{{kBuiltIn, kWebcamMic}, kHeadset.id, true, {true, kBuiltIn.id, true, kHeadsetLost}},
               {{kHeadset, kBuiltIn, kWebcamMic}, kWebcamMic.id, true, {}, kWebcamMic.id}},
              kWebcamMic.id},
        Story{"AClosedMicrophoneIsReplacedButStaysClosed",
              DeviceKind::Microphone,
              {kHeadset, kBuiltIn},
              kHeadset.id,
              {{{kBuiltIn}, kHeadset.id, false, {false, kBuiltIn.id, false, kHeadsetLost}}},
              kHeadset.id},
        Story{"AFallbackThatGoesToo",
              DeviceKind::Microphone,
              {kHeadset, kBuiltIn, kWebcamMic},
              kHeadset.id,
              {{{kBuiltIn, kWebcamMic}, kHeadset.id, true, {true, kBuiltIn.id, true, kHeadsetLost}},
               {{kWebcamMic},
                kBuiltIn.id,
                true,
                {true, kWebcamMic.id, true, "麦克风“内置麦克风”已断开，已改用“摄像头麦克风”"}},
               {{kHeadset, kWebcamMic},
                kWebcamMic.id,
                true,
                {true, kHeadset.id, true, kHeadsetBack}}},
              kHeadset.id},
        Story{"NothingLeftThenAnotherTurnsUp",
              DeviceKind::Microphone,
              {kHeadset},
              kHeadset.id,
              {{{},
                kHeadset.id,
                true,
                {false, "", false, "麦克风“USB 耳机”已断开，没有可改用的麦克风"}},
               {{}, kHeadset.id, true, {}},
               {{kWebcamMic},
                kHeadset.id,
                true,
                {true, kWebcamMic.id, true, "已改用麦克风“摄像头麦克风”"}}},
              kHeadset.id},
        Story{"NothingLeftThenTheSameReturns",
              DeviceKind::Microphone,
              {kHeadset},
              kHeadset.id,
              {{{},
                kHeadset.id,
                true,
                {false, "", false, "麦克风“USB 耳机”已断开，没有可改用的麦克风"}},
               {{kHeadset}, kHeadset.id, true, {true, "", true, kHeadsetBack}}},
              kHeadset.id},
        Story{"AnotherDevicePluggedInChangesNothing",
              DeviceKind::Microphone,
              {kHeadset, kBuiltIn},
              kHeadset.id,
              {{{kHeadset, kBuiltIn, kWebcamMic}, kHeadset.id, true, {}}},
              kHeadset.id},
        Story{"NoMicrophoneAtTheEntryThenOneIsPlugged",
              DeviceKind::Microphone,
              {},
              "",
              {{{kWebcamMic}, "", false, {false, kWebcamMic.id, false, ""}}},
              kWebcamMic.id},
        Story{"CameraLostKeepsItsFrozenPictureAndReopensOnReturn",
              DeviceKind::Camera,
              {kPattern, kUsbCamera},
              kUsbCamera.id,
              {{{kPattern},
                kUsbCamera.id,
                true,
                {false, "", false, "摄像头“USB 摄像头”已断开，画面已暂停在最后一帧"}},
               {{kPattern}, kUsbCamera.id, true, {}},
               {{kPattern, kUsbCamera},
                kUsbCamera.id,
                true,
                {true, "", true, "摄像头“USB 摄像头”已恢复"}}},
              kUsbCamera.id},
        Story{"SpeakerLostFallsBackToTheDefaultSink",
              DeviceKind::Speaker,
              {kHdmiSink, kSpeakers},
              kHdmiSink.id,
              {{{kSpeakers},
                kHdmiSink.id,
                true,
                {true, kSpeakers.id, true, "扬声器“HDMI 输出”已断开，已改用“扬声器”"}},
               {{kHdmiSink, kSpeakers},
                kSpeakers.id,
                true,
                {true, kHdmiSink.id, true, "扬声器“HDMI 输出”已恢复"}}},
              kHdmiSink.id},
        Story{"NoSpeakerAtTheEntryThenOneIsPluggedAndOpened",
              DeviceKind::Speaker,
              {},
              "",
              {{{kSpeakers}, "", false, {false, kSpeakers.id, true, ""}}},
              kSpeakers.id}),
    [](const ::testing::TestParamInfo<Story>& info) { return std::string(info.param.name); });

}  // namespace
