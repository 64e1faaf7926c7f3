/*
 * Runs a private ejabberd through the repository's start, register and stop scripts in a fresh
 * temporary folder. It keeps the port and the process id that the start script prints, so pause
 * and resume can signal the process directly.
 */
#include "EjabberdProcess.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "RepositoryScript.h"

using vantrel::testsupport::freeLoopbackPort;
using vantrel::testsupport::runRepositoryScript;
using vantrel::testsupport::ScriptResult;

EjabberdProcess::EjabberdProcess() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ejabberd-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    m_folder = pattern;
    // A port found free can be taken before ejabberd binds it, so starting is tried up to three
    // times, each on a newly chosen port. The loop ends at the first start that prints a nonzero
    // pid.
    for (int attempt = 0; attempt < 3 && m_pid == 0; ++attempt) {
        m_port = freeLoopbackPort();
        ScriptResult started =
            runRepositoryScript("ejabberd-start", {m_folder, std::to_string(m_port)}, {});
        if (started.status == 0) {
            m_pid = static_cast<pid_t>(std::atol(started.output.c_str()));
        }
    }
    if (m_pid <= 0) {
        std::filesystem::remove_all(m_folder);
        throw std::runtime_error("ejabberd did not start");
    }
}

EjabberdProcess::~EjabberdProcess() {
    runRepositoryScript("ejabberd-stop", {m_folder}, {});
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

void EjabberdProcess::registerAccount(const std::string& user, const std::string& password) {
    // The password goes to the script on standard input, ended by a newline.
    if (runRepositoryScript("ejabberd-register", {m_folder, user}, password + "\n").status != 0) {
        throw std::runtime_error("cannot register account " + user);
    }
}

void EjabberdProcess::pause() {
    kill(m_pid, SIGSTOP);
}

void EjabberdProcess::resume() {
    kill(m_pid, SIGCONT);
}

void EjabberdProcess::restart() {
    // The same folder and port are reused, so the data survive, and the new pid replaces the old
    // one for pause and resume.
    runRepositoryScript("ejabberd-stop", {m_folder}, {});
    ScriptResult started =
        runRepositoryScript("ejabberd-start", {m_folder, std::to_string(m_port)}, {});
    if (started.status != 0) {
        throw std::runtime_error("ejabberd did not start again");
    }
    m_pid = static_cast<pid_t>(std::atol(started.output.c_str()));
}
