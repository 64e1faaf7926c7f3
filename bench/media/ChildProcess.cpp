/*
 * Runs a command as a child process whose standard input and output are pipes to this process and
 * whose standard error goes to /dev/null, with extra environment entries after the inherited ones.
 * readLine collects the child's output into whole lines under a deadline. waitForExit reaps the
 * child and sets m_pid to -1, after which waiting and signalling return true at once. The
 * destructor escalates from closing the input, to SIGTERM, to SIGKILL, allowing up to three
 * seconds each.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace mediabench {

namespace {

// The pointers point into `texts`, so that vector must stay alive and unchanged until exec; the
// trailing null ends the list as exec expects.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& args, const std::string& workDir,
                           const std::vector<std::string>& extraEnv) {
    // Everything the child needs is prepared before fork: between fork and exec only
    // async-signal-safe calls are allowed, and the benchmark has threads of its own.
    std::vector<std::string> argTexts = args;
    std::vector<char*> argv = pointersTo(argTexts);
    std::vector<std::string> envTexts;
    for (char** entry = environ; *entry; ++entry) {
        envTexts.emplace_back(*entry);
    }
    envTexts.insert(envTexts.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp = pointersTo(envTexts);
    // Read before fork, so the child can tell whether the parent died before the death signal was
    // armed.
    const pid_t parent = getpid();

    int toChild[2];
    int fromChild[2];
    // O_CLOEXEC closes every pipe end in the child at exec; only the dup2 copies on standard input
    // and output, which do not carry the flag, survive.
    if (pipe2(toChild, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe: " + std::string(strerror(errno)));
    }
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        throw std::runtime_error("pipe: " + std::string(strerror(errno)));
    }
    m_pid = fork();
    if (m_pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died between fork and prctl; the death signal would then never come,
        // so the child gives up.
        if (getppid() != parent) {
            _exit(127);
        }
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) {
            _exit(127);
        }
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    m_input = toChild[1];
    m_output = fromChild[0];
    if (m_pid < 0) {
        const std::string reason = strerror(errno);
        closeInput();
        close(m_output);
        throw std::runtime_error("fork: " + reason);
    }
    // The result is -1 where pidfd_open is unavailable, and waitForExit then only checks once
    // without waiting.
    m_pidFd = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
}

ChildProcess::~ChildProcess() {
    if (m_pid > 0 && !closeInputAndWait(3000) && !signalAndWait(SIGTERM, 3000)) {
        signalAndWait(SIGKILL, 3000);
    }
    closeInput();
    if (m_output >= 0) {
        close(m_output);
    }
    if (m_pidFd >= 0) {
        close(m_pidFd);
    }
}

bool ChildProcess::readLine(std::string& line, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        const size_t newline = m_pending.find('\n');
        if (newline != std::string::npos) {
            line = m_pending.substr(0, newline);
            // Bytes after the first newline stay buffered: from "ready\npub", this returns "ready"
            // and keeps "pub" for the next call.
            m_pending.erase(0, newline + 1);
            return true;
        }
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{m_output, POLLIN, 0};
        if (remaining.count() <= 0 ||
            poll(&readable, 1, static_cast<int>(remaining.count())) <= 0) {
            // Returns false on a timeout or poll error, and below on end of output or a read
            // error; any partial line stays in m_pending.
            return false;
        }
        char buffer[4096];
        const ssize_t got = read(m_output, buffer, sizeof(buffer));
        if (got <= 0) {
            return false;
        }
        m_pending.append(buffer, static_cast<size_t>(got));
    }
}

bool ChildProcess::closeInputAndWait(int timeoutMs) {
    closeInput();
    return waitForExit(timeoutMs);
}

bool ChildProcess::signalAndWait(int signal, int timeoutMs) {
    if (m_pid <= 0) {
        return true;
    }
    kill(m_pid, signal);
    return waitForExit(timeoutMs);
}

bool ChildProcess::waitForExit(int timeoutMs) {
    if (m_pid <= 0) {
        return true;
    }
    if (m_pidFd >= 0) {
        // The pid descriptor becomes readable when the child exits: no polling loop.
        pollfd exited{m_pidFd, POLLIN, 0};
        poll(&exited, 1, timeoutMs);
    }
    int status = 0;
    // WNOHANG reaps without blocking, so on timeout the child keeps running and false is returned.
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return true;
    }
    return false;
}

void ChildProcess::closeInput() {
    if (m_input >= 0) {
        close(m_input);
        m_input = -1;
    }
}

}  // namespace mediabench
