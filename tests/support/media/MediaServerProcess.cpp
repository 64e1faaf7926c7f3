/*
 * Gives a test a media server process of its own, driven through repository scripts. The
 * constructor makes a temporary folder and picks two distinct free loopback ports. start() runs
 * media-start and keeps the process id it prints, and stop() runs media-stop with that id. m_pid
 * is the state every method shares: non-zero means running, and kill(), restart() and the
 * destructor all end in stop(), which clears it, so a second stop does nothing.
 */
#include "MediaServerProcess.h"

#include "RepositoryScript.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

using vantrel::testsupport::freeLoopbackPort;
using vantrel::testsupport::runRepositoryScript;
using vantrel::testsupport::ScriptResult;

MediaServerProcess::MediaServerProcess() {
    std::string pattern = (std::filesystem::temp_directory_path() / "media-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable string, and it then
    // holds the folder's name.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    m_folder = pattern;
    m_rtmpPort = freeLoopbackPort();
    // Each call picks a port on its own, so this draws again until the HTTP port differs from the
    // RTMP port.
    do {
        m_httpPort = freeLoopbackPort();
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
    const ScriptResult started = runRepositoryScript(
        "media-start", {m_folder, std::to_string(m_rtmpPort), std::to_string(m_httpPort),
                        std::to_string(platformPort)});
    // The script prints the master's process id on success; atol gives 0 for text that is not a
    // number, so a failing status and unreadable output both reach the error below.
    m_pid = started.status == 0 ? static_cast<pid_t>(std::atol(started.output.c_str())) : 0;
    if (m_pid <= 0) {
        // Cleared so that a negative value does not count as running and stop() never signals it.
        m_pid = 0;
        throw std::runtime_error("the media server did not start; see " + m_folder + "/nginx.out");
    }
}

void MediaServerProcess::kill() {
    if (m_pid > 0) {
        // media-start made the master the leader of its own group; workers go with it.
        ::kill(-m_pid, SIGKILL);
        // stop() still runs media-stop after the SIGKILL and clears the id, so restart() can start
        // the server again.
        stop();
    }
}

void MediaServerProcess::restart() {
    stop();
    // Uses the platform port given to the last start().
    start(m_platformPort);
}

void MediaServerProcess::stop() {
    if (m_pid > 0) {
        runRepositoryScript("media-stop", {std::to_string(m_pid), std::to_string(m_rtmpPort)});
        m_pid = 0;
    }
}

std::string MediaServerProcess::rtmpUrl() const {
    return "rtmp://127.0.0.1:" + std::to_string(m_rtmpPort) + "/live";
}

std::string MediaServerProcess::httpUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_httpPort);
}
