#pragma once

/// Lets the screens' font family "微软雅黑" resolve to a CJK font that is installed here, and the
/// emoji in viewers' names and chat to an emoji font, so that neither renders as boxes. Call once
/// on the GUI thread after the application object exists and before any QML is loaded.
void installFontFallbacks();

/// Draws the screens' texts as the desktop's other programs do, from glyph bitmaps, rather than
/// from signed distance fields. Chinese chat brings new glyphs all the time, and a distance field
/// costs several milliseconds per glyph to build and upload (a frame of 50 ms and more when a
/// busy room's second of chat arrives on a software renderer); the bitmaps cost a fraction of
/// that and of its memory. Call once before any QML is loaded.
void useNativeTextRendering();
