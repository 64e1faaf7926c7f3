#include "app/Fonts.h"

#include <QFont>
#include <QQuickWindow>
#include <QStringList>

void installFontFallbacks() {
    // The screens name the Windows font; on other desktops the same texts need a CJK font that is
    // present, tried in this order. Viewers' names and chat carry emoji, which no CJK font has:
    // the colour emoji font comes first, the outline one only where the colour one is missing.
    const QStringList fallbacks = {QStringLiteral("WenQuanYi Micro Hei"),
                                   QStringLiteral("Noto Sans CJK SC"),
                                   QStringLiteral("Droid Sans Fallback"),
                                   QStringLiteral("Noto Color Emoji"), QStringLiteral("Symbola")};
    QFont::insertSubstitutions(QStringLiteral("微软雅黑"), fallbacks);
    QFont::insertSubstitutions(QStringLiteral("Microsoft YaHei"), fallbacks);
}

void useNativeTextRendering() {
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
}
