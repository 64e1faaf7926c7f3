#pragma once

#include <string>
#include <string_view>

namespace platform {

/// A small 24-bit BMP picture whose square pattern is derived from `seed`: stands in for the room
/// pictures and share codes that the client shows (Qt reads BMP without plugins).
std::string patternBitmap(std::string_view seed, int cells = 21, int cellPixels = 5);

/// A small 24-bit BMP picture for avatars and room pictures: a soft two-tone diagonal in a colour
/// chosen by `seed`, with a pale disc in the middle, so that different seeds look different
/// without looking like a share code.
std::string portraitBitmap(std::string_view seed, int size = 96);

}  // namespace platform
