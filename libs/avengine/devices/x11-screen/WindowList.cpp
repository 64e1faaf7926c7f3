/*
 * Finds the windows that can be shared. It walks the root's children from top to bottom and finds
 * in each the client window carrying WM_STATE. When no window manager holds the WM_S selection,
 * the top-level window itself counts as the client. A client is kept only if it is viewable, not
 * InputOnly, has a non-empty rectangle and has a title. Titles come from _NET_WM_NAME, else from
 * WM_NAME converted to UTF-8. The application is taken from the class part of WM_CLASS. windowRect
 * and topLevelOf map a client to its desktop rectangle and to its child of the root.
 */
#include "WindowList.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <deque>

namespace avengine::devices {
namespace {

/// The children of `window`, bottom to top, and its parent; empty on failure.
std::vector<Window> childrenOf(Display* display, Window window, Window* parent = nullptr) {
    Window root = 0, parentWindow = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // A failed query, such as on a destroyed window, returns an empty list and leaves *parent
    // untouched. topLevelOf relies on this by starting its parent at 0.
    if (!XQueryTree(display, window, &root, &parentWindow, &children, &count)) {
        return {};
    }
    // Copied before XFree, since Xlib owns the array.
    std::vector<Window> list(children, children + count);
    if (children) {
        XFree(children);
    }
    if (parent) {
        *parent = parentWindow;
    }
    return list;
}

bool hasProperty(Display* display, Window window, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A length of 0 fetches no data. The returned type is 0 (None) when the property is absent, so
    // this tests only whether the property exists.
    const int status = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType,
                                          &type, &format, &count, &after, &data);
    if (data) {
        XFree(data);
    }
    return status == Success && type != 0;
}

/// The window managed by the window manager inside `topLevel` (the one with WM_STATE,
/// searched breadth first as the frame may nest it), or 0.
Window managedWindowIn(Display* display, Window topLevel, Atom wmState) {
    // Breadth first, so the WM_STATE holder nearest the top-level wins. Each visited window costs
    // round trips.
    std::deque<Window> queue{topLevel};
    while (!queue.empty()) {
        const Window window = queue.front();
        queue.pop_front();
        if (hasProperty(display, window, wmState)) {
            return window;
        }
        for (Window child : childrenOf(display, window)) {
            queue.push_back(child);
        }
    }
    return 0;
}

std::string latin1ToUtf8(const unsigned char* text, size_t length) {
    std::string utf8;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < 0x80) {
            utf8 += static_cast<char>(text[i]);
        } else {
            // Latin-1 bytes 0x80 to 0xFF take two UTF-8 bytes: for example, 0xE9 becomes 0xC3
            // 0xA9.
            utf8 += static_cast<char>(0xc0 | (text[i] >> 6));
            utf8 += static_cast<char>(0x80 | (text[i] & 0x3f));
        }
    }
    return utf8;
}

std::string titleOf(Display* display, Window window) {
    const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8String = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // The length counts 32-bit units, so titles longer than 16 KiB are cut. If the property's type
    // is not UTF8_STRING, the type check fails and the title stays empty.
    if (XGetWindowProperty(display, window, netWmName, 0, 4096, False, utf8String, &type, &format,
                           &count, &after, &data) == Success &&
        type == utf8String && format == 8 && data) {
        title.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data) {
        XFree(data);
    }
    // WM_NAME is used only when _NET_WM_NAME is absent, of another type or empty.
    if (!title.empty()) {
        return title;
    }
    XTextProperty name{};
    if (!XGetWMName(display, window, &name) || !name.value) {
        return title;
    }
    if (name.encoding == XA_STRING || name.encoding == utf8String) {
        // WM_NAME in STRING is Latin-1 by definition.
        title = name.encoding == XA_STRING
                    ? latin1ToUtf8(name.value, name.nitems)
                    : std::string(reinterpret_cast<const char*>(name.value), name.nitems);
    } else {
        char** list = nullptr;
        int items = 0;
        // Other encodings, such as COMPOUND_TEXT, are converted by Xlib. A positive return counts
        // unconvertible characters and is still accepted. Only the first string is kept.
        if (Xutf8TextPropertyToTextList(display, &name, &list, &items) >= Success && list) {
            if (items > 0) {
                title = list[0];
            }
            XFreeStringList(list);
        }
    }
    XFree(name.value);
    return title;
}

std::string applicationOf(Display* display, Window window) {
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint)) {
        return {};
    }
    // The class part of WM_CLASS, not the instance name.
    std::string application = hint.res_class ? hint.res_class : "";
    XFree(hint.res_name);
    XFree(hint.res_class);
    return application;
}

bool windowManagerRuns(XConnection& connection) {
    // Under ICCCM, a window manager owns the selection WM_Sn for screen n; for screen 0, that is
    // WM_S0.
    const std::string selection = "WM_S" + std::to_string(connection.screen());
    Display* display = connection.display();
    return XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) != 0;
}

}  // namespace

bool windowRect(XConnection& connection, Window window, PixelRect& rect) {
    XWindowAttributes attributes;
    int x = 0, y = 0;
    Window child = 0;
    if (!XGetWindowAttributes(connection.display(), window, &attributes) ||
        !XTranslateCoordinates(connection.display(), window, connection.root(), 0, 0, &x, &y,
                               &child)) {
        return false;
    }
    // The position comes from the window's origin translated to root coordinates. The width and
    // height from XGetWindowAttributes leave out the border.
    rect = {x, y, attributes.width, attributes.height};
    return true;
}

Window topLevelOf(XConnection& connection, Window window) {
    // A few levels at most (client, frame, perhaps a reparenting container); the bound only
    // guards against a tree changing under our feet.
    for (int depth = 0; window != 0 && depth < 64; ++depth) {
        Window parent = 0;
        childrenOf(connection.display(), window, &parent);
        // Reached for the root itself, which has no parent, or when the query failed.
        if (parent == 0) {
            return 0;
        }
        if (parent == connection.root()) {
            return window;
        }
        window = parent;
    }
    return 0;
}

std::vector<SharableWindow> listWindows(XConnection& connection) {
    Display* display = connection.display();
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    const bool managed = windowManagerRuns(connection);
    std::vector<Window> topLevels = childrenOf(display, connection.root());
    std::vector<SharableWindow> windows;
    // XQueryTree lists children bottom to top, so walking in reverse gives the topmost window
    // first.
    for (auto it = topLevels.rbegin(); it != topLevels.rend(); ++it) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, *it, &attributes) || attributes.c_class == InputOnly ||
            attributes.map_state != IsViewable) {
            continue;
        }
        SharableWindow window;
        window.topLevel = *it;
        window.client = managedWindowIn(display, *it, wmState);
        // Only without a window manager does a top-level lacking WM_STATE stand for itself. With
        // one, such windows are skipped.
        if (window.client == 0 && !managed) {
            window.client = *it;
        }
        XWindowAttributes client;
        // The client must be viewable and not InputOnly, just like its top-level.
        if (window.client == 0 || !XGetWindowAttributes(display, window.client, &client) ||
            client.c_class == InputOnly || client.map_state != IsViewable ||
            !windowRect(connection, window.client, window.rect) || window.rect.empty()) {
            continue;
        }
        window.title = titleOf(display, window.client);
        // Untitled windows are left out of the list.
        if (window.title.empty()) {
            continue;
        }
        window.application = applicationOf(display, window.client);
        windows.push_back(std::move(window));
    }
    return windows;
}

}  // namespace avengine::devices
