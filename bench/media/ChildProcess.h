#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace mediabench {

/// A program the benchmark runs and measures (its pid is the program's own, not a wrapper's,
/// so /proc/<pid> describes exactly the work being measured). Its standard input and output
/// are pipes to the benchmark, its standard error goes to /dev/null (the programs could name
/// a URL carrying a stream key there). It is killed when the benchmark dies, and the destructor
/// ends it: closes its input, then SIGTERM, then SIGKILL.
///
/// Threading: use one object from one thread. Ownership: owns the child and both pipes.
class ChildProcess {
public:
    /// Starts `args` (looked up in PATH) in `workDir` (empty: the current one) with `extraEnv`
    /// ("NAME=value") added to the environment. Throws std::runtime_error when it cannot start.
    ChildProcess(const std::vector<std::string>& args, const std::string& workDir = std::string(),
                 const std::vector<std::string>& extraEnv = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }

    /// The next line of its standard output, without the newline; false when none came within
    /// `timeoutMs` or the output ended.
    bool readLine(std::string& line, int timeoutMs);

    /// Closes its standard input (a program reading it sees the end) and waits up to
    /// `timeoutMs` for it to exit; true when it did.
    bool closeInputAndWait(int timeoutMs);

    /// Sends `signal` and waits up to `timeoutMs` for it to exit; true when it did.
    bool signalAndWait(int signal, int timeoutMs);

private:
    bool waitForExit(int timeoutMs);
    void closeInput();

    pid_t m_pid = -1;
    int m_pidFd = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_pending;
};

}  // namespace mediabench
