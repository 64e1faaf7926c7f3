/*
 * Checks the six or seven arguments in turn, filling the struct's fields and stopping at the first
 * bad one with a message. Fields assigned before a failure keep their values.
 */
#include "UpdaterOptions.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace updater {

namespace {

// Accepts digits only, so signs, spaces and "0x" fail where strtol would take them; errno catches
// overflow, as "99999999999999999999" sets ERANGE.
bool parseNumber(const std::string& text, long low, long high, long& value) {
    if (text.empty() || !std::all_of(text.begin(), text.end(),
                                     [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return false;
    }
    errno = 0;
    value = std::strtol(text.c_str(), nullptr, 10);
    return errno == 0 && value >= low && value <= high;
}

// Allows letters, digits, '.', '-' and '_' without a leading dot, so "..", "a/b" and ".hidden"
// fail.
bool plainFileName(const std::string& name) {
    return !name.empty() && name.size() <= 255 && name[0] != '.' &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) {
               return std::isalnum(c) != 0 || c == '.' || c == '-' || c == '_';
           });
}

}  // namespace

bool UpdaterOptions::parse(int argc, const char* const* argv, std::string& error) {
    if (argc != 6 && argc != 7) {
        error = "usage: vantrel-update ARCHIVE CLIENT INSTALL_DIR PID SHA256 [WAIT_SECONDS]";
        return false;
    }
    archive = argv[1];
    client = argv[2];
    installDir = argv[3];
    sha256 = argv[5];
    if (archive.empty()) {
        error = "the archive is missing";
        return false;
    }
    if (!plainFileName(client)) {
        error = "the client must be a plain file name";
        return false;
    }
    // Trailing slashes are trimmed first: "/opt/app//" becomes "/opt/app", while "/" stays and
    // then fails the length test.
    while (installDir.size() > 1 && installDir.back() == '/') {
        installDir.pop_back();
    }
    if (installDir.size() < 2 || installDir[0] != '/') {
        error = "the installation folder must be an absolute path below the root";
        return false;
    }
    // The lower bound 2 excludes process ids 0 and 1.
    if (!parseNumber(argv[4], 2, 0x7fffffffL, pid)) {
        error = "the process id is malformed";
        return false;
    }
    if (sha256.size() != 64 || !std::all_of(sha256.begin(), sha256.end(), [](unsigned char c) {
            return std::isxdigit(c) != 0;
        })) {
        error = "the SHA-256 must be 64 hexadecimal digits";
        return false;
    }
    // Starts from the default so an absent seventh argument keeps 60.
    long wait = waitSeconds;
    if (argc == 7 && !parseNumber(argv[6], 0, 3600, wait)) {
        error = "the wait is malformed";
        return false;
    }
    waitSeconds = static_cast<int>(wait);
    return true;
}

}  // namespace updater
