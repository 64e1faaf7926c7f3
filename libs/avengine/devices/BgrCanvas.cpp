/*
 * Converts pixel data into the canvas's BGR24 layout and paints or copies clipped rectangles
 * within it. resize() sets the size that row(), fillBlack() and copyFrom() index by. Both
 * rectangle operations first clip to what exists, so callers may pass rectangles that reach past
 * either canvas.
 */
#include "BgrCanvas.h"

#include <cstring>

namespace avengine::devices {

void BgrCanvas::resize(int width, int height) {
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    // The buffer only grows, so shrinking and then growing back to an earlier size allocates
    // nothing.
    if (m_pixels.size() < byteSize()) {
        m_pixels.resize(byteSize());
    }
}

void BgrCanvas::fromFourBytePixels(const uint8_t* pixels, int width, int height,
                                   std::ptrdiff_t stride, int blue, int green, int red) {
    resize(width, height);
    for (int y = 0; y < height; ++y) {
        // With a negative stride this steps upward in memory from the top row of a bottom-up
        // picture.
        const uint8_t* in = pixels + y * stride;
        uint8_t* out = row(y);
        for (int x = 0; x < width; ++x, in += 4, out += 3) {
            out[0] = in[blue];
            out[1] = in[green];
            out[2] = in[red];
        }
    }
}

void BgrCanvas::fillBlack(const PixelRect& rect) {
    const PixelRect area = rect.intersected({0, 0, m_width, m_height});
    for (int y = area.top; y < area.bottom(); ++y) {
        std::memset(row(y) + static_cast<size_t>(area.left) * 3, 0,
                    static_cast<size_t>(area.width) * 3);
    }
}

// With a 50x50 canvas, a 20x10 source placed at 10,5 and a rect covering the whole canvas, the
// area is x 10 to 30, y 5 to 15. Canvas row 5 then reads source row 0, and copying starts at
// source column 0.
void BgrCanvas::copyFrom(const BgrCanvas& source, int sourceLeft, int sourceTop,
                         const PixelRect& rect) {
    const PixelRect area =
        rect.intersected({0, 0, m_width, m_height})
            .intersected({sourceLeft, sourceTop, source.width(), source.height()});
    for (int y = area.top; y < area.bottom(); ++y) {
        std::memcpy(row(y) + static_cast<size_t>(area.left) * 3,
                    source.row(y - sourceTop) + static_cast<size_t>(area.left - sourceLeft) * 3,
                    static_cast<size_t>(area.width) * 3);
    }
}

}  // namespace avengine::devices
