#pragma once

#include <string>
#include <vector>

#include "PixelRect.h"
#include "XConnection.h"

namespace avengine::devices {

/// A monitor of the desktop, as RandR describes it.
struct Monitor {
    std::string name;
    PixelRect rect;
    bool primary = false;
};

/// The active monitors of the connection's screen (RandR 1.5 monitors), primary first, then
/// from left to right. Exactly one is primary: the one RandR flags, else the one holding the
/// desktop's origin, else the first. A server without RandR 1.5, or one that lists none,
/// gives one monitor, "default", covering the whole screen. Empty only when the connection
/// failed. One or two round trips.
std::vector<Monitor> listMonitors(XConnection& connection);

/// The monitor named `name` ("" or not found: the primary one); null only for an empty list.
const Monitor* findMonitor(const std::vector<Monitor>& monitors, const std::string& name);

/// The monitor holding most of `rect`; the primary one when none holds any of it.
const Monitor* monitorMostlyHolding(const std::vector<Monitor>& monitors, const PixelRect& rect);

/// The whole screen in desktop pixels (empty when the connection failed).
PixelRect screenRect(XConnection& connection);

}  // namespace avengine::devices
