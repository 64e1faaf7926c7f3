#pragma once

#include <string>

namespace updater {

/// The updater's command line:
///   vantrel-update ARCHIVE CLIENT INSTALL_DIR PID SHA256 [WAIT_SECONDS]
struct UpdaterOptions {
    std::string archive;     ///< the archive's path, relative to the working directory or absolute
    std::string client;      ///< the client's file name inside the installation
    std::string installDir;  ///< the installation folder, absolute
    long pid = 0;            ///< the client process that must end first
    std::string sha256;      ///< the archive's expected SHA-256, 64 hexadecimal digits
    int waitSeconds = 60;    ///< how long to wait for the client to end

    /// Reads the arguments; false with `error` set when one is missing or malformed. The client
    /// name must be a plain file name and the installation folder an absolute path.
    bool parse(int argc, const char* const* argv, std::string& error);
};

}  // namespace updater
