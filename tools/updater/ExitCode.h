#pragma once

namespace updater {

/// The updater's exit codes; README.md lists them for the support staff.
enum ExitCode : int {
    kUpdated = 0,             ///< installed and the client started again
    kUsage = 1,               ///< the arguments are missing or malformed
    kClientStillRunning = 2,  ///< the client did not end within the wait; nothing changed
    kArchiveRejected = 3,  ///< the archive cannot be read or its SHA-256 differs; nothing changed
    kArchiveUnsafe = 4,    ///< the archive is damaged, holds an unsafe entry or lacks the client
    kInstallFailed = 5,    ///< the installation could not be replaced; the old one is kept
    kRestartFailed = 6,    ///< installed, but the client could not be started
};

}  // namespace updater
