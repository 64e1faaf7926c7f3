/*
 * Starts a member process, passing the login through its environment rather than its arguments,
 * then reads its output until it reports ready, publishing or failed.
 */
#include "MemberProcess.h"

#include <stdexcept>

namespace mediabench {

MemberProcess::MemberProcess(const LiveStack& stack, const Login& login, const std::string& video,
                             const std::string& role) {
    m_child = std::make_unique<ChildProcess>(
        std::vector<std::string>{BENCH_MEDIA_MEMBER_PATH, video, role,
                                 std::string("pulse:source:") + kPulseSource},
        stack.workDir(),
        std::vector<std::string>{"BENCH_MEDIA_USER_ID=" + login.userId,
                                 "BENCH_MEDIA_USER_SIG=" + login.userSig});
    std::string line;
    // Lines that are neither are the test support's own remarks; they name no secret.
    while (m_child->readLine(line, 40000)) {
        if (line == "ready") {
            return;
        }
        if (line.rfind("publishing ", 0) == 0) {
            // Skips the 11 characters of "publishing ", so "publishing s1" yields "s1".
            m_streamName = line.substr(11);
            return;
        }
        if (line.rfind("failed", 0) == 0) {
            // Throwing destroys m_child, whose destructor ends the process.
            throw std::runtime_error("the member process " + line);
        }
    }
    throw std::runtime_error("the member process did not get ready");
}

}  // namespace mediabench
