#include "ClientProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace updater {
namespace client_process {

WaitResult waitForExit(long pid, int seconds) {
    // A process descriptor becomes readable when the process ends: a bounded wait with no polling
    // loop, and no confusion with a later process that reuses the id.
    const int descriptor = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (descriptor < 0) {
        return errno == ESRCH ? WaitResult::Exited : WaitResult::CannotWait;
    }
    pollfd watch{descriptor, POLLIN, 0};
    int ready = 0;
    do {
        ready = poll(&watch, 1, seconds * 1000);
    } while (ready < 0 && errno == EINTR);
    close(descriptor);
    if (ready < 0) {
        return WaitResult::CannotWait;
    }
    return ready > 0 ? WaitResult::Exited : WaitResult::StillRunning;
}

bool startDetached(const std::string& program, const std::string& workingDir, std::string& error) {
    // The grandchild reports a failed exec through this pipe; a successful exec closes it empty.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        error = std::string("cannot create a pipe: ") + strerror(errno);
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        error = std::string("cannot fork: ") + strerror(errno);
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0) {
        // The intermediate child ends at once, so the client is nobody's child but init's.
        close(report[0]);
        setsid();
        const pid_t grandchild = fork();
        if (grandchild < 0) {
            const int failure = errno;
            if (write(report[1], &failure, sizeof(failure)) < 0) {
                _exit(126);
            }
            _exit(1);
        }
        if (grandchild == 0) {
            int failure = 0;
            if (chdir(workingDir.c_str()) != 0) {
                failure = errno;
            } else {
                char* const arguments[] = {const_cast<char*>(program.c_str()), nullptr};
                execv(program.c_str(), arguments);
                failure = errno;
            }
            if (write(report[1], &failure, sizeof(failure)) < 0) {
                _exit(126);
            }
            _exit(127);
        }
        _exit(0);
    }
    close(report[1]);
    int status = 0;
    waitpid(child, &status, 0);
    int failure = 0;
    ssize_t got = 0;
    do {
        got = read(report[0], &failure, sizeof(failure));
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got != 0) {
        error = "cannot start " + program + ": " + strerror(got > 0 ? failure : EIO);
        return false;
    }
    return true;
}

}  // namespace client_process
}  // namespace updater
