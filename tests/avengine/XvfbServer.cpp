/*
 * Launches Xvfb with -displayfd naming a pipe's write end and reads the display number it writes
 * there, up to a newline, into display as ":N"; display stays empty if the pipe, spawn or read
 * fails. stop, also run by the destructor, sends SIGTERM and waits for the child, only once.
 */
#include "XvfbServer.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace avtest {

XvfbServer::XvfbServer(const std::string& screen, const std::vector<std::string>& arguments) {
    int fds[2];
    if (pipe(fds) != 0) {
        return;
    }
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> words = {"Xvfb", "-displayfd", fd,          "-screen",
                                      "0",    screen,       "-nolisten", "tcp"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    if (posix_spawnp(&m_pid, "Xvfb", nullptr, nullptr, argv.data(), environ) != 0) {
        m_pid = -1;
    }
    // Closing the parent's copy lets read see end-of-file instead of blocking if Xvfb exits
    // without writing a number.
    close(fds[1]);
    std::string number;
    char c;
    while (m_pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(fds[0]);
    if (!number.empty()) {
        display = ":" + number;
    }
}

XvfbServer::~XvfbServer() {
    stop();
}

void XvfbServer::stop() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
}

}  // namespace avtest
