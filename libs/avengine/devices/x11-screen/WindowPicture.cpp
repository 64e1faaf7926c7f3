/*
 * Captures one window's content into a BGR canvas. `take` finds the window's top-level, reads both
 * windows' attributes and the client rectangle, and, with Composite 0.2 or later, has
 * `updatePixmap` redirect the top-level and name its pixmap, from which the client's rectangle is
 * read. Without Composite it reads the window itself, and only while it is viewable. Any read that
 * fails leaves a black canvas of the client's size. The redirected window and the named pixmap
 * persist between calls and are released, pixmap first, when the target changes or the object
 * ends.
 */
#include "WindowPicture.h"

#include <X11/extensions/Xcomposite.h>

#include "WindowList.h"

namespace avengine::devices {

bool hasComposite(XConnection& connection) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Named window pixmaps need version 0.2: 0.1 fails the test, while 0.2 and 1.0 pass.
    return XCompositeQueryExtension(connection.display(), &eventBase, &errorBase) &&
           XCompositeQueryVersion(connection.display(), &major, &minor) &&
           (major > 0 || minor >= 2);
}

WindowPicture::WindowPicture(XConnection& connection, DrawableReader& reader, Window window)
    : m_connection(connection),
      m_reader(reader),
      m_window(window),
      m_composite(hasComposite(connection)) {}

WindowPicture::~WindowPicture() {
    releasePixmap();
    releaseRedirection();
}

WindowPicture::Result WindowPicture::take(BgrCanvas& canvas) {
    XWindowAttributes window;
    PixelRect rect;
    const Window topLevel = topLevelOf(m_connection, m_window);
    XWindowAttributes top;
    if (topLevel == 0 || !XGetWindowAttributes(m_connection.display(), m_window, &window) ||
        !windowRect(m_connection, m_window, rect) ||
        !XGetWindowAttributes(m_connection.display(), topLevel, &top)) {
        // A failed lookup is Gone while the connection lives and Failed once it has broken.
        return m_connection.alive() ? Result::Gone : Result::Failed;
    }
    m_lastRect = rect;
    canvas.resize(rect.width, rect.height);
    bool read = false;
    if (m_composite && updatePixmap(topLevel, top)) {
        // The pixmap holds the top-level with its border; the client lies inside it.
        const PixelRect inPixmap =
            rect.translated(-top.x, -top.y).intersected({0, 0, m_pixmapWidth, m_pixmapHeight});
        // Reads only when the client lies wholly inside the pixmap. For example, a top-level at
        // (100,50) with a client at (104,74) sized 640x480 gives (4,24,640,480), inside a 648x508
        // pixmap; an old smaller pixmap kept while unmapped clips it, and the canvas stays black.
        if (inPixmap == rect.translated(-top.x, -top.y)) {
            read = m_reader.read(m_pixmap, m_pixmapDepth, inPixmap, canvas);
        }
    } else if (!m_composite && window.map_state == IsViewable) {
        read = m_reader.read(m_window, window.depth, {0, 0, rect.width, rect.height}, canvas);
    }
    if (!read) {
        canvas.resize(rect.width, rect.height);
        canvas.fillBlack({0, 0, rect.width, rect.height});
    }
    return m_connection.alive() ? Result::Taken : Result::Failed;
}

bool WindowPicture::updatePixmap(Window topLevel, const XWindowAttributes& attributes) {
    Display* display = m_connection.display();
    // A different top-level, as after reframing, drops the old redirection and its pixmap first.
    if (topLevel != m_redirected) {
        releasePixmap();
        releaseRedirection();
        // Clearing just before the request lets syncError report only that request's error.
        m_connection.clearErrors();
        XCompositeRedirectWindow(display, topLevel, CompositeRedirectAutomatic);
        if (m_connection.syncError() != Success) {
            return false;
        }
        m_redirected = topLevel;
    }
    // The pixmap includes the border on each side: 800x600 with border 2 gives 804x604.
    const int width = attributes.width + 2 * attributes.border_width;
    const int height = attributes.height + 2 * attributes.border_width;
    const bool current = m_pixmap != 0 && width == m_pixmapWidth && height == m_pixmapHeight;
    // An unmapped window has no pixmap to name; the last one named keeps its last content.
    if (current || attributes.map_state != IsViewable) {
        return m_pixmap != 0;
    }
    releasePixmap();
    m_connection.clearErrors();
    const Pixmap pixmap = XCompositeNameWindowPixmap(display, topLevel);
    if (m_connection.syncError() != Success) {
        return false;
    }
    m_pixmap = pixmap;
    m_pixmapWidth = width;
    m_pixmapHeight = height;
    m_pixmapDepth = attributes.depth;
    return true;
}

void WindowPicture::releasePixmap() {
    // On a broken connection nothing is sent; the id is only forgotten.
    if (m_pixmap != 0 && m_connection.alive()) {
        XFreePixmap(m_connection.display(), m_pixmap);
    }
    m_pixmap = 0;
}

void WindowPicture::releaseRedirection() {
    if (m_redirected != 0 && m_connection.alive()) {
        // Fails harmlessly (and silently, see XConnection) when the window is gone.
        XCompositeUnredirectWindow(m_connection.display(), m_redirected,
                                   CompositeRedirectAutomatic);
        XSync(m_connection.display(), False);
    }
    m_redirected = 0;
}

}  // namespace avengine::devices
