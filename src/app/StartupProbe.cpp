#include "app/StartupProbe.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <cstdio>

void quitAfterFirstFrameWhenProbed(QQuickWindow* window) {
    if (window == nullptr || qEnvironmentVariableIsEmpty("VANTREL_STARTUP_PROBE")) {
        return;
    }
    // frameSwapped comes from the render thread; the queued call brings it to the GUI thread,
    // where the first one ends the program (later ones, already queued, say nothing).
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            static bool told = false;
            if (!told) {
                told = true;
                std::fputs("first-frame\n", stdout);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            }
        },
        Qt::QueuedConnection);
}
