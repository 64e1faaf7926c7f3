#pragma once

#include <string>
#include <string_view>

namespace platform {

/// A small 24-bit BMP picture whose square pattern is derived from `seed`: stands in for the room
/// pictures and share codes that the client shows (Qt reads BMP without plugins).
std::string patternBitmap(std::string_view seed, int cells = 21, int cellPixels = 5);

}  // namespace platform
