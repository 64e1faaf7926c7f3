#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "BgrCanvas.h"
#include "DesktopComposer.h"
#include "DrawableReader.h"
#include "WindowPicture.h"
#include "XConnection.h"
#include "avengine/AVDevice.h"

namespace avengine::devices {

/// The pictures of one capture target on one connection: a monitor or a region of the desktop
/// (without the excluded windows) or a window's own content. A monitor that is gone gives the
/// primary one; a region is clipped to the screen. Used on the connection's thread.
class TargetPicture {
public:
    enum class Result {
        Taken,
        /// Nothing to show: the region lies outside the screen.
        Empty,
        /// The shared window no longer exists.
        WindowGone,
        /// The connection to the server broke.
        Failed,
    };

    explicit TargetPicture(XConnection& connection);

    /// From the next picture on.
    void setTarget(const AVCaptureTarget& target);
    void setExcludedWindows(const std::vector<uint64_t>& windows);
    const AVCaptureTarget& target() const { return m_target; }

    Result take(BgrCanvas& canvas);
    /// After WindowGone: the monitor the window was mostly on (the primary one when unknown),
    /// to go on with.
    AVCaptureTarget monitorOfLostWindow();

private:
    /// The desktop area of a monitor or region target, clipped to the screen.
    PixelRect askArea();
    void refreshArea(std::chrono::steady_clock::time_point now);
    /// The picture of m_area.
    Result takeArea(BgrCanvas& canvas);

    XConnection& m_connection;
    DrawableReader m_reader;
    AVCaptureTarget m_target;
    std::vector<uint64_t> m_excluded;
    /// Made for the current target's kind (declared after the reader they use).
    std::unique_ptr<DesktopComposer> m_desktop;
    std::unique_ptr<WindowPicture> m_window;
    /// Where the shared window was last seen.
    PixelRect m_lastWindowRect;
    /// The area of a monitor or region target, asked anew at most once a second: the monitors
    /// seldom change, and asking takes several round trips, too many for every picture.
    PixelRect m_area;
    std::chrono::steady_clock::time_point m_areaAskedAt;
    bool m_areaKnown = false;
};

}  // namespace avengine::devices
