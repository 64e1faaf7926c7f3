/*
 * Gives program names as bare stems and finds the running executable's folder through
 * /proc/self/exe.
 */
#include "platform/ProgramPaths.h"

#include <unistd.h>

#include <climits>

namespace platform {

std::string programFileName(const std::string& stem) {
    return stem;
}

std::string executableDirectory() {
    char path[PATH_MAX];
    // readlink adds no terminator, so the returned length bounds the string; a failure yields an
    // empty result.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        return std::string();
    }
    const std::string executable(path, static_cast<std::size_t>(length));
    return executable.substr(0, executable.rfind('/'));
}

}  // namespace platform
