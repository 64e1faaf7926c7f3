#pragma once

#include <cstdint>
#include <vector>

/// How converted pixels lie in memory, named after the QImage formats that read them as they are.
enum class FrameLayout {
    Rgb24,   ///< 3 bytes a pixel: red, green, blue (QImage::Format_RGB888)
    Xrgb32,  ///< 4 bytes a pixel: blue, green, red, 0xFF (QImage::Format_RGB32)
};

int bytesPerPixel(FrameLayout layout);

/// Which code turns the pixels: the plain one works everywhere; the SSSE3 one only where the
/// processor has SSSE3; Fastest takes the best the processor offers (looked up once).
enum class ConversionCode { Plain, Ssse3, Fastest };

/// True when this processor can run ConversionCode::Ssse3.
bool ssse3Available();

/// Turns a frame of packed blue-green-red pixels upright into `target` (resized to fit) and says
/// how it laid the pixels out. `rotation` counts clockwise quarter turns (0 to 3); the image has
/// (width, height) swapped for rotations 1 and 3. Upright and quarter-turned frames get 32-bit
/// pixels (Xrgb32): Qt paints those without converting them first (a quarter of the time of
/// 24-bit ones), and a transpose moves them four at a time. A half turn reads the frame
/// backwards (Rgb24).
///
/// Rotation 1 makes output row x the source column x read from the bottom row up; rotation 3
/// makes output row r the source column (width - 1 - r) read from the top down; rotation 2 is a
/// half turn.
FrameLayout convertBgrFrame(const std::uint8_t* source, int width, int height, int rotation,
                            std::vector<std::uint8_t>& target,
                            ConversionCode code = ConversionCode::Fastest);
