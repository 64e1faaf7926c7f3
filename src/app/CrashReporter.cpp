/*
 * Installs the platform crash handler, which writes its report to a path derived from the
 * executable's own path.
 */
#include "app/CrashReporter.h"

#include "platform/CrashHandler.h"

void InstallCrashFilter() {
    platform::installCrashHandler(crashReportPath(platform::executablePath()));
}

std::string crashReportPath(const std::string& executablePath) {
    if (executablePath.empty()) {
        return std::string();
    }
    const size_t separator = executablePath.find_last_of("/\\");
    const size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    // A leading dot marks a hidden file, not an extension.
    const size_t dot = executablePath.find('.', nameStart + 1);
    if (dot == std::string::npos) {
        return executablePath + ".rpt";
    }
    return executablePath.substr(0, dot) + ".rpt";
}
