#pragma once

#include <string>
#include <vector>

/// What the pre-flight check found out about the teacher's devices and link.
struct PreflightFindings {
    /// Names of the devices in use; empty when none of that kind is present.
    std::string cameraName;
    std::string microphoneName;
    std::string speakerName;
    /// The camera's last open result: 0 when it opened (or was not tried), else the library's
    /// code (1304: another program holds it).
    int cameraOpenResult = 0;
    /// The microphone's level rose above silence while the check ran.
    bool microphoneHeard = false;
    enum class SpeakerAnswer { NotAsked, Heard, NotHeard };
    SpeakerAnswer speaker = SpeakerAnswer::NotAsked;
    /// The connection test: whether it finished, its result (0, or the library's code: 1403 a
    /// media server out of reach, 1401/1402 no stream key, ...) and the rates it compared, in
    /// kbit/s.
    bool uplinkTested = false;
    int uplinkResult = 0;
    int measuredKbps = 0;
    int neededKbps = 0;
};

/// The plain-language verdict at the end of the pre-flight check: all good, or each problem
/// with what to do about it. It only advises: going live is never refused because of it.
/// Plain C++; texts are UTF-8.
class PreflightSummary {
public:
    explicit PreflightSummary(const PreflightFindings& findings);

    bool allGood() const { return m_problems.empty(); }
    /// One line for the top of the summary.
    std::string headline() const;
    /// One line per problem, in the order camera, microphone, speaker, connection.
    const std::vector<std::string>& problems() const { return m_problems; }

private:
    void checkCamera(const PreflightFindings& findings);
    void checkMicrophone(const PreflightFindings& findings);
    void checkSpeaker(const PreflightFindings& findings);
    void checkUplink(const PreflightFindings& findings);

    std::vector<std::string> m_problems;
};
