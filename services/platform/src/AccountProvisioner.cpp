#include "AccountProvisioner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace platform {

AccountProvisioner::AccountProvisioner(std::string configFile, std::string domain)
    : m_configFile(std::move(configFile)), m_domain(std::move(domain)) {}

bool AccountProvisioner::provision(const std::string& user, const std::string& password) const {
    // Accounts usually exist already (every login after the first), so changing the password is
    // tried first; prosodyctl refuses "passwd" for an unknown account and "adduser" for a known
    // one.
    return run("passwd", user, password) == 0 || run("adduser", user, password) == 0;
}

int AccountProvisioner::run(const char* command, const std::string& user,
                            const std::string& password) const {
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0) {
        return -1;
    }
    const std::string jid = user + "@" + m_domain;
    std::vector<std::string> args = {"prosodyctl", "--config", m_configFile, command, jid};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    // Its prompts and complaints ("user does not exist") mean nothing to our log.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The service blocks its stop signals and ignores SIGPIPE; the tool gets the defaults back.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t child = -1;
    const int spawned =
        posix_spawnp(&child, "prosodyctl", &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(input[0]);
    if (spawned != 0) {
        close(input[1]);
        return -1;
    }
    const std::string answer = password + "\n" + password + "\n";
    size_t written = 0;
    while (written < answer.size()) {
        const ssize_t count = write(input[1], answer.data() + written, answer.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;  // the tool stopped reading; its exit status tells what happened
        }
        written += static_cast<size_t>(count);
    }
    close(input[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace platform
