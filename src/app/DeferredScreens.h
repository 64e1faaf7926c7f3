#pragma once

class QQuickWindow;

/// Has the main window build its room list and live screen (sets its "screens_ready" property)
/// once its first frame is on the screen, or after a second if no frame comes (a window that
/// opened hidden), so that the login screen shows without waiting for them. GUI thread; what it
/// connects goes with the window.
void buildScreensAfterFirstFrame(QQuickWindow* window);
