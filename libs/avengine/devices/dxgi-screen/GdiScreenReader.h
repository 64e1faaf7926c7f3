#pragma once

#include <windows.h>

#include "BgrCanvas.h"
#include "PixelRect.h"

namespace avengine::devices {

/// Reads pictures of the desktop and of windows through GDI into a DIB section of its own,
/// kept across pictures of the same size. Used by one thread at a time.
class GdiScreenReader {
public:
    GdiScreenReader() = default;
    ~GdiScreenReader();

    GdiScreenReader(const GdiScreenReader&) = delete;
    GdiScreenReader& operator=(const GdiScreenReader&) = delete;

    /// Copies `area` of the desktop (desktop pixels, wholly on it) from the screen's device
    /// context into canvas; false when GDI refused.
    bool readDesktop(const PixelRect& area, BgrCanvas& canvas);
    /// The window's own content at its current size, also where it is covered (PrintWindow);
    /// false when the window is gone, minimised or could not be drawn.
    bool readWindow(HWND window, BgrCanvas& canvas);

private:
    /// A top-down 32-bit DIB section of this size selected into the memory DC.
    bool reserve(int width, int height);
    void release();

    HDC m_memory = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previous = nullptr;
    void* m_bits = nullptr;
    int m_width = 0;
    int m_height = 0;
};

}  // namespace avengine::devices
