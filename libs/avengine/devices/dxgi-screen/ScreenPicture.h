#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BgrCanvas.h"
#include "DesktopDuplication.h"
#include "GdiScreenReader.h"
#include "WinMonitorList.h"
#include "avengine/AVDevice.h"

namespace avengine::devices {

/// The picture of one capture target on the Windows desktop. A monitor is read through desktop
/// duplication while the system grants it and through GDI otherwise (why is written to stderr
/// once per monitor); a region through GDI, clipped to the desktop; a window through
/// PrintWindow, so that a covered window shows itself. Excluded windows are painted black
/// where they lie on a monitor or region picture: they are never shown. Used by one thread at
/// a time.
class ScreenPicture {
public:
    enum class Result {
        Taken,
        /// Nothing to show now (a region off the desktop, a minimised window).
        Empty,
        /// The shared window was closed.
        WindowGone,
        Failed,
    };

    void setTarget(const AVCaptureTarget& target);
    const AVCaptureTarget& target() const { return m_target; }
    void setExcludedWindows(const std::vector<uint64_t>& windows) { m_excluded = windows; }

    Result take(BgrCanvas& canvas);
    /// The monitor that held most of the shared window when it was last seen; the primary one
    /// when unknown.
    AVCaptureTarget monitorOfLostWindow() const;

private:
    Result takeMonitor(BgrCanvas& canvas);
    Result takeWindow(BgrCanvas& canvas);
    /// Reads a monitor through its duplication, opened at first use; false when duplication
    /// is refused or failed, and GDI must read it.
    bool duplicate(const DesktopMonitor& monitor, BgrCanvas& canvas);
    /// Paints the excluded windows black in a picture of `shown` (desktop pixels).
    void blankExcluded(const PixelRect& shown, BgrCanvas& canvas) const;

    AVCaptureTarget m_target;
    std::vector<uint64_t> m_excluded;
    GdiScreenReader m_gdi;
    std::unique_ptr<DesktopDuplication> m_duplication;
    HMONITOR m_duplicated = nullptr;
    /// Monitors whose duplication was refused: read through GDI from then on.
    std::vector<HMONITOR> m_refused;
    HWND m_window = nullptr;
    PixelRect m_lastWindowRect;
};

}  // namespace avengine::devices
