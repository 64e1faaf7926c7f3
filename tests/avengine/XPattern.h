#pragma once

#include <string>

namespace avtest {

/// Fills four 64x64 squares on the root window of the display, left to right and top to
/// bottom: red, green, blue and 0x123456, starting at (100, 100). The connection stays open
/// for the object's lifetime, because an X server resets (and clears the root window) when
/// its last client disconnects. Kept apart from the tests because Xlib's macros collide with
/// GoogleTest's names.
class XPattern {
public:
    explicit XPattern(const std::string& display);
    ~XPattern();
    XPattern(const XPattern&) = delete;
    XPattern& operator=(const XPattern&) = delete;

    bool drawn() const { return m_display != nullptr; }

private:
    void* m_display = nullptr;
};

}  // namespace avtest
