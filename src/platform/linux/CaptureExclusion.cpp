#include "platform/CaptureExclusion.h"

namespace platform {

// X11 has no per-window capture exclusion: the audio/video library builds its desktop pictures
// without the windows it is told about instead.
bool excludeFromScreenCapture(std::uintptr_t) {
    return false;
}

}  // namespace platform
