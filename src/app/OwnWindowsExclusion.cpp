#include "app/OwnWindowsExclusion.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

#include "platform/CaptureExclusion.h"

OwnWindowsExclusion::OwnWindowsExclusion(ExcludeInCapture excludeInCapture, QObject* parent)
    : QObject(parent), m_excludeInCapture(std::move(excludeInCapture)) {
    qApp->installEventFilter(this);
}

bool OwnWindowsExclusion::eventFilter(QObject* watched, QEvent* event) {
    // A window is shown, or gets its native window (a message box's before it shows).
    if ((event->type() == QEvent::Show || event->type() == QEvent::PlatformSurface) &&
        watched->isWindowType()) {
        update();
    }
    return false;
}

void OwnWindowsExclusion::update() {
    std::set<std::uint64_t> inCapture;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        // Only windows that have their native window already: asking for the id would create it.
        if (window->handle() == nullptr) {
            continue;
        }
        const auto id = static_cast<std::uint64_t>(window->winId());
        if (m_excludedBySystem.count(id) != 0) {
            continue;
        }
        if (platform::excludeFromScreenCapture(static_cast<std::uintptr_t>(id))) {
            m_excludedBySystem.insert(id);
        } else {
            inCapture.insert(id);
        }
    }
    // Ids of closed windows drop out here; the capture ignores ids of windows that no longer
    // exist anyway.
    if (inCapture != m_excludedInCapture) {
        m_excludedInCapture = inCapture;
        m_excludeInCapture(std::vector<std::uint64_t>(inCapture.begin(), inCapture.end()));
    }
}
