#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "PixelRect.h"

namespace avengine::devices {

/// A picture in the frame format of the backends: BGR24, rows top to bottom, 3 * width bytes
/// per row. Its buffer is kept across resizes, so a capture of steady size allocates once.
class BgrCanvas {
public:
    void resize(int width, int height);
    int width() const { return m_width; }
    int height() const { return m_height; }
    uint8_t* data() { return m_pixels.data(); }
    const uint8_t* data() const { return m_pixels.data(); }
    size_t byteSize() const { return static_cast<size_t>(m_width) * m_height * 3; }
    uint8_t* row(int y) { return m_pixels.data() + static_cast<size_t>(y) * m_width * 3; }
    const uint8_t* row(int y) const {
        return m_pixels.data() + static_cast<size_t>(y) * m_width * 3;
    }

    /// Takes a picture of four bytes a pixel (rows `stride` bytes apart, top to bottom; negative
    /// for a picture stored bottom up, `pixels` then its top row), whose
    /// blue, green and red bytes lie at the given offsets within each pixel, at its size.
    void fromFourBytePixels(const uint8_t* pixels, int width, int height, std::ptrdiff_t stride,
                            int blue, int green, int red);
    /// Paints `rect` (clipped to the canvas) black.
    void fillBlack(const PixelRect& rect);
    /// Copies the pixels of `source` at `rect` (in this canvas's coordinates; the source's
    /// top left corner lies at sourceLeft, sourceTop of them) into the same place here. Only
    /// what both canvases hold is copied.
    void copyFrom(const BgrCanvas& source, int sourceLeft, int sourceTop, const PixelRect& rect);

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_pixels;
};

}  // namespace avengine::devices
