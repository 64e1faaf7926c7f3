#include "video/FrameConverter.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VANTREL_FRAME_SSE2 1
#endif

namespace {

inline void copySwapped(const std::uint8_t* from, std::uint8_t* to) {
    to[0] = from[2];
    to[1] = from[1];
    to[2] = from[0];
}

void convertUpright(const std::uint8_t* source, std::size_t bytes, std::uint8_t* target) {
    std::size_t done = 0;
#if VANTREL_FRAME_SSE2
    // Five pixels per step: each 16-byte load holds them whole, blue and red trade places by
    // two-byte shifts of the register, and the 16th byte (the start of the next pixel, still
    // unconverted) is rewritten by the following step. Stops where a 16-byte store would pass
    // the end of the frame.
    const __m128i green = _mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0);
    const __m128i first = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0);
    const __m128i third = _mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0);
    for (; done + 16 <= bytes; done += 15) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + done));
        const __m128i swapped =
            _mm_or_si128(_mm_and_si128(pixels, green),
                         _mm_or_si128(_mm_and_si128(_mm_srli_si128(pixels, 2), first),
                                      _mm_and_si128(_mm_slli_si128(pixels, 2), third)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + done), swapped);
    }
#endif
    for (; done + 3 <= bytes; done += 3) {
        copySwapped(source + done, target + done);
    }
}

// Quarter turns walk the source by columns; tiles keep both sides inside the cache. Each output
// row segment is written front to back.
constexpr int kTile = 16;

void convertQuarterTurn(const std::uint8_t* source, int width, int height, bool clockwise,
                        std::uint8_t* target) {
    const std::size_t sourceStride = 3 * static_cast<std::size_t>(width);
    const std::size_t targetStride = 3 * static_cast<std::size_t>(height);
    for (int tileRow = 0; tileRow < height; tileRow += kTile) {
        const int rowEnd = std::min(tileRow + kTile, height);
        for (int tileColumn = 0; tileColumn < width; tileColumn += kTile) {
            const int columnEnd = std::min(tileColumn + kTile, width);
            for (int column = tileColumn; column < columnEnd; ++column) {
                // Clockwise: source column x becomes output row x, read from the bottom up, so
                // source row r lands at output column (height-1-r). Counter-clockwise: source
                // column x becomes output row (width-1-x), read from the top down.
                const std::size_t targetRow = clockwise
                                                  ? static_cast<std::size_t>(column)
                                                  : static_cast<std::size_t>(width - 1 - column);
                const std::uint8_t* from = source + 3 * static_cast<std::size_t>(column);
                std::uint8_t* rowStart = target + targetStride * targetRow;
                if (clockwise) {
                    std::uint8_t* to = rowStart + 3 * static_cast<std::size_t>(height - rowEnd);
                    for (int row = rowEnd - 1; row >= tileRow; --row, to += 3) {
                        copySwapped(from + sourceStride * static_cast<std::size_t>(row), to);
                    }
                } else {
                    std::uint8_t* to = rowStart + 3 * static_cast<std::size_t>(tileRow);
                    for (int row = tileRow; row < rowEnd; ++row, to += 3) {
                        copySwapped(from + sourceStride * static_cast<std::size_t>(row), to);
                    }
                }
            }
        }
    }
}

}  // namespace

void convertBgrFrame(const std::uint8_t* source, int width, int height, int rotation,
                     std::uint8_t* target) {
    const std::size_t bytes =
        3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    switch (rotation) {
        case 1:
            convertQuarterTurn(source, width, height, true, target);
            break;
        case 2:
            // A half turn reverses the pixel order and the swap reverses each pixel's bytes:
            // together that is the whole frame read backwards.
            std::reverse_copy(source, source + bytes, target);
            break;
        case 3:
            convertQuarterTurn(source, width, height, false, target);
            break;
        default:
            convertUpright(source, bytes, target);
            break;
    }
}
