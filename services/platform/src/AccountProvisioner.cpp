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

AccountProvisioner AccountProvisioner::forProsody(std::string configFile, std::string domain) {
    return AccountProvisioner(Server::Prosody, std::move(configFile), std::move(domain));
}

AccountProvisioner AccountProvisioner::forEjabberd(std::string folder, std::string domain) {
    return AccountProvisioner(Server::Ejabberd, std::move(folder), std::move(domain));
}

AccountProvisioner::AccountProvisioner(Server server, std::string location, std::string domain)
    : m_server(server), m_location(std::move(location)), m_domain(std::move(domain)) {}

bool AccountProvisioner::provision(const std::string& user, const std::string& password) const {
    if (m_server == Server::Ejabberd) {
        // The script creates the account or sets its password, whichever is needed.
        return run({m_location + "/bin/ejabberd-register", m_location, user, m_domain},
                   password + "\n") == 0;
    }
    // Accounts usually exist already (every login after the first), so changing the password is
    // tried first; prosodyctl refuses "passwd" for an unknown account and "adduser" for a known
    // one. It asks for the password twice: the prompt and its confirmation.
    const std::string jid = user + "@" + m_domain;
    const std::string twice = password + "\n" + password + "\n";
    return run({"prosodyctl", "--config", m_location, "passwd", jid}, twice) == 0 ||
           run({"prosodyctl", "--config", m_location, "adduser", jid}, twice) == 0;
}

int AccountProvisioner::run(std::vector<std::string> args, const std::string& answer) {
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0) {
        return -1;
    }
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
    const int spawned = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(input[0]);
    if (spawned != 0) {
        close(input[1]);
        return -1;
    }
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
