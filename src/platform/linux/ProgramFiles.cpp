/*
 * Returns the stem unchanged as the executable's file name.
 */
#include "platform/ProgramFiles.h"

namespace platform {

QString executableFileName(const QString& stem) {
    return stem;
}

}  // namespace platform
