/*
 * Helpers for the room tests that run other programs and servers. ChildProcess starts a program
 * under the timeout command with pipes on its standard input and output. A reader thread splits
 * the output into lines and adds each to the output recorder, while the test writes lines or raw
 * bytes to the input and closes it to signal the end. WorkFolder makes a temporary folder,
 * switches into it and writes the library's configuration there. RtmpServer runs nginx with its
 * RTMP module on a free loopback port.
 */
#include "RoomTestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace avtest {
namespace {

// True when something accepts a TCP connection on the loopback port; used to tell when nginx
// listens.
bool acceptsConnections(int port) {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(sock);
    return ok;
}

std::string makeTemporaryFolder(const char* prefix) {
    // mkdtemp replaces the six X characters and creates the folder, e.g. avengine-room-XXXXXX
    // under the temporary directory.
    std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    return pattern;
}

}  // namespace

// Binding port 0 lets the kernel choose a free port, read back with getsockname. The socket is
// then closed, so the port is free only at that moment.
int freeLoopbackPort() {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(sock);
        throw std::runtime_error("no free port");
    }
    close(sock);
    return ntohs(address.sin_port);
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, int limitSeconds) {
    // A program that exits while fed must end the write, not the test.
    signal(SIGPIPE, SIG_IGN);
    int toChild[2];
    int fromChild[2];
    // O_CLOEXEC keeps these pipe ends out of programs started later, so closing the input really
    // ends it. dup2 gives the child its stdin and stdout without that flag, so they survive the
    // exec.
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // timeout ends the program after limitSeconds, so a stuck child cannot hang the test.
    std::vector<std::string> full{"timeout", std::to_string(limitSeconds)};
    full.insert(full.end(), argv.begin(), argv.end());
    m_pid = fork();
    if (m_pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (m_pid == 0) {
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        std::vector<char*> args;
        for (std::string& arg : full) {
            args.push_back(arg.data());
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only if execvp failed.
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    m_input = toChild[1];
    m_outputFd = fromChild[0];
    // Reads until every writer of the pipe is gone; only newline-terminated lines reach output.
    m_reader = std::thread([this] {
        std::string pending;
        char buffer[512];
        ssize_t got = 0;
        while ((got = read(m_outputFd, buffer, sizeof buffer)) > 0) {
            pending.append(buffer, static_cast<size_t>(got));
            size_t end = 0;
            while ((end = pending.find('\n')) != std::string::npos) {
                output.add(pending.substr(0, end));
                pending.erase(0, end + 1);
            }
        }
    });
}

ChildProcess::~ChildProcess() {
    // The input is closed first. An unreaped child is then sent SIGTERM and waited for, and the
    // reader is joined once the pipe reaches end of file.
    closeInput();
    if (!m_reaped) {
        terminate();
        wait();
    }
    if (m_reader.joinable()) {
        m_reader.join();
    }
    close(m_outputFd);
}

void ChildProcess::writeLine(const std::string& line) {
    const std::string text = line + "\n";
    (void)!write(m_input, text.data(), text.size());
}

bool ChildProcess::writeBytes(const uint8_t* data, size_t size) {
    // Loops over partial writes. Returns false once the input is closed or a write fails, for
    // example after the child exited, which the ignored SIGPIPE turns into an error.
    while (size > 0) {
        const ssize_t written = m_input >= 0 ? write(m_input, data, size) : -1;
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

void ChildProcess::closeInput() {
    if (m_input >= 0) {
        close(m_input);
        m_input = -1;
    }
}

// Reaps once and caches the status; a child ended by a signal reports -1.
int ChildProcess::wait() {
    if (!m_reaped) {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_reaped = true;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return m_status;
}

void ChildProcess::terminate() {
    if (!m_reaped) {
        // timeout passes the signal on to the program it runs.
        kill(m_pid, SIGTERM);
    }
}

// Records the current folder before entering the new one, so the destructor can go back.
WorkFolder::WorkFolder() : m_path(makeTemporaryFolder("avengine-room")) {
    char current[PATH_MAX];
    if (getcwd(current, sizeof current)) {
        m_previous = current;
    }
    if (chdir(m_path.c_str()) != 0) {
        throw std::runtime_error("cannot enter " + m_path);
    }
}

WorkFolder::~WorkFolder() {
    if (!m_previous.empty()) {
        (void)!chdir(m_previous.c_str());
    }
    std::error_code ignored;
    // Errors are ignored, so teardown never throws.
    std::filesystem::remove_all(m_path, ignored);
}

void WorkFolder::writeLibraryConfig(int xmppPort, const std::string& rtmpUrl,
                                    const std::string& serviceUrl) const {
    // Publishing is on only when serviceUrl is given; for example, port 5222 with no service URL
    // writes publish = off and no service_url line.
    std::ofstream file(m_path + "/avengine.ini");
    file << "[room]\ntransport = xmpp\n"
         << "[xmpp]\nhost = 127.0.0.1\nport = " << xmppPort
         << "\ndomain = localhost\nmuc_domain = conference.localhost\nresource = avengine\n"
         << "[media]\npublish = " << (serviceUrl.empty() ? "off" : "on")
         << "\nrtmp_url = " << rtmpUrl << "\n";
    if (!serviceUrl.empty()) {
        file << "service_url = " << serviceUrl << "\n";
    }
}

RtmpServer::RtmpServer() : m_folder(makeTemporaryFolder("avengine-rtmp")) {
    // nginx opens its default log under the prefix before it reads the configuration.
    std::filesystem::create_directories(m_folder + "/logs");
    // Up to three attempts, each with a newly chosen port, since the port freeLoopbackPort
    // returned may be taken before nginx binds it.
    for (int attempt = 0; attempt < 3 && !m_process; ++attempt) {
        m_port = freeLoopbackPort();
        std::ofstream(m_folder + "/nginx.conf")
            << "load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;\n"
            << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
            << "pid " << m_folder << "/nginx.pid;\n"
            << "error_log " << m_folder << "/error.log warn;\n"
            << "events { worker_connections 64; }\n"
            << "rtmp { server { listen 127.0.0.1:" << m_port
            << "; application live { live on; } } }\n";
        // If nginx never listens, this attempt's process is destroyed at the end of the iteration,
        // which terminates it.
        auto process = std::make_unique<ChildProcess>(
            std::vector<std::string>{"nginx", "-p", m_folder, "-c", m_folder + "/nginx.conf"}, 170);
        // nginx listens within a fraction of a second; give up after ten.
        for (int wait = 0; wait < 200; ++wait) {
            if (acceptsConnections(m_port)) {
                m_process = std::move(process);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (!m_process) {
        throw std::runtime_error("nginx did not start");
    }
}

RtmpServer::~RtmpServer() {
    // Stops nginx before its folder is removed.
    m_process.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::string RtmpServer::liveUrl() const {
    return "rtmp://127.0.0.1:" + std::to_string(m_port) + "/live";
}

}  // namespace avtest
