#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "PixelRect.h"

namespace avengine::devices {

/// A top-level window that can be shared.
struct DesktopWindow {
    HWND handle = nullptr;
    /// UTF-8.
    std::string title;
    /// The owning program's executable name without folder and extension ("notepad").
    std::string application;
    PixelRect rect;
};

/// The visible, not minimised top-level windows with a title and a size, that are neither
/// tool windows nor owned by another window: topmost first.
std::vector<DesktopWindow> listDesktopWindows();

/// Where a window lies now, in desktop pixels; false when it is gone or minimised.
bool desktopWindowRect(HWND window, PixelRect& rect);

}  // namespace avengine::devices
