#pragma once

#include <cstddef>
#include <cstdint>

/// Turns a frame of packed blue-green-red pixels upright and into red-green-blue order, in one
/// pass. `rotation` counts clockwise quarter turns (0 to 3); `target` must hold 3 * width * height
/// bytes and receives the image with (width, height) swapped for rotations 1 and 3.
///
/// Rotation 1 makes output row x the source column x read from the bottom row up; rotation 3 makes
/// output row r the source column (width - 1 - r) read from the top down; rotation 2 is a half
/// turn.
void convertBgrFrame(const std::uint8_t* source, int width, int height, int rotation,
                     std::uint8_t* target);
