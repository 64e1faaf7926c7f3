/*
 * Wraps programFileName, converting between QString and std::string.
 */
#include "platform/ProgramFiles.h"

namespace platform {

QString executableFileName(const QString& stem) {
    return QString::fromStdString(programFileName(stem.toStdString()));
}

}  // namespace platform
