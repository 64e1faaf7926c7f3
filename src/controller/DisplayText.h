#pragma once

#include <QString>

/// Cuts `value` so that its display width is at most `maxLen`, where each CJK ideograph
/// (U+4E00 to U+9FA5) counts two and every other UTF-16 code unit one. Returns `value` unchanged
/// when it fits, else its longest prefix that fits (empty when nothing fits).
QString cutToDisplayWidth(const QString& value, int maxLen);
