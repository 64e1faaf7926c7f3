#pragma once

#include <QString>

namespace platform {

/// The file name of the program `stem` as installed on this system ("vantrel_pc" on Linux,
/// "vantrel_pc.exe" on Windows). Callable from any thread.
QString executableFileName(const QString& stem);

}  // namespace platform
