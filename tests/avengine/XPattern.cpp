/*
 * Opens an X connection, fills a 2x2 grid of coloured 64x64 squares on the root window, and keeps
 * the connection until destruction; m_display is set only after drawing, so drawn() reports
 * success.
 */
#include "XPattern.h"

#include <X11/Xlib.h>

namespace avtest {

XPattern::XPattern(const std::string& display) {
    Display* x = XOpenDisplay(display.c_str());
    if (!x) {
        return;
    }
    const Window root = DefaultRootWindow(x);
    GC gc = XCreateGC(x, root, 0, nullptr);
    const unsigned long colours[4] = {0xff0000, 0x00ff00, 0x0000ff, 0x123456};
    for (int i = 0; i < 4; ++i) {
        XSetForeground(x, gc, colours[i]);
        // For i = 3, column 3 % 2 = 1 and row 3 / 2 = 1, so the last square sits at (164, 164).
        XFillRectangle(x, root, gc, 100 + (i % 2) * 64, 100 + (i / 2) * 64, 64, 64);
    }
    XFreeGC(x, gc);
    XSync(x, False);
    m_display = x;
}

XPattern::~XPattern() {
    if (m_display) {
        XCloseDisplay(static_cast<Display*>(m_display));
    }
}

}  // namespace avtest
