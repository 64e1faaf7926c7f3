/*
 * Windows forms of two program-file helpers: executable names gain ".exe", and the directory is
 * the module path up to its last backslash.
 */
#include "platform/ProgramFiles.h"

#include <windows.h>

namespace platform {

QString executableFileName(const QString& stem) { return stem + QStringLiteral(".exe"); }

std::string executableDirectory() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut short, so an empty string replaces a truncated
    // directory.
    if (length == 0 || length >= MAX_PATH) {
        return std::string();
    }
    const QString executable = QString::fromWCharArray(path, static_cast<int>(length));
    return executable.left(executable.lastIndexOf(QLatin1Char('\\'))).toStdString();
}

}  // namespace platform
