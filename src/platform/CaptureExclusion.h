#pragma once

#include <cstdint>

namespace platform {

/// Asks the window system to keep a top-level window of this program (its native id: an X11
/// window id, a Windows handle) out of every screen capture, this program's own included, while
/// the teacher still sees it. Returns true when the window system does so by itself; false where
/// it has no such means (X11), and the caller must then leave the window out of its own capture.
/// GUI thread; calling it again for the same window is harmless.
bool excludeFromScreenCapture(std::uintptr_t nativeWindow);

}  // namespace platform
