#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

#include "BgrCanvas.h"
#include "DrawableReader.h"
#include "XConnection.h"

namespace avengine::devices {

/// Pictures of a rectangle of the desktop without the excluded windows.
///
/// The picture is read from the root window, as the screen shows it. Then every part where an
/// excluded top-level window (the root's child holding an excluded window: its frame when a
/// window manager framed it) is the topmost is painted again from what lies beneath it: the
/// root's background (the pixmap named by _XROOTPMAP_ID, else black) and, bottom to top, the
/// windows below it, each from its own composite pixmap. For that the root's children are
/// redirected (XComposite, automatic: the screen looks the same) from the first exclusion on.
/// Where the server cannot give what lies beneath (no Composite extension, a pixmap that
/// cannot be read), that part is painted black: an excluded window is never shown.
///
/// Used on the connection's thread; the redirection ends with the object.
class DesktopComposer {
public:
    DesktopComposer(XConnection& connection, DrawableReader& reader);
    ~DesktopComposer();
    DesktopComposer(const DesktopComposer&) = delete;
    DesktopComposer& operator=(const DesktopComposer&) = delete;

    /// Windows, by number, to leave out from the next picture on; numbers of windows that do
    /// not exist are ignored.
    void setExcludedWindows(const std::vector<uint64_t>& windows);
    /// The desktop's `area` (inside the screen) into canvas; false when the root cannot be
    /// read (the connection broke).
    bool take(const PixelRect& area, BgrCanvas& canvas);

private:
    struct StackedWindow {
        Window window = 0;
        /// With the border, in desktop pixels.
        PixelRect rect;
        int depth = 0;
        bool excluded = false;
    };

    /// The root's viewable input-output children, bottom to top.
    std::vector<StackedWindow> stack();
    /// The parts of `area` (desktop pixels) where an excluded window is the topmost.
    static std::vector<PixelRect> hiddenParts(const std::vector<StackedWindow>& stack,
                                              const PixelRect& area);
    /// Paints `parts` of the picture of `area` from the root's background, black where there
    /// is none.
    void paintBackground(const std::vector<PixelRect>& parts, const PixelRect& area,
                         BgrCanvas& canvas);
    /// Paints the parts of `parts` that `window` covers from its composite pixmap, black when
    /// it cannot be read.
    void paintWindow(const StackedWindow& window, const std::vector<PixelRect>& parts,
                     const PixelRect& area, BgrCanvas& canvas);
    /// Copies the pixels of `drawable`, which shows `drawableRect` of the desktop, over the
    /// parts of `parts` it holds; false when it cannot be read.
    bool paintFrom(Drawable drawable, int depth, const PixelRect& drawableRect,
                   const std::vector<PixelRect>& parts, const PixelRect& area, BgrCanvas& canvas);

    XConnection& m_connection;
    DrawableReader& m_reader;
    const bool m_composite;
    std::vector<uint64_t> m_excluded;
    bool m_redirected = false;
    /// Pixels read from a window or the background before they are copied into the picture.
    BgrCanvas m_scratch;
};

}  // namespace avengine::devices
