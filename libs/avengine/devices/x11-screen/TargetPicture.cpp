/*
 * Holds the picture source for the current target. A window target whose id parses gets a
 * WindowPicture; monitor and region targets get a DesktopComposer. Both share the one
 * DrawableReader. For desktop targets, the clipped area is cached for a second: take refreshes it
 * when it is stale and retries once after a failure. The excluded list is kept here so that a
 * composer made later starts with it.
 */
#include "TargetPicture.h"

#include "CaptureSourceIds.h"
#include "MonitorList.h"

namespace avengine::devices {
namespace {

constexpr std::chrono::seconds kAreaLifetime{1};

}  // namespace

TargetPicture::TargetPicture(XConnection& connection)
    : m_connection(connection), m_reader(connection) {
    // Builds the picture source for the default target, so that a composer exists for takeArea
    // before the first take.
    setTarget(m_target);
}

void TargetPicture::setTarget(const AVCaptureTarget& target) {
    m_target = target;
    // Forces the next take to ask for the area anew, as the monitor or region may have changed.
    m_areaKnown = false;
    uint64_t window = 0;
    // A Window target whose id does not parse falls to the desktop branch below. m_window stays
    // null, so take reports WindowGone.
    if (target.kind == AVCaptureTarget::Window && parseWindowSourceId(target.sourceId, window)) {
        // Dropping the composer also ends its redirection of the root's children.
        m_desktop.reset();
        m_window =
            std::make_unique<WindowPicture>(m_connection, m_reader, static_cast<Window>(window));
        m_lastWindowRect = {};
        return;
    }
    m_window.reset();
    // An existing composer is kept across monitor and region changes, along with its redirection
    // and exclusions.
    if (!m_desktop) {
        m_desktop = std::make_unique<DesktopComposer>(m_connection, m_reader);
        m_desktop->setExcludedWindows(m_excluded);
    }
}

void TargetPicture::setExcludedWindows(const std::vector<uint64_t>& windows) {
    // Stored even without a composer, so a composer made by a later setTarget gets the same list.
    m_excluded = windows;
    if (m_desktop) {
        m_desktop->setExcludedWindows(m_excluded);
    }
}

TargetPicture::Result TargetPicture::take(BgrCanvas& canvas) {
    if (m_target.kind == AVCaptureTarget::Window) {
        if (!m_window) {
            return Result::WindowGone;
        }
        const WindowPicture::Result result = m_window->take(canvas);
        // A picture that yields an empty rect does not overwrite the last known position, which
        // monitorOfLostWindow needs.
        if (!m_window->lastRect().empty()) {
            m_lastWindowRect = m_window->lastRect();
        }
        return result == WindowPicture::Result::Taken  ? Result::Taken
               : result == WindowPicture::Result::Gone ? Result::WindowGone
                                                       : Result::Failed;
    }
    const auto now = std::chrono::steady_clock::now();
    // For example, with the area asked at time t, a take at t+0.4 s reuses m_area, while a take at
    // t+1.0 s asks again.
    if (!m_areaKnown || now - m_areaAskedAt >= kAreaLifetime) {
        refreshArea(now);
    }
    Result result = takeArea(canvas);
    // The retry happens only while the connection lives, and at most once per take.
    if (result == Result::Failed && m_connection.alive()) {
        // The screen may have shrunk since the area was asked: ask again and try once more.
        refreshArea(now);
        result = takeArea(canvas);
    }
    return result;
}

TargetPicture::Result TargetPicture::takeArea(BgrCanvas& canvas) {
    if (!m_connection.alive()) {
        return Result::Failed;
    }
    // A region lying wholly outside the screen reports Empty, not Failed, so take does not retry
    // it.
    if (m_area.empty()) {
        return Result::Empty;
    }
    return m_desktop->take(m_area, canvas) ? Result::Taken : Result::Failed;
}

void TargetPicture::refreshArea(std::chrono::steady_clock::time_point now) {
    m_area = askArea();
    m_areaAskedAt = now;
    m_areaKnown = true;
}

PixelRect TargetPicture::askArea() {
    PixelRect area;
    if (m_target.kind == AVCaptureTarget::Region) {
        // Right and bottom are exclusive edges here: left 100 and right 300 give a width of 200.
        area = {m_target.left, m_target.top, m_target.right - m_target.left,
                m_target.bottom - m_target.top};
    } else {
        std::string name;
        // The parse result is ignored. An id that does not parse leaves the name empty, which
        // findMonitor maps to the primary.
        parseMonitorSourceId(m_target.sourceId, name);
        const std::vector<Monitor> monitors = listMonitors(m_connection);
        if (const Monitor* monitor = findMonitor(monitors, name)) {
            area = monitor->rect;
        }
    }
    // For example, a region spanning x 1800 to 2100 on a screen 1920 wide becomes 1800 to 1920, a
    // width of 120.
    return area.intersected(screenRect(m_connection));
}

AVCaptureTarget TargetPicture::monitorOfLostWindow() {
    const std::vector<Monitor> monitors = listMonitors(m_connection);
    AVCaptureTarget target;
    target.kind = AVCaptureTarget::Monitor;
    // If m_lastWindowRect was never set, this gives the primary. If there are no monitors,
    // sourceId keeps its default.
    if (const Monitor* monitor = monitorMostlyHolding(monitors, m_lastWindowRect)) {
        target.sourceId = monitorSourceId(monitor->name);
    }
    return target;
}

}  // namespace avengine::devices
