#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace avtest {

/// An Xvfb of its own: -displayfd makes the server choose a free display number and write it
/// to the pipe once it accepts connections, so there is nothing to poll for. The server ends
/// with the test process even when that dies without running destructors.
class XvfbServer {
public:
    /// `screen` as Xvfb's -screen 0 takes it; `arguments` are added to the command line.
    explicit XvfbServer(const std::string& screen = "1280x720x24",
                        const std::vector<std::string>& arguments = {});
    ~XvfbServer();
    /// Ends the server and waits for it.
    void stop();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    /// ":<number>", empty when the server did not start.
    std::string display;

private:
    pid_t m_pid = -1;
};

}  // namespace avtest
