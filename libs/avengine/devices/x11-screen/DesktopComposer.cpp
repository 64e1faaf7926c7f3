#include "DesktopComposer.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xcomposite.h>

#include <algorithm>

#include "WindowList.h"
#include "WindowPicture.h"

namespace avengine::devices {
namespace {

/// The pieces of `parts` inside `rect`.
std::vector<PixelRect> clippedTo(const std::vector<PixelRect>& parts, const PixelRect& rect) {
    std::vector<PixelRect> inside;
    for (const PixelRect& part : parts) {
        const PixelRect piece = part.intersected(rect);
        if (!piece.empty()) {
            inside.push_back(piece);
        }
    }
    return inside;
}

/// The root's background pixmap as desktop programs publish it, or 0.
Pixmap rootBackground(XConnection& connection) {
    Display* display = connection.display();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Pixmap pixmap = 0;
    if (XGetWindowProperty(display, connection.root(), XInternAtom(display, "_XROOTPMAP_ID", False),
                           0, 1, False, XA_PIXMAP, &type, &format, &count, &after,
                           &data) == Success &&
        type == XA_PIXMAP && format == 32 && count == 1 && data) {
        // Xlib hands 32-bit properties over as longs.
        pixmap = static_cast<Pixmap>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) {
        XFree(data);
    }
    return pixmap;
}

}  // namespace

DesktopComposer::DesktopComposer(XConnection& connection, DrawableReader& reader)
    : m_connection(connection), m_reader(reader), m_composite(hasComposite(connection)) {}

DesktopComposer::~DesktopComposer() {
    if (m_redirected && m_connection.alive()) {
        XCompositeUnredirectSubwindows(m_connection.display(), m_connection.root(),
                                       CompositeRedirectAutomatic);
        XSync(m_connection.display(), False);
    }
}

void DesktopComposer::setExcludedWindows(const std::vector<uint64_t>& windows) {
    m_excluded = windows;
    // Redirected from the first exclusion on (the server then keeps every window's content),
    // and so for the rest of the capture: dropping it would only make the server repaint.
    if (!m_excluded.empty() && m_composite && !m_redirected) {
        m_connection.clearErrors();
        XCompositeRedirectSubwindows(m_connection.display(), m_connection.root(),
                                     CompositeRedirectAutomatic);
        m_redirected = m_connection.syncError() == Success;
    }
}

bool DesktopComposer::take(const PixelRect& area, BgrCanvas& canvas) {
    if (!m_reader.read(m_connection.root(),
                       DefaultDepth(m_connection.display(), m_connection.screen()), area, canvas)) {
        return false;
    }
    if (m_excluded.empty()) {
        return true;
    }
    const std::vector<StackedWindow> windows = stack();
    const std::vector<PixelRect> hidden = hiddenParts(windows, area);
    if (hidden.empty()) {
        return true;
    }
    if (!m_redirected) {
        for (const PixelRect& part : hidden) {
            canvas.fillBlack(part.translated(-area.left, -area.top));
        }
        return true;
    }
    paintBackground(hidden, area, canvas);
    for (const StackedWindow& window : windows) {
        if (!window.excluded) {
            paintWindow(window, hidden, area, canvas);
        }
    }
    return true;
}

std::vector<DesktopComposer::StackedWindow> DesktopComposer::stack() {
    Display* display = m_connection.display();
    std::vector<Window> excludedTopLevels;
    for (uint64_t id : m_excluded) {
        if (const Window topLevel = topLevelOf(m_connection, static_cast<Window>(id))) {
            excludedTopLevels.push_back(topLevel);
        }
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<StackedWindow> windows;
    if (!XQueryTree(display, m_connection.root(), &root, &parent, &children, &count)) {
        return windows;
    }
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) ||
            attributes.c_class == InputOnly || attributes.map_state != IsViewable) {
            continue;
        }
        StackedWindow window;
        window.window = children[i];
        window.rect = {attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                       attributes.height + 2 * attributes.border_width};
        window.depth = attributes.depth;
        window.excluded = std::find(excludedTopLevels.begin(), excludedTopLevels.end(),
                                    children[i]) != excludedTopLevels.end();
        windows.push_back(window);
    }
    if (children) {
        XFree(children);
    }
    return windows;
}

std::vector<PixelRect> DesktopComposer::hiddenParts(const std::vector<StackedWindow>& stack,
                                                    const PixelRect& area) {
    // From the top down: an excluded window's parts not under a window above it (excluded or
    // not) are where it shows. The parts of different windows never overlap.
    std::vector<PixelRect> hidden;
    std::vector<PixelRect> above;
    for (auto window = stack.rbegin(); window != stack.rend(); ++window) {
        if (window->excluded) {
            std::vector<PixelRect> parts{window->rect.intersected(area)};
            for (const PixelRect& cover : above) {
                std::vector<PixelRect> left;
                for (const PixelRect& part : parts) {
                    if (!part.empty()) {
                        subtractRect(part, cover, left);
                    }
                }
                parts.swap(left);
            }
            for (const PixelRect& part : parts) {
                if (!part.empty()) {
                    hidden.push_back(part);
                }
            }
        }
        above.push_back(window->rect);
    }
    return hidden;
}

void DesktopComposer::paintBackground(const std::vector<PixelRect>& parts, const PixelRect& area,
                                      BgrCanvas& canvas) {
    for (const PixelRect& part : parts) {
        canvas.fillBlack(part.translated(-area.left, -area.top));
    }
    const Pixmap background = rootBackground(m_connection);
    if (background == 0) {
        return;
    }
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    m_connection.clearErrors();
    if (!XGetGeometry(m_connection.display(), background, &root, &x, &y, &width, &height, &border,
                      &depth)) {
        return;
    }
    // The pixmap covers the desktop from its origin; what lies beyond it stays black.
    paintFrom(background, static_cast<int>(depth),
              {0, 0, static_cast<int>(width), static_cast<int>(height)}, parts, area, canvas);
}

void DesktopComposer::paintWindow(const StackedWindow& window, const std::vector<PixelRect>& parts,
                                  const PixelRect& area, BgrCanvas& canvas) {
    const std::vector<PixelRect> covered = clippedTo(parts, window.rect);
    if (covered.empty()) {
        return;
    }
    m_connection.clearErrors();
    const Pixmap pixmap = XCompositeNameWindowPixmap(m_connection.display(), window.window);
    const bool named = m_connection.syncError() == Success;
    if (!named || !paintFrom(pixmap, window.depth, window.rect, covered, area, canvas)) {
        for (const PixelRect& part : covered) {
            canvas.fillBlack(part.translated(-area.left, -area.top));
        }
    }
    if (named) {
        XFreePixmap(m_connection.display(), pixmap);
    }
}

bool DesktopComposer::paintFrom(Drawable drawable, int depth, const PixelRect& drawableRect,
                                const std::vector<PixelRect>& parts, const PixelRect& area,
                                BgrCanvas& canvas) {
    const std::vector<PixelRect> inside = clippedTo(parts, drawableRect);
    const PixelRect bounds = boundingRect(inside);
    if (bounds.empty()) {
        return true;
    }
    if (!m_reader.read(drawable, depth, bounds.translated(-drawableRect.left, -drawableRect.top),
                       m_scratch)) {
        return false;
    }
    for (const PixelRect& part : inside) {
        canvas.copyFrom(m_scratch, bounds.left - area.left, bounds.top - area.top,
                        part.translated(-area.left, -area.top));
    }
    return true;
}

}  // namespace avengine::devices
