#pragma once

#include <QString>

#include "platform/ProgramPaths.h"

namespace platform {

/// programFileName() for Qt's strings. Callable from any thread.
QString executableFileName(const QString& stem);

}  // namespace platform
