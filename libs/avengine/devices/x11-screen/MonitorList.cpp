/*
 * Lists the monitors of the connection's screen through RandR monitor requests when the server
 * offers them, else as one "default" monitor covering the root's current size. listMonitors then
 * marks exactly one monitor as primary and sorts it to the front. findMonitor and
 * monitorMostlyHolding rely on that order: each falls back to the front entry, which is the
 * primary one. screenRect also gives callers the bounds to clip desktop areas to.
 */
#include "MonitorList.h"

#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace avengine::devices {
namespace {

// Monitor requests came with RandR 1.5, and both queries must succeed. For example, a server
// reporting 1.4 gives false, and listMonitors uses the whole-screen fallback.
bool hasMonitorRequests(Display* display) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return XRRQueryExtension(display, &eventBase, &errorBase) &&
           XRRQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 5));
}

}  // namespace

// The desktop's origin is always 0,0. Only the root's size from XGetGeometry is used.
PixelRect screenRect(XConnection& connection) {
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    // Asked anew rather than read from the display's cached screen: RandR may have resized it.
    if (!XGetGeometry(connection.display(), connection.root(), &root, &x, &y, &width, &height,
                      &border, &depth)) {
        // listMonitors takes this empty rectangle as a failed connection and returns an empty
        // list.
        return {};
    }
    return {0, 0, static_cast<int>(width), static_cast<int>(height)};
}

std::vector<Monitor> listMonitors(XConnection& connection) {
    Display* display = connection.display();
    std::vector<Monitor> monitors;
    if (hasMonitorRequests(display)) {
        int count = 0;
        // True asks for the active monitors only.
        XRRMonitorInfo* infos = XRRGetMonitors(display, connection.root(), True, &count);
        for (int i = 0; infos && i < count; ++i) {
            Monitor monitor;
            if (char* name = XGetAtomName(display, infos[i].name)) {
                monitor.name = name;
                XFree(name);
            }
            monitor.rect = {infos[i].x, infos[i].y, infos[i].width, infos[i].height};
            monitor.primary = infos[i].primary;
            // Monitors without a name or with no pixels are dropped. If every one is dropped, the
            // whole-screen fallback below still applies.
            if (!monitor.name.empty() && !monitor.rect.empty()) {
                monitors.push_back(std::move(monitor));
            }
        }
        if (infos) {
            XRRFreeMonitors(infos);
        }
    }
    if (monitors.empty()) {
        const PixelRect screen = screenRect(connection);
        if (screen.empty()) {
            return {};
        }
        monitors.push_back({"default", screen, true});
    }
    // If RandR flags two monitors, the first flagged one wins, and the loop below clears the other
    // flag.
    auto primary = std::find_if(monitors.begin(), monitors.end(),
                                [](const Monitor& monitor) { return monitor.primary; });
    if (primary == monitors.end()) {
        // With none flagged, the monitor holding pixel 0,0 becomes primary.
        primary = std::find_if(monitors.begin(), monitors.end(), [](const Monitor& monitor) {
            return !monitor.rect.intersected({0, 0, 1, 1}).empty();
        });
    }
    if (primary == monitors.end()) {
        primary = monitors.begin();
    }
    for (auto it = monitors.begin(); it != monitors.end(); ++it) {
        it->primary = it == primary;
    }
    // The primary comes first, then monitors by left edge, with ties broken by the top edge. Equal
    // positions keep RandR's order, since the sort is stable. For example, a primary at x 1920
    // with others at 0 and 3840 gives the order 1920, 0, 3840.
    std::stable_sort(monitors.begin(), monitors.end(), [](const Monitor& a, const Monitor& b) {
        if (a.primary != b.primary) {
            return a.primary;
        }
        return a.rect.left != b.rect.left ? a.rect.left < b.rect.left : a.rect.top < b.rect.top;
    });
    return monitors;
}

const Monitor* findMonitor(const std::vector<Monitor>& monitors, const std::string& name) {
    for (const Monitor& monitor : monitors) {
        // An empty name never matches, so it always falls through to the primary.
        if (!name.empty() && monitor.name == name) {
            return &monitor;
        }
    }
    // The list puts the primary monitor first.
    return monitors.empty() ? nullptr : &monitors.front();
}

const Monitor* monitorMostlyHolding(const std::vector<Monitor>& monitors, const PixelRect& rect) {
    // The primary starts as best with area 0. Only a strictly larger overlap replaces it, so ties
    // keep the earlier monitor, and a rect touching no monitor gives the primary.
    const Monitor* best = monitors.empty() ? nullptr : &monitors.front();
    long long bestArea = 0;
    for (const Monitor& monitor : monitors) {
        const long long area = monitor.rect.intersected(rect).area();
        if (area > bestArea) {
            best = &monitor;
            bestArea = area;
        }
    }
    return best;
}

}  // namespace avengine::devices
