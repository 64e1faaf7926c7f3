#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace avtest {

/// Arranges the desktop of an X server for the capture tests: a known background, windows
/// of one colour each (bare, or framed as a window manager frames them), monitors. Window
/// numbers are X11 window ids. The connection stays open for the object's lifetime (what it
/// made goes with it). Kept apart from the tests because Xlib's macros collide with
/// GoogleTest's names.
class TestDesktop {
public:
    explicit TestDesktop(const std::string& display);
    ~TestDesktop();
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    bool connected() const { return m_display != nullptr; }

    /// The colour (0xRRGGBB) of the background pattern at a desktop pixel: different for
    /// every pixel of a screen up to 4096 x 4096.
    static uint32_t patternColour(int x, int y);
    /// Makes the pattern the root's background over the whole screen and names it in
    /// _XROOTPMAP_ID, as desktop programs do.
    void paintBackgroundPattern();

    /// A mapped window of one colour at x, y (its border is 0), with a title in WM_NAME (a
    /// STRING: Latin-1; none when empty) and a program class.
    uint64_t createWindow(int x, int y, int width, int height, uint32_t colour,
                          const std::string& title = std::string(),
                          const std::string& application = std::string());
    /// A window inside a frame of `frameColour`, as a window manager frames it: the frame (a
    /// child of the root) at x, y, the window at dx, dy inside it, carrying WM_STATE. Returns
    /// the window; `frame` gets the frame.
    uint64_t createFramedWindow(int x, int y, int dx, int dy, int width, int height,
                                uint32_t colour, uint32_t frameColour, const std::string& title,
                                uint64_t& frame);
    /// Gives the window a UTF-8 title in _NET_WM_NAME, as current toolkits do.
    void setUtf8Title(uint64_t window, const std::string& title);
    void map(uint64_t window);
    void unmap(uint64_t window);
    void moveResize(uint64_t window, int x, int y, int width, int height);
    void raise(uint64_t window);
    void destroy(uint64_t window);
    /// Owns the WM_S0 selection, by which programs know a window manager runs.
    void actAsWindowManager();

private:
    void sync();

    void* m_display = nullptr;
};

/// Runs the xrandr program on `display` with `arguments`; true when it succeeded.
bool runXrandr(const std::string& display, const std::vector<std::string>& arguments);

}  // namespace avtest
