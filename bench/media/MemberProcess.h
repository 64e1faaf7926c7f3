#pragma once

#include <memory>
#include <string>

#include "ChildProcess.h"
#include "LiveStack.h"

namespace mediabench {

/// The microphone every run uses: the null source of the private PulseAudio.
constexpr char kPulseSource[] = "test_source";

/// A bench_media_member process: the library in a room, the given video source and the
/// microphone open, publishing or not as the stack's avengine.ini says. The constructor
/// returns once the member is ready (and its stream accepted when publishing); it throws
/// std::runtime_error when it is not within the limit. The destructor makes it leave.
class MemberProcess {
public:
    /// `video`: "camera" (the test pattern) or "screen".
    MemberProcess(const LiveStack& stack, const Login& login, const std::string& video,
                  const std::string& role);

    pid_t pid() const { return m_child->pid(); }
    /// Empty when publishing is off.
    const std::string& streamName() const { return m_streamName; }

private:
    std::unique_ptr<ChildProcess> m_child;
    std::string m_streamName;
};

}  // namespace mediabench
