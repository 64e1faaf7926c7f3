/*
 * Turns the findings of a pre-flight check into a list of problem texts, each with advice, and a
 * headline. The constructor runs four checks (camera, microphone, speaker, connection), and each
 * appends at most one UTF-8 line. Because the checks always run in that order, the problems list
 * is ordered the same way. allGood and the headline both depend only on how many lines were
 * appended.
 */
#include "controller/PreflightSummary.h"

#include <avengine/AVError.h>

#include "controller/DeviceTexts.h"

namespace {

// Wraps the name in curly double quotes so it stands out inside the Chinese sentence.
std::string quoted(const std::string& name) {
    return "“" + name + "”";
}

}  // namespace

PreflightSummary::PreflightSummary(const PreflightFindings& findings) {
    checkCamera(findings);
    checkMicrophone(findings);
    checkSpeaker(findings);
    checkUplink(findings);
}

std::string PreflightSummary::headline() const {
    if (allGood()) {
        return "设备和网络都正常，可以开始直播";
    }
    // The count is the number of problem lines. Each check adds at most one, so the count runs
    // from 1 to 4 here.
    return "发现 " + std::to_string(m_problems.size()) + " 个问题，建议处理后再开始直播：";
}

void PreflightSummary::checkCamera(const PreflightFindings& findings) {
    // An empty name means no camera of that kind. That problem replaces the open-failure text, so
    // one camera never yields two lines.
    if (findings.cameraName.empty()) {
        m_problems.push_back("没有找到摄像头：请连接摄像头，或改用屏幕共享直播");
    } else if (findings.cameraOpenResult != 0) {
        m_problems.push_back(
            device_texts::cameraOpenFailed(findings.cameraName, findings.cameraOpenResult));
    }
}

void PreflightSummary::checkMicrophone(const PreflightFindings& findings) {
    if (findings.microphoneName.empty()) {
        m_problems.push_back("没有找到麦克风：观众将听不到您的声音，请连接麦克风");
    } else if (!findings.microphoneHeard) {
        m_problems.push_back("麦克风" + quoted(findings.microphoneName) +
                             "没有声音：请检查是否静音、是否选错了麦克风");
    }
}

void PreflightSummary::checkSpeaker(const PreflightFindings& findings) {
    if (findings.speakerName.empty()) {
        m_problems.push_back("没有找到扬声器：您将听不到声音，请连接扬声器或耳机");
    } else if (findings.speaker == PreflightFindings::SpeakerAnswer::NotHeard) {
        m_problems.push_back("扬声器" + quoted(findings.speakerName) +
                             "的测试音没有听到：请检查音量、静音和耳机是否插好");
    }
}

void PreflightSummary::checkUplink(const PreflightFindings& findings) {
    // A test that was never run, or is still running, produces no problem at all, so skipping the
    // test never blocks a good verdict.
    if (!findings.uplinkTested) {
        return;
    }
    switch (findings.uplinkResult) {
        case avengine::kOk:
            // A strict comparison: 1200 measured against 1500 needed is a problem, but 1500
            // against 1500 passes.
            if (findings.measuredKbps < findings.neededKbps) {
                m_problems.push_back("上行网速不足：测得 " + std::to_string(findings.measuredKbps) +
                                     " kbps，需要 " + std::to_string(findings.neededKbps) +
                                     " kbps；请关闭占用网络的程序，或选择标清");
            }
            return;
        case avengine::kErrMediaServerUnreachable:
            m_problems.push_back("连接不上直播服务器：请检查网络连接和防火墙后重试");
            return;
        case avengine::kErrMediaServerRefused:
            m_problems.push_back("直播服务器拒绝了测试：请稍后重试，仍不行请联系客服");
            return;
        case avengine::kErrMediaKeyRefused:
            m_problems.push_back("直播服务不接受本次登录的推流凭证：请重新登录后再试");
            return;
        case avengine::kErrMediaServiceFailed:
            m_problems.push_back("暂时取不到推流凭证：平台的媒体服务没有应答，请稍后重试");
            return;
        case avengine::kErrMediaConnectionLost:
            m_problems.push_back("与直播服务器的连接中断：网络不稳定，请检查网络后重试");
            return;
        default:
            // Any code without its own text still gives one line, with the raw code in it for
            // support.
            m_problems.push_back("网络检测没有完成（错误码 " +
                                 std::to_string(findings.uplinkResult) + "），请稍后重试");
            return;
    }
}
