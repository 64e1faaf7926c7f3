/*
 * Runs a private Prosody server for a test through repository scripts. The constructor makes a
 * temporary folder, then tries up to three free loopback ports and takes the process id printed by
 * the start script. startArguments passes the same folder, port and optional "--tls" each time, so
 * restart reuses the port and data. The destructor stops the server and deletes the folder.
 */
#include "ProsodyProcess.h"

#include "RepositoryScript.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

using vantrel::testsupport::freeLoopbackPort;
using vantrel::testsupport::runRepositoryScript;
using vantrel::testsupport::ScriptResult;

ProsodyProcess::ProsodyProcess(Stream stream) : m_stream(stream) {
    std::string pattern = (std::filesystem::temp_directory_path() / "prosody-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so the buffer then holds the created folder's path.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    m_folder = pattern;
    for (int attempt = 0; attempt < 3 && m_pid == 0; ++attempt) {
        m_port = freeLoopbackPort();
        ScriptResult started = runRepositoryScript("prosody-start", startArguments(), {});
        if (started.status == 0) {
            // Output that is not a number gives 0 through atol, which leaves m_pid at 0 so the
            // loop tries again on a new port.
            m_pid = static_cast<pid_t>(std::atol(started.output.c_str()));
        }
    }
    if (m_pid <= 0) {
        std::filesystem::remove_all(m_folder);
        throw std::runtime_error("prosody did not start");
    }
}

ProsodyProcess::~ProsodyProcess() {
    runRepositoryScript("prosody-stop", {std::to_string(m_pid), std::to_string(m_port)}, {});
    std::error_code ignored;
    // The error_code overload keeps a failed deletion from throwing out of the destructor.
    std::filesystem::remove_all(m_folder, ignored);
}

void ProsodyProcess::registerAccount(const std::string& user, const std::string& password) {
    if (runRepositoryScript("prosody-register", {m_folder, user}, password + "\n").status != 0) {
        throw std::runtime_error("cannot register account " + user);
    }
}

void ProsodyProcess::pause() {
    kill(m_pid, SIGSTOP);
}

void ProsodyProcess::resume() {
    kill(m_pid, SIGCONT);
}

void ProsodyProcess::restart() {
    runRepositoryScript("prosody-stop", {std::to_string(m_pid), std::to_string(m_port)}, {});
    // There is no retry on another port here; a failed start throws with m_pid still naming the
    // stopped process.
    ScriptResult started = runRepositoryScript("prosody-start", startArguments(), {});
    if (started.status != 0) {
        throw std::runtime_error("prosody did not start again");
    }
    m_pid = static_cast<pid_t>(std::atol(started.output.c_str()));
}

std::vector<std::string> ProsodyProcess::startArguments() const {
    std::vector<std::string> args = {m_folder, std::to_string(m_port)};
    if (m_stream == Stream::TlsRequired) {
        args.push_back("--tls");
    }
    return args;
}
