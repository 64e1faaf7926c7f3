/*
 * Windows versions of the program-path helpers: file names gain ".exe", and the running
 * executable's directory is returned as UTF-8 with no trailing separator.
 */
#include "platform/ProgramPaths.h"

#include <windows.h>

#include <vector>

namespace platform {

std::string programFileName(const std::string& stem) {
    return stem + ".exe";
}

std::string executableDirectory() {
    // Paths may be longer than MAX_PATH where long paths are enabled; the buffer grows until
    // the whole path fits.
    std::vector<wchar_t> path(MAX_PATH);
    DWORD length = 0;
    for (;;) {
        length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return std::string();
        }
        // GetModuleFileNameW returns the buffer size when it truncates, so only a shorter length
        // proves the path fitted. For example, 260 characters in a 260 buffer doubles it to 520
        // and retries.
        if (length < path.size()) {
            break;
        }
        path.resize(path.size() * 2);
    }
    std::wstring executable(path.data(), length);
    // Both separators are accepted. A path with none, or with only a separator at index 0, yields
    // an empty string.
    const std::size_t separator = executable.find_last_of(L"\\/");
    executable.resize(separator == std::wstring::npos ? 0 : separator);
    if (executable.empty()) {
        return std::string();
    }
    // Measured, then filled; the explicit length keeps the terminator out of the UTF-8 result.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, executable.data(), static_cast<int>(executable.size()),
                            nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, executable.data(), static_cast<int>(executable.size()),
                        utf8.data(), size, nullptr, nullptr);
    return utf8;
}

}  // namespace platform
