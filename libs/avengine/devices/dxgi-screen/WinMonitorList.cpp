/*
 * Lists the desktop's monitors: EnumDisplayMonitors calls collectMonitor once per monitor, and
 * collectMonitor appends it to the vector passed as the context, which is then put in order.
 * virtualDesktopRect reads the bounding rectangle of all monitors from system metrics.
 */
#include "WinMonitorList.h"

#include <algorithm>
#include <cwchar>

#include "WideText.h"

namespace avengine::devices {
namespace {

BOOL CALLBACK collectMonitor(HMONITOR handle, HDC, LPRECT, LPARAM context) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    // A monitor whose information cannot be read is skipped, and returning TRUE keeps the
    // enumeration going.
    if (!GetMonitorInfoW(handle, &info)) {
        return TRUE;
    }
    DesktopMonitor monitor;
    const wchar_t* device = info.szDevice;
    // The C literal stands for the four characters of the "\\.\" prefix, so only that prefix is
    // cut.
    if (std::wcsncmp(device, L"\\\\.\\", 4) == 0) {
        device += 4;
    }
    monitor.name = utf8FromWide(device);
    // Turns edges into an origin and a size: left 1920, top 0, right 3840, bottom 1080 give {1920,
    // 0, 1920, 1080}.
    monitor.rect = {info.rcMonitor.left, info.rcMonitor.top,
                    info.rcMonitor.right - info.rcMonitor.left,
                    info.rcMonitor.bottom - info.rcMonitor.top};
    monitor.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
    monitor.handle = handle;
    reinterpret_cast<std::vector<DesktopMonitor>*>(context)->push_back(std::move(monitor));
    return TRUE;
}

}  // namespace

std::vector<DesktopMonitor> listDesktopMonitors() {
    std::vector<DesktopMonitor> monitors;
    EnumDisplayMonitors(nullptr, nullptr, collectMonitor, reinterpret_cast<LPARAM>(&monitors));
    // The sort is stable, so monitors that tie on the primary flag, left edge and top edge keep
    // their enumeration order.
    std::stable_sort(monitors.begin(), monitors.end(),
                     [](const DesktopMonitor& a, const DesktopMonitor& b) {
                         if (a.primary != b.primary) {
                             return a.primary;
                         }
                         if (a.rect.left != b.rect.left) {
                             return a.rect.left < b.rect.left;
                         }
                         return a.rect.top < b.rect.top;
                     });
    return monitors;
}

PixelRect virtualDesktopRect() {
    return {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
            GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

}  // namespace avengine::devices
