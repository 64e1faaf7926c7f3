#pragma once

#include <QString>
#include <string>

namespace platform {

/// The file name of the program `stem` as installed on this system ("vantrel_pc" on Linux,
/// "vantrel_pc.exe" on Windows). Callable from any thread.
QString executableFileName(const QString& stem);

/// The folder of the running executable, without a trailing separator. Works before a Qt
/// application exists (start-up loads libraries that early). Callable from any thread.
std::string executableDirectory();

}  // namespace platform
