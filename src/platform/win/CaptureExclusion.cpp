#include "platform/CaptureExclusion.h"

#include <windows.h>

namespace platform {
namespace {
// Excludes the window from capture while it stays visible on the monitor (Windows 10 2004 and
// later); older headers do not name it.
constexpr DWORD kExcludeFromCapture = 0x00000011;
}  // namespace

bool excludeFromScreenCapture(std::uintptr_t nativeWindow) {
    // Older systems refuse the value; the caller then leaves the window out itself.
    return SetWindowDisplayAffinity(reinterpret_cast<HWND>(nativeWindow), kExcludeFromCapture) !=
           FALSE;
}

}  // namespace platform
