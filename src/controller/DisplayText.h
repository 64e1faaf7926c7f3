#pragma once

#include <QString>

/// Cuts `value` so that its display width is at most `maxLen`, where each CJK ideograph
/// (U+4E00 to U+9FA5) counts two and every other UTF-16 code unit one. Returns `value` unchanged
/// when it fits, else its longest prefix that fits (empty when nothing fits).
QString cutToDisplayWidth(const QString& value, int maxLen);

/// Cuts `value` to at most `maxChars` characters (Unicode code points, so that no character is
/// split), the last of them "…" when anything was cut. Returns `value` unchanged when it fits.
QString cutWithEllipsis(const QString& value, int maxChars);
