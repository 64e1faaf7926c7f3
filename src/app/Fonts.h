#pragma once

/// Lets the screens' font family "微软雅黑" resolve to a CJK font that is installed here, and the
/// emoji in viewers' names and chat to an emoji font, so that neither renders as boxes. Call once
/// on the GUI thread after the application object exists and before any QML is loaded.
void installFontFallbacks();
