#pragma once

#include <string>
#include <vector>

namespace vantrel::testsupport {

/// How a script ended and what it printed on standard output.
struct ScriptResult {
    int status = -1;  ///< exit status; -1 when it did not exit normally
    std::string output;
};

/// Runs `scripts/<name>` of the repository with `args`, without a shell (no argument is ever
/// parsed as shell text), `input` on its standard input (a secret such as a password goes there,
/// never on the command line), and waits for it. Throws std::runtime_error when it cannot start.
ScriptResult runRepositoryScript(const std::string& name, const std::vector<std::string>& args,
                                 const std::string& input = std::string());

/// A TCP port on 127.0.0.1 that nobody listens on right now; another process may still take it
/// before the caller does, which callers handle by trying again. Throws std::runtime_error when
/// the system gives none.
int freeLoopbackPort();

}  // namespace vantrel::testsupport
