#pragma once

#include <cstdint>
#include <vector>

#include "BgrCanvas.h"

namespace avengine::devices {

/// Scales `picture` down to fit maxWidth x maxHeight with its aspect kept (never up, and at
/// least one pixel each way), each pixel the average of the source pixels it covers (a box
/// filter), into `bgr` (BGR24, rows of 3 * width bytes), width and height.
void scaleToFit(const BgrCanvas& picture, int maxWidth, int maxHeight, std::vector<uint8_t>& bgr,
                int& width, int& height);

}  // namespace avengine::devices
