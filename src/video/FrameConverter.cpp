#include "video/FrameConverter.h"

namespace {

inline void copySwapped(const std::uint8_t* from, std::uint8_t* to) {
    to[0] = from[2];
    to[1] = from[1];
    to[2] = from[0];
}

void convertUpright(const std::uint8_t* source, std::size_t pixels, std::uint8_t* target) {
    for (std::size_t index = 0; index < pixels; ++index) {
        copySwapped(source + 3 * index, target + 3 * index);
    }
}

void convertHalfTurn(const std::uint8_t* source, std::size_t pixels, std::uint8_t* target) {
    // Reading the source backwards pixel by pixel is exactly a half turn of the image.
    for (std::size_t index = 0; index < pixels; ++index) {
        copySwapped(source + 3 * (pixels - 1 - index), target + 3 * index);
    }
}

// Quarter turns walk the source by columns; tiles keep both sides inside the cache.
constexpr int kTile = 32;

void convertQuarterTurn(const std::uint8_t* source, int width, int height, bool clockwise,
                        std::uint8_t* target) {
    const std::size_t sourceStride = 3 * static_cast<std::size_t>(width);
    const std::size_t targetStride = 3 * static_cast<std::size_t>(height);
    for (int tileRow = 0; tileRow < height; tileRow += kTile) {
        const int rowEnd = tileRow + kTile < height ? tileRow + kTile : height;
        for (int tileColumn = 0; tileColumn < width; tileColumn += kTile) {
            const int columnEnd = tileColumn + kTile < width ? tileColumn + kTile : width;
            for (int row = tileRow; row < rowEnd; ++row) {
                const std::uint8_t* sourceRow =
                    source + sourceStride * static_cast<std::size_t>(row);
                for (int column = tileColumn; column < columnEnd; ++column) {
                    // Clockwise: source (row, column) lands in output row `column`, at the place
                    // counted from the bottom. Counter-clockwise: output row (width-1-column).
                    const std::size_t targetRow =
                        clockwise ? static_cast<std::size_t>(column)
                                  : static_cast<std::size_t>(width - 1 - column);
                    const std::size_t targetColumn =
                        clockwise ? static_cast<std::size_t>(height - 1 - row)
                                  : static_cast<std::size_t>(row);
                    copySwapped(sourceRow + 3 * static_cast<std::size_t>(column),
                                target + targetStride * targetRow + 3 * targetColumn);
                }
            }
        }
    }
}

}  // namespace

void convertBgrFrame(const std::uint8_t* source, int width, int height, int rotation,
                     std::uint8_t* target) {
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    switch (rotation) {
        case 1:
            convertQuarterTurn(source, width, height, true, target);
            break;
        case 2:
            convertHalfTurn(source, pixels, target);
            break;
        case 3:
            convertQuarterTurn(source, width, height, false, target);
            break;
        default:
            convertUpright(source, pixels, target);
            break;
    }
}
