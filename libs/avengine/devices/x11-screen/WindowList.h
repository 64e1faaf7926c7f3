#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "PixelRect.h"
#include "XConnection.h"

namespace avengine::devices {

/// A top-level window that can be shared: the program's own (client) window, and the child of
/// the root that holds it (the window manager's frame, or the window itself when unframed).
struct SharableWindow {
    Window client = 0;
    Window topLevel = 0;
    /// UTF-8, from _NET_WM_NAME or else WM_NAME.
    std::string title;
    /// The class part of WM_CLASS.
    std::string application;
    /// The client window's inside, in desktop pixels.
    PixelRect rect;
};

/// The visible top-level windows that have a title, topmost first. With a window manager
/// (one owns the WM_S<screen> selection) these are the windows it manages, which carry
/// WM_STATE; without one (a bare X server) the root's viewable children themselves. Input-only,
/// unmapped and zero-size windows are left out. A few round trips per window.
std::vector<SharableWindow> listWindows(XConnection& connection);

/// The root's child that holds `window` (itself when it is one), or 0 when it is gone or is
/// the root.
Window topLevelOf(XConnection& connection, Window window);

/// The inside of `window` in desktop pixels, with its size; false when it is gone.
bool windowRect(XConnection& connection, Window window, PixelRect& rect);

}  // namespace avengine::devices
