/*
 * Cuts text for display, either by a width in which CJK ideographs count double or by a count of
 * code points with a trailing ellipsis.
 */
#include "controller/DisplayText.h"

#include <QVector>
#include <algorithm>

namespace {

int displayWidth(const QString& text) {
    int width = 0;
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        // A surrogate pair counts 2, one for each UTF-16 unit.
        width += unit >= 0x4E00 && unit <= 0x9FA5 ? 2 : 1;
    }
    return width;
}

}  // namespace

QString cutToDisplayWidth(const QString& value, int maxLen) {
    // Tries prefixes from the longest down. For "中文ab" with maxLen 4, the widths are 6, 5 and then
    // 4, so "中文" is returned; a negative maxLen returns empty.
    for (int length = value.size(); length >= 0; --length) {
        const QString prefix = value.left(length);
        if (displayWidth(prefix) <= maxLen) {
            return prefix;
        }
    }
    return QString();
}

QString cutWithEllipsis(const QString& value, int maxChars) {
    const QVector<uint> characters = value.toUcs4();
    if (characters.size() <= maxChars) {
        return value;
    }
    // When maxChars is 0 or 1, the result is the ellipsis alone.
    const int kept = std::max(maxChars - 1, 0);
    return QString::fromUcs4(characters.constData(), kept) + QChar(0x2026);
}
