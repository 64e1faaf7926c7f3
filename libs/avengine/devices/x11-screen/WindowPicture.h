#pragma once

#include <X11/Xlib.h>

#include "BgrCanvas.h"
#include "DrawableReader.h"
#include "XConnection.h"

namespace avengine::devices {

/// The own content of one window, also where another window covers it and while it moves.
///
/// The window's top-level (its frame when a window manager framed it) is redirected
/// automatically (XComposite): the server keeps its content in a pixmap of its own and goes on
/// showing it on the screen as before. The pixmap is named, named again when the top-level
/// changes size (the old one keeps the old size), and the client window's rectangle is read
/// from it, so the picture is the client's size. Without the Composite extension the window
/// is read directly, which shows what covers it. Used on the connection's thread; the
/// redirection ends with the object.
class WindowPicture {
public:
    enum class Result {
        Taken,
        /// The window no longer exists.
        Gone,
        /// The connection to the server broke.
        Failed,
    };

    WindowPicture(XConnection& connection, DrawableReader& reader, Window window);
    ~WindowPicture();
    WindowPicture(const WindowPicture&) = delete;
    WindowPicture& operator=(const WindowPicture&) = delete;

    /// The window's content into canvas (black where it cannot be read, e.g. a window never
    /// shown since the capture began).
    Result take(BgrCanvas& canvas);
    /// Where the window was at the last picture, in desktop pixels (empty before the first).
    const PixelRect& lastRect() const { return m_lastRect; }

private:
    /// Redirects `topLevel` (dropping an earlier one) and names its pixmap when it has none of
    /// the top-level's current size; false when no pixmap can be had.
    bool updatePixmap(Window topLevel, const XWindowAttributes& attributes);
    void releasePixmap();
    void releaseRedirection();

    XConnection& m_connection;
    DrawableReader& m_reader;
    const Window m_window;
    const bool m_composite;
    Window m_redirected = 0;
    Pixmap m_pixmap = 0;
    int m_pixmapWidth = 0;
    int m_pixmapHeight = 0;
    int m_pixmapDepth = 0;
    PixelRect m_lastRect;
};

/// Whether the server offers XComposite 0.2 or later (named window pixmaps).
bool hasComposite(XConnection& connection);

}  // namespace avengine::devices
