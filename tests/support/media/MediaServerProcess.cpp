#include "MediaServerProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

struct ScriptResult {
    int status = -1;
    std::string output;
};

// Runs a script without a shell, so that no argument is ever parsed as shell text.
ScriptResult runScript(const std::string& name, const std::vector<std::string>& args) {
    int fromChild[2];
    if (pipe(fromChild) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const std::string path = std::string(MEDIA_SCRIPTS_DIR) + "/" + name;
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        dup2(fromChild[1], STDOUT_FILENO);
        close(fromChild[0]);
        close(fromChild[1]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(fromChild[1]);
    ScriptResult result;
    char buffer[256];
    ssize_t got = 0;
    while ((got = read(fromChild[0], buffer, sizeof(buffer))) > 0) {
        result.output.append(buffer, static_cast<size_t>(got));
    }
    close(fromChild[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A port nobody listens on right now.
int freePort() {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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

}  // namespace

MediaServerProcess::MediaServerProcess() {
    std::string pattern = (std::filesystem::temp_directory_path() / "media-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    m_folder = pattern;
    m_rtmpPort = freePort();
    do {
        m_httpPort = freePort();
    } while (m_httpPort == m_rtmpPort);
}

MediaServerProcess::~MediaServerProcess() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::vector<std::string> MediaServerProcess::platformArgs() const {
    return {"--media-rtmp-port", std::to_string(m_rtmpPort),
            "--media-http-port", std::to_string(m_httpPort),
            "--media-dir",       m_folder};
}

void MediaServerProcess::start(int platformPort) {
    m_platformPort = platformPort;
    const ScriptResult started =
        runScript("media-start", {m_folder, std::to_string(m_rtmpPort), std::to_string(m_httpPort),
                                  std::to_string(platformPort)});
    m_pid = started.status == 0 ? static_cast<pid_t>(std::atol(started.output.c_str())) : 0;
    if (m_pid <= 0) {
        m_pid = 0;
        throw std::runtime_error("the media server did not start; see " + m_folder + "/nginx.out");
    }
}

void MediaServerProcess::kill() {
    if (m_pid > 0) {
        // media-start made the master the leader of its own group; workers go with it.
        ::kill(-m_pid, SIGKILL);
        stop();
    }
}

void MediaServerProcess::restart() {
    stop();
    start(m_platformPort);
}

void MediaServerProcess::stop() {
    if (m_pid > 0) {
        runScript("media-stop", {std::to_string(m_pid), std::to_string(m_rtmpPort)});
        m_pid = 0;
    }
}

std::string MediaServerProcess::rtmpUrl() const {
    return "rtmp://127.0.0.1:" + std::to_string(m_rtmpPort) + "/live";
}

std::string MediaServerProcess::httpUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_httpPort);
}
