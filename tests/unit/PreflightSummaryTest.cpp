/*
 * Tests that PreflightSummary turns a findings record into an ordered list of user-facing problem
 * texts and a headline. Each case starts from the all-well findings and changes one or more fields
 * through wellBut. Every row checks three things: the exact problem list, that allGood holds only
 * when the list is empty, and that the headline either says everything is ready or reports how
 * many problems were found.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller/PreflightSummary.h"

namespace {

using Answer = PreflightFindings::SpeakerAnswer;

// Everything present, heard and fast enough.
PreflightFindings allWell() {
    // The baseline has every device named, the microphone heard, the speaker answered as heard,
    // and an uplink test that measured more than needed (2400 against 1100 kbps).
    PreflightFindings findings;
    findings.cameraName = "USB 摄像头";
    findings.microphoneName = "USB 耳机";
    findings.speakerName = "扬声器";
    findings.microphoneHeard = true;
    findings.speaker = Answer::Heard;
    findings.uplinkTested = true;
    findings.measuredKbps = 2400;
    findings.neededKbps = 1100;
    return findings;
}

struct Case {
    const char* name;
    PreflightFindings findings;
    std::vector<std::string> problems;
};

std::ostream& operator<<(std::ostream& out, const Case& row) {
    return out << row.name;
}

// Applies any callable that takes PreflightFindings& to a fresh copy of the baseline, so each case
// states only what differs.
template <class Change>
PreflightFindings wellBut(Change change) {
    PreflightFindings findings = allWell();
    change(findings);
    return findings;
}

class PreflightSummaryTable : public ::testing::TestWithParam<Case> {};

TEST_P(PreflightSummaryTable, SaysWhatIsWrongAndWhatToDo) {
    const Case& row = GetParam();
    const PreflightSummary summary(row.findings);
    EXPECT_EQ(summary.problems(), row.problems);
    EXPECT_EQ(summary.allGood(), row.problems.empty());
    // With problems, the headline carries their count, for example "发现 3 个问题…" for the
    // three-problem case.
    EXPECT_EQ(summary.headline(), row.problems.empty()
                                      ? std::string("设备和网络都正常，可以开始直播")
                                      : "发现 " + std::to_string(row.problems.size()) +
                                            " 个问题，建议处理后再开始直播：");
}

INSTANTIATE_TEST_SUITE_P(
    Table, PreflightSummaryTable,
    ::testing::Values(
        Case{"AllGood", allWell(), {}},
        Case{"UntestedSpeakerAndLinkAreNoProblem",
             wellBut([](PreflightFindings& f) {
                 // A speaker never asked about and an uplink never tested are both left out of the
                 // problem list.
                 f.speaker = Answer::NotAsked;
                 f.uplinkTested = false;
             }),
             {}},
        Case{"SilentMicrophone",
             wellBut([](PreflightFindings& f) { f.microphoneHeard = false; }),
             {"麦克风“USB 耳机”没有声音：请检查是否静音、是否选错了麦克风"}},
        Case{"NoMicrophone",
             wellBut([](PreflightFindings& f) {
                 // An empty name means the device is absent; the absent microphone is also not
                 // heard, yet only the "not found" text appears, not the silent-microphone one as
                 // well.
                 f.microphoneName.clear();
                 f.microphoneHeard = false;
             }),
             {"没有找到麦克风：观众将听不到您的声音，请连接麦克风"}},
        Case{"NoSpeakerPresent",
             wellBut([](PreflightFindings& f) {
                 // Likewise, a missing speaker yields only its "not found" text.
                 f.speakerName.clear();
                 f.speaker = Answer::NotAsked;
             }),
             {"没有找到扬声器：您将听不到声音，请连接扬声器或耳机"}},
        Case{"SpeakerNotHeard",
             wellBut([](PreflightFindings& f) { f.speaker = Answer::NotHeard; }),
             {"扬声器“扬声器”的测试音没有听到：请检查音量、静音和耳机是否插好"}},
        Case{"MediaServerUnreachable",
             wellBut([](PreflightFindings& f) {
                 // With a failed uplink result, the zero rates add no separate slow-upload
                 // problem; only the failure's own text is listed.
                 f.uplinkResult = 1403;
                 f.measuredKbps = 0;
                 f.neededKbps = 0;
             }),
             {"连接不上直播服务器：请检查网络连接和防火墙后重试"}},
        Case{"StreamKeyRefused",
             wellBut([](PreflightFindings& f) { f.uplinkResult = 1401; }),
             {"直播服务不接受本次登录的推流凭证：请重新登录后再试"}},
        Case{"NoStreamKeyFromTheMediaService",
             wellBut([](PreflightFindings& f) { f.uplinkResult = 1402; }),
             {"暂时取不到推流凭证：平台的媒体服务没有应答，请稍后重试"}},
        Case{"ConnectionLostDuringTheTest",
             wellBut([](PreflightFindings& f) { f.uplinkResult = 1405; }),
             {"与直播服务器的连接中断：网络不稳定，请检查网络后重试"}},
        Case{"TestCouldNotStart",
             wellBut([](PreflightFindings& f) { f.uplinkResult = 1003; }),
             {"网络检测没有完成（错误码 1003），请稍后重试"}},
        Case{"UploadSlowerThanNeeded",
             wellBut([](PreflightFindings& f) {
                 // 700 below 1100 gives a problem quoting both numbers; the next case shows that
                 // measured equal to needed is not a problem.
                 f.measuredKbps = 700;
                 f.neededKbps = 1100;
             }),
             {"上行网速不足：测得 700 kbps，需要 1100 kbps；请关闭占用网络的程序，或选择标清"}},
        Case{"UploadExactlyAsNeeded",
             wellBut([](PreflightFindings& f) { f.measuredKbps = 1100; }),
             {}},
        Case{"NoCamera",
             wellBut([](PreflightFindings& f) { f.cameraName.clear(); }),
             {"没有找到摄像头：请连接摄像头，或改用屏幕共享直播"}},
        Case{"CameraHeldByAnotherProgram",
             wellBut([](PreflightFindings& f) { f.cameraOpenResult = 1304; }),
             {"摄像头“USB 摄像头”正被其他程序占用，请关闭占用它的程序后重试"}},
        Case{"SeveralProblemsInOrder",
             wellBut([](PreflightFindings& f) {
                 // Problems are listed camera first, then microphone, then network.
                 f.cameraName.clear();
                 f.microphoneHeard = false;
                 f.uplinkResult = 1403;
             }),
             {"没有找到摄像头：请连接摄像头，或改用屏幕共享直播",
              "麦克风“USB 耳机”没有声音：请检查是否静音、是否选错了麦克风",
              "连接不上直播服务器：请检查网络连接和防火墙后重试"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
