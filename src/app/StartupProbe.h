#pragma once

class QQuickWindow;

/// When the environment variable VANTREL_STARTUP_PROBE is set: once `window` has put its first
/// frame on the screen, prints "first-frame" on standard output and ends the program. The
/// start-up benchmark times a start through it; otherwise it does nothing.
void quitAfterFirstFrameWhenProbed(QQuickWindow* window);
