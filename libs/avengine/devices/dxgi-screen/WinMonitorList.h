#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "PixelRect.h"

namespace avengine::devices {

/// A monitor of the Windows desktop, in desktop pixels.
struct DesktopMonitor {
    /// The display device's name without the "\\.\" prefix ("DISPLAY1").
    std::string name;
    PixelRect rect;
    bool primary = false;
    HMONITOR handle = nullptr;
};

/// The desktop's monitors: the primary one first, then left to right (top to bottom where
/// they share a left edge).
std::vector<DesktopMonitor> listDesktopMonitors();

/// The whole desktop: the rectangle that holds every monitor.
PixelRect virtualDesktopRect();

}  // namespace avengine::devices
