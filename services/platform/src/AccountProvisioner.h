#pragma once

#include <string>

namespace platform {

/// Sets the passwords of IM accounts on the Prosody server that the stand-in works with, through
/// `prosodyctl` and that server's configuration file. The password reaches prosodyctl on its
/// standard input, never on a command line (visible to every process) nor in a log.
///
/// Threading: any thread; it keeps no state beyond its settings. Concurrent calls for the same
/// account must be ordered by the caller, since the last one to finish wins.
class AccountProvisioner {
public:
    /// `configFile`: the server's prosody.cfg.lua; `domain`: the accounts' XMPP domain.
    AccountProvisioner(std::string configFile, std::string domain);

    /// Gives the account `user`@domain the password `password`, creating the account when it
    /// does not exist yet. Blocks until prosodyctl has finished; false when it failed.
    bool provision(const std::string& user, const std::string& password) const;

private:
    /// Runs `prosodyctl --config FILE command user@domain`, feeding the password twice (the
    /// prompt and its confirmation). Returns the exit status, -1 when it could not run.
    int run(const char* command, const std::string& user, const std::string& password) const;

    std::string m_configFile;
    std::string m_domain;
};

}  // namespace platform
