#pragma once

#include <string>
#include <vector>

namespace platform {

/// Sets the passwords of IM accounts on the XMPP server that the stand-in works with: Prosody
/// through `prosodyctl` and that server's configuration file, or an ejabberd started by
/// scripts/ejabberd-start through the registration script that it leaves in its folder. The
/// password reaches the tool on its standard input, never on a command line (visible to every
/// process) nor in a log.
///
/// Threading: any thread; it keeps no state beyond its settings. Concurrent calls for the same
/// account must be ordered by the caller, since the last one to finish wins.
class AccountProvisioner {
public:
    /// `configFile`: the server's prosody.cfg.lua; `domain`: the accounts' XMPP domain.
    static AccountProvisioner forProsody(std::string configFile, std::string domain);
    /// `folder`: the folder given to scripts/ejabberd-start.
    static AccountProvisioner forEjabberd(std::string folder, std::string domain);

    /// Gives the account `user`@domain the password `password`, creating the account when it
    /// does not exist yet. Blocks until the tool has finished; false when it failed.
    bool provision(const std::string& user, const std::string& password) const;

    /// Where the accounts live, for messages to the operator.
    const std::string& location() const { return m_location; }

private:
    enum class Server { Prosody, Ejabberd };

    AccountProvisioner(Server server, std::string location, std::string domain);

    /// Runs `args` (the program first, looked up in PATH) with `answer` on its standard input.
    /// Returns the exit status, -1 when it could not run.
    static int run(std::vector<std::string> args, const std::string& answer);

    Server m_server;
    std::string m_location;
    std::string m_domain;
};

}  // namespace platform
