/*
 * Runs a repository script as a child process connected by two pipes, writes it the whole input,
 * reads its standard output until the pipe closes and then reaps it for its exit status. It also
 * finds an unused loopback port by letting the kernel pick one. Both throw std::runtime_error when
 * the system refuses a pipe, fork or socket.
 */
#include "RepositoryScript.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace vantrel::testsupport {

ScriptResult runRepositoryScript(const std::string& name, const std::vector<std::string>& args,
                                 const std::string& input) {
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0) {
        throw std::runtime_error("pipe failed");
    }
    if (pipe(fromChild) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        throw std::runtime_error("pipe failed");
    }
    const std::string path = std::string(REPOSITORY_SCRIPTS_DIR) + "/" + name;
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    // In the child the pipe ends become standard input and output and all four original
    // descriptors are closed, so the parent's read loop sees end of file once the script exits.
    if (child == 0) {
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        close(toChild[0]);
        close(toChild[1]);
        close(fromChild[0]);
        close(fromChild[1]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        // execv returns only on failure, and status 127 then reaches the caller as the result's
        // status, not as an exception.
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    if (!input.empty()) {
        (void)!write(toChild[1], input.data(), input.size());
    }
    // Closing the write end gives the script end of file on its standard input.
    close(toChild[1]);
    ScriptResult result;
    char buffer[256];
    ssize_t got = 0;
    while ((got = read(fromChild[0], buffer, sizeof(buffer))) > 0) {
        result.output.append(buffer, static_cast<size_t>(got));
    }
    close(fromChild[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A script ended by a signal reports -1 here.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

int freeLoopbackPort() {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets bind choose any free port; getsockname reads back which one it chose, and the
    // socket is closed so the caller can bind that port.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (sock < 0 || bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (sock >= 0) {
            close(sock);
        }
        throw std::runtime_error("no free port");
    }
    close(sock);
    return ntohs(address.sin_port);
}

}  // namespace vantrel::testsupport
