#pragma once

#include <string>

namespace updater {

/// The client program the updater replaces: waiting for the running copy to end, and starting
/// the new one.
namespace client_process {

enum class WaitResult { Exited, StillRunning, CannotWait };

/// Blocks until the process `pid` has ended or `seconds` have passed, without polling.
WaitResult waitForExit(long pid, int seconds);

/// Starts the program at the absolute path `program`, without arguments, detached from the
/// updater (own session, not the updater's child), with `workingDir` as working directory.
/// True once the program is running; false with `error` set when it could not be started.
bool startDetached(const std::string& program, const std::string& workingDir, std::string& error);

}  // namespace client_process
}  // namespace updater
