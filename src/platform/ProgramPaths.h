#pragma once

#include <string>

namespace platform {

/// The file name of the program `stem` as installed on this system ("vantrel_pc" on Linux,
/// "vantrel_pc.exe" on Windows). Callable from any thread.
std::string programFileName(const std::string& stem);

/// The folder of the running executable (UTF-8), without a trailing separator; empty when
/// unknown. Works before a Qt application exists (start-up loads libraries that early).
/// Callable from any thread.
std::string executableDirectory();

}  // namespace platform
