#include "app/DeferredScreens.h"

#include <QQuickWindow>
#include <QTimer>
#include <memory>

namespace {
constexpr int kNoFrameFallbackMs = 1000;
}

void buildScreensAfterFirstFrame(QQuickWindow* window) {
    if (window == nullptr) {
        return;
    }
    auto firstFrame = std::make_shared<QMetaObject::Connection>();
    const auto build = [window, firstFrame] {
        QObject::disconnect(*firstFrame);
        window->setProperty("screens_ready", true);
    };
    // frameSwapped comes from the render thread; the queued call builds on the GUI thread, after
    // the event that delivered the frame, so the frame itself is not held up.
    *firstFrame =
        QObject::connect(window, &QQuickWindow::frameSwapped, window, build, Qt::QueuedConnection);
    QTimer::singleShot(kNoFrameFallbackMs, window, build);
}
