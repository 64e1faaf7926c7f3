#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// A 24-bit BMP picture of the QR code of `text`, each module `modulePixels` wide, with the
/// blank border readers need; none when the text is too long for a QR code.
std::optional<std::string> qrCodeBitmap(const std::string& text, int modulePixels = 6);

/// A small 24-bit BMP picture for avatars and room pictures: a soft two-tone diagonal in a colour
/// chosen by `seed`, with a pale disc in the middle, so that different seeds look different
/// without looking like a share code.
std::string portraitBitmap(std::string_view seed, int size = 96);

}  // namespace platform
