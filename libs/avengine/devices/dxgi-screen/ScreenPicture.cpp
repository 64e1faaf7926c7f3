/*
 * Takes one picture of a capture target on Windows. A monitor is read through desktop duplication
 * with GDI as the fallback, a window through GDI's window drawing, and a region, clipped to the
 * virtual desktop, through GDI. setTarget turns the window id into a handle once, and take chooses
 * by kind and then blacks out the visible excluded windows in the shown area. Monitors whose
 * duplication could not be opened are remembered and are read only through GDI from then on.
 * takeWindow keeps the window's last rectangle so that monitorOfLostWindow can name the monitor it
 * was on.
 */
#include "ScreenPicture.h"

#include <algorithm>
#include <cstdio>

#include "CaptureSourceIds.h"
#include "WinWindowList.h"

namespace avengine::devices {

void ScreenPicture::setTarget(const AVCaptureTarget& target) {
    m_target = target;
    // Both are reset so nothing of a previous window carries over; a Window target whose id does
    // not parse keeps a null handle, and takeWindow then answers WindowGone.
    m_window = nullptr;
    m_lastWindowRect = {};
    uint64_t window = 0;
    if (target.kind == AVCaptureTarget::Window && parseWindowSourceId(target.sourceId, window)) {
        m_window = reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
    }
}

ScreenPicture::Result ScreenPicture::take(BgrCanvas& canvas) {
    switch (m_target.kind) {
        case AVCaptureTarget::Monitor:
            return takeMonitor(canvas);
        case AVCaptureTarget::Window:
            return takeWindow(canvas);
        case AVCaptureTarget::Region: {
            // The target gives right and bottom edges, which are turned into a width and height;
            // with right below left the width is negative, the rectangle is empty and the answer
            // is Empty.
            const PixelRect region =
                PixelRect{m_target.left, m_target.top, m_target.right - m_target.left,
                          m_target.bottom - m_target.top}
                    .intersected(virtualDesktopRect());
            if (region.empty()) {
                return Result::Empty;
            }
            if (!m_gdi.readDesktop(region, canvas)) {
                return Result::Failed;
            }
            blankExcluded(region, canvas);
            return Result::Taken;
        }
    }
    // Reached only for a kind outside the three handled cases.
    return Result::Failed;
}

ScreenPicture::Result ScreenPicture::takeMonitor(BgrCanvas& canvas) {
    const std::vector<DesktopMonitor> monitors = listDesktopMonitors();
    if (monitors.empty()) {
        return Result::Failed;
    }
    // The primary monitor when none is named or the named one went away.
    const DesktopMonitor* chosen = &monitors.front();
    std::string name;
    if (parseMonitorSourceId(m_target.sourceId, name)) {
        // There is no break, so when names repeat, the last match wins.
        for (const DesktopMonitor& monitor : monitors) {
            if (monitor.name == name) {
                chosen = &monitor;
            }
        }
    }
    // GDI reads the monitor's rectangle whenever duplication was refused, lost or failed, or gave
    // a picture of another size.
    if (!duplicate(*chosen, canvas) && !m_gdi.readDesktop(chosen->rect, canvas)) {
        return Result::Failed;
    }
    blankExcluded(chosen->rect, canvas);
    return Result::Taken;
}

bool ScreenPicture::duplicate(const DesktopMonitor& monitor, BgrCanvas& canvas) {
    if (std::find(m_refused.begin(), m_refused.end(), monitor.handle) != m_refused.end()) {
        return false;
    }
    // Switching to another monitor reopens the duplication, and the assignment drops the old one.
    if (!m_duplication || m_duplicated != monitor.handle) {
        std::string failure;
        m_duplication = DesktopDuplication::open(monitor.handle, failure);
        // This is recorded even when opening fails; the refusal list then keeps open from being
        // tried again for this monitor.
        m_duplicated = monitor.handle;
        if (!m_duplication) {
            m_refused.push_back(monitor.handle);
            std::fprintf(stderr,
                         "avengine: dxgi-screen: no desktop duplication of %s (%s); it is read "
                         "through GDI\n",
                         monitor.name.c_str(), failure.c_str());
            return false;
        }
    }
    switch (m_duplication->take(canvas)) {
        case DesktopDuplication::Result::Taken:
            // Duplication pictures have the monitor's size; a rotated one does not fit.
            return canvas.width() == monitor.rect.width && canvas.height() == monitor.rect.height;
        case DesktopDuplication::Result::Lost:
            // Opened again at the next picture; GDI reads this one.
            m_duplication.reset();
            return false;
        case DesktopDuplication::Result::Failed:
            return false;
    }
    return false;
}

ScreenPicture::Result ScreenPicture::takeWindow(BgrCanvas& canvas) {
    if (!m_window || !IsWindow(m_window)) {
        return Result::WindowGone;
    }
    PixelRect rect;
    if (!desktopWindowRect(m_window, rect) || rect.empty()) {
        return Result::Empty;
    }
    // Updated only for a non-empty rectangle, so monitorOfLostWindow uses where the window was
    // last seen with a size.
    m_lastWindowRect = rect;
    return m_gdi.readWindow(m_window, canvas) ? Result::Taken : Result::Empty;
}

AVCaptureTarget ScreenPicture::monitorOfLostWindow() const {
    AVCaptureTarget replacement;
    replacement.kind = AVCaptureTarget::Monitor;
    const RECT last{m_lastWindowRect.left, m_lastWindowRect.top, m_lastWindowRect.right(),
                    m_lastWindowRect.bottom()};
    const HMONITOR handle = MonitorFromRect(&last, MONITOR_DEFAULTTOPRIMARY);
    for (const DesktopMonitor& monitor : listDesktopMonitors()) {
        if (monitor.handle == handle) {
            replacement.sourceId = monitorSourceId(monitor.name);
        }
    }
    return replacement;
}

void ScreenPicture::blankExcluded(const PixelRect& shown, BgrCanvas& canvas) const {
    for (const uint64_t number : m_excluded) {
        const HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(number));
        PixelRect rect;
        if (IsWindowVisible(window) && desktopWindowRect(window, rect)) {
            // The window's desktop rectangle is clipped to the shown area and shifted to canvas
            // coordinates. Example: with the area shown at (1920, 0), a window at (2000, 100)
            // sized 300×200 is filled at (80, 100) with size 300×200.
            canvas.fillBlack(rect.intersected(shown).translated(-shown.left, -shown.top));
        }
    }
}

}  // namespace avengine::devices
