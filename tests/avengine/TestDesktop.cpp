/*
 * Drives an X display through Xlib as a scripted desktop: a per-pixel background pattern on the
 * root, plain and framed top-level windows with titles and class hints, mapping, stacking and
 * geometry changes, and a claim to be the window manager. Every changing call ends with XSync, so
 * the X server has carried out the change before the caller takes a picture. runXrandr runs xrandr
 * against a given display.
 */
#include "TestDesktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace avtest {
namespace {

// m_display is held as void*; this casts it back to the Xlib type.
Display* xDisplay(void* display) {
    return static_cast<Display*>(display);
}

}  // namespace

TestDesktop::TestDesktop(const std::string& display) {
    // XOpenDisplay yields null when the display cannot be opened, and the destructor checks for
    // that.
    m_display = XOpenDisplay(display.c_str());
}

TestDesktop::~TestDesktop() {
    if (m_display) {
        XCloseDisplay(xDisplay(m_display));
    }
}

// Gives each pixel a distinct colour for coordinates below 4096. Red is x's low byte and green is
// y's low byte, while blue holds x's high bits in its upper four bits and y's high bits in its
// lower four. For x=300 and y=10: 0x2C<<16 | 0x0A<<8 | 1<<4 | 0 = 0x2C0A10.
uint32_t TestDesktop::patternColour(int x, int y) {
    return static_cast<uint32_t>((x & 0xff) << 16 | (y & 0xff) << 8 | (x >> 8) << 4 | (y >> 8));
}

void TestDesktop::paintBackgroundPattern() {
    Display* display = xDisplay(m_display);
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const int width = DisplayWidth(display, screen);
    const int height = DisplayHeight(display, screen);
    const Pixmap pixmap =
        XCreatePixmap(display, root, width, height, DefaultDepth(display, screen));
    // The image is made without data and then given a buffer of bytes_per_line rows, so that
    // XPutPixel packs pixels in the server's format. XDestroyImage later frees that buffer along
    // with the image.
    XImage* image =
        XCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                     ZPixmap, 0, nullptr, width, height, 32, 0);
    image->data = static_cast<char*>(malloc(static_cast<size_t>(image->bytes_per_line) * height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            XPutPixel(image, x, y, patternColour(x, y));
        }
    }
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, width, height);
    XFreeGC(display, gc);
    XDestroyImage(image);
    // The pixmap stays alive as the root's background and is not freed; XClearWindow repaints the
    // root with it.
    XSetWindowBackgroundPixmap(display, root, pixmap);
    XClearWindow(display, root);
    // _XROOTPMAP_ID is the root property by which clients look up the background pixmap. It is
    // written as a 32-bit format property from an unsigned long, as Xlib expects.
    const unsigned long id = pixmap;
    XChangeProperty(display, root, XInternAtom(display, "_XROOTPMAP_ID", False), XA_PIXMAP, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&id), 1);
    sync();
}

uint64_t TestDesktop::createWindow(int x, int y, int width, int height, uint32_t colour,
                                   const std::string& title, const std::string& application) {
    Display* display = xDisplay(m_display);
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, width, height, 0, 0, colour);
    // An empty title leaves WM_NAME unset, which gives an untitled window; XStoreName stores the
    // title as the STRING type.
    if (!title.empty()) {
        XStoreName(display, window, title.c_str());
    }
    if (!application.empty()) {
        // res_name and res_class are non-const char*, hence the writable copy; both get the
        // application name.
        XClassHint hint;
        std::string name = application;
        hint.res_name = name.data();
        hint.res_class = name.data();
        XSetClassHint(display, window, &hint);
    }
    XMapWindow(display, window);
    sync();
    return window;
}

uint64_t TestDesktop::createFramedWindow(int x, int y, int dx, int dy, int width, int height,
                                         uint32_t colour, uint32_t frameColour,
                                         const std::string& title, uint64_t& frame) {
    Display* display = xDisplay(m_display);
    // The frame is the top level, width+2*dx wide and height+dx+dy tall. So dx is the side and
    // bottom border, dy is the top one, and the titled client sits at dx,dy inside it.
    const Window frameWindow =
        XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, width + 2 * dx,
                            height + dx + dy, 0, 0, frameColour);
    const Window window =
        XCreateSimpleWindow(display, frameWindow, dx, dy, width, height, 0, 0, colour);
    XStoreName(display, window, title.c_str());
    // WM_STATE with NormalState on the client marks it as managed, as a window manager would.
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    const unsigned long state[2] = {NormalState, 0};
    XChangeProperty(display, window, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 2);
    // The child is mapped first, so it appears together with its frame.
    XMapWindow(display, window);
    XMapWindow(display, frameWindow);
    sync();
    frame = frameWindow;
    return window;
}

void TestDesktop::setUtf8Title(uint64_t window, const std::string& title) {
    Display* display = xDisplay(m_display);
    // Sets _NET_WM_NAME as UTF8_STRING in 8-bit format, giving the byte length, alongside any
    // WM_NAME.
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    sync();
}

void TestDesktop::map(uint64_t window) {
    XMapWindow(xDisplay(m_display), window);
    sync();
}

void TestDesktop::unmap(uint64_t window) {
    XUnmapWindow(xDisplay(m_display), window);
    sync();
}

void TestDesktop::moveResize(uint64_t window, int x, int y, int width, int height) {
    XMoveResizeWindow(xDisplay(m_display), window, x, y, width, height);
    sync();
}

void TestDesktop::raise(uint64_t window) {
    XRaiseWindow(xDisplay(m_display), window);
    sync();
}

void TestDesktop::destroy(uint64_t window) {
    XDestroyWindow(xDisplay(m_display), window);
    sync();
}

void TestDesktop::actAsWindowManager() {
    Display* display = xDisplay(m_display);
    // Owning the WM_S0 selection announces a window manager on screen 0; the 1x1 owner window is
    // never mapped.
    const Window owner =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, XInternAtom(display, "WM_S0", False), owner, CurrentTime);
    sync();
}

void TestDesktop::sync() {
    // False keeps queued events; XSync returns once the server has handled every request sent so
    // far.
    XSync(xDisplay(m_display), False);
}

bool runXrandr(const std::string& display, const std::vector<std::string>& arguments) {
    // Each argument is wrapped in single quotes and all output is discarded; the result is true
    // only when the command exits with status 0.
    std::string command = "xrandr -display " + display;
    for (const std::string& argument : arguments) {
        command += " '" + argument + "'";
    }
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace avtest
