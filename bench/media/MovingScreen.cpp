/*
 * Animates an X display's root window from a background thread. The constructor opens the
 * connection and starts run, which paints one frame and then sleeps on the condition variable
 * until the next 100 ms tick or until the destructor sets m_stopping. The connection is closed
 * only after the thread has been joined.
 */
#include "MovingScreen.h"

#include <X11/Xlib.h>

#include <chrono>
#include <stdexcept>

namespace mediabench {

namespace {

constexpr int kBarWidth = 60;
constexpr int kScrollPerFrame = 24;
constexpr int kSquareSide = 240;
constexpr auto kFrameInterval = std::chrono::milliseconds(100);

Display* asDisplay(void* display) {
    return static_cast<Display*>(display);
}

unsigned long colourOf(int index) {
    // Neighbouring bars differ in all three channels, so scrolling changes every macroblock.
    return (static_cast<unsigned long>(index * 97 % 256) << 16) |
           (static_cast<unsigned long>(index * 57 % 256) << 8) |
           static_cast<unsigned long>(index * 151 % 256);
}

}  // namespace

MovingScreen::MovingScreen(const std::string& display) {
    m_display = XOpenDisplay(display.c_str());
    if (!m_display) {
        throw std::runtime_error("the display " + display + " cannot be opened");
    }
    m_thread = std::thread(&MovingScreen::run, this);
}

MovingScreen::~MovingScreen() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The flag is set under the mutex, so run cannot miss it between checking the predicate
        // and going to sleep.
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
    XCloseDisplay(asDisplay(m_display));
}

void MovingScreen::run() {
    auto next = std::chrono::steady_clock::now();
    for (int frame = 0;; ++frame) {
        paint(frame);
        // Adding to the previous tick instead of to now keeps frames on a fixed grid, however long
        // painting takes.
        next += kFrameInterval;
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_until(lock, next, [this] { return m_stopping; })) {
            return;
        }
    }
}

void MovingScreen::paint(int frame) {
    Display* display = asDisplay(m_display);
    const Window root = DefaultRootWindow(display);
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    GC gc = XCreateGC(display, root, 0, nullptr);
    // Frame 3 has scrolled 72 px, so offset is 12 and firstBar is 1: the bars start at x = -48 and
    // move right 24 px each frame.
    const int offset = (frame * kScrollPerFrame) % kBarWidth;
    const int firstBar = frame * kScrollPerFrame / kBarWidth;
    for (int x = offset - kBarWidth, bar = 0; x < width; x += kBarWidth, ++bar) {
        // The +1000 keeps the index non-negative, since % of a negative number is negative, on
        // screens narrower than 60,000 px.
        XSetForeground(display, gc, colourOf(firstBar - bar + 1000));
        XFillRectangle(display, root, gc, x, 0, kBarWidth, height);
    }
    const int travelX = width - kSquareSide;
    const int travelY = height - kSquareSide;
    // Folding the position back gives a triangle wave: with travelX 1680, frame 50 gives 1850,
    // drawn at 3360 - 1850 = 1510.
    const int squareX = (frame * 37) % (2 * travelX);
    const int squareY = (frame * 23) % (2 * travelY);
    XSetForeground(display, gc, 0xffffff);
    XFillRectangle(display, root, gc, squareX < travelX ? squareX : 2 * travelX - squareX,
                   squareY < travelY ? squareY : 2 * travelY - squareY, kSquareSide, kSquareSide);
    XFreeGC(display, gc);
    // Waits until the server has drawn the frame before the thread goes to sleep.
    XSync(display, False);
}

}  // namespace mediabench
