#include "GdiScreenReader.h"

#include "WinWindowList.h"

namespace avengine::devices {

GdiScreenReader::~GdiScreenReader() {
    release();
}

bool GdiScreenReader::readDesktop(const PixelRect& area, BgrCanvas& canvas) {
    if (area.empty() || !reserve(area.width, area.height)) {
        return false;
    }
    const HDC screen = GetDC(nullptr);
    if (!screen) {
        return false;
    }
    // CAPTUREBLT takes layered windows too, as they are seen.
    const BOOL copied = BitBlt(m_memory, 0, 0, area.width, area.height, screen, area.left, area.top,
                               SRCCOPY | CAPTUREBLT);
    ReleaseDC(nullptr, screen);
    if (!copied) {
        return false;
    }
    GdiFlush();
    canvas.fromFourBytePixels(static_cast<const uint8_t*>(m_bits), area.width, area.height,
                              static_cast<std::ptrdiff_t>(area.width) * 4, 0, 1, 2);
    return true;
}

bool GdiScreenReader::readWindow(HWND window, BgrCanvas& canvas) {
    PixelRect rect;
    if (!desktopWindowRect(window, rect) || rect.empty() || !reserve(rect.width, rect.height)) {
        return false;
    }
    // PW_RENDERFULLCONTENT (2) also draws content that the compositor renders.
    constexpr UINT kRenderFullContent = 2;
    if (!PrintWindow(window, m_memory, kRenderFullContent)) {
        // Systems without the full-content rendering draw the plain way, or not at all: then
        // the window's pixels are copied from its own device context as they are seen.
        const HDC own = GetWindowDC(window);
        const BOOL copied =
            own && BitBlt(m_memory, 0, 0, rect.width, rect.height, own, 0, 0, SRCCOPY);
        if (own) {
            ReleaseDC(window, own);
        }
        if (!copied) {
            return false;
        }
    }
    GdiFlush();
    canvas.fromFourBytePixels(static_cast<const uint8_t*>(m_bits), rect.width, rect.height,
                              static_cast<std::ptrdiff_t>(rect.width) * 4, 0, 1, 2);
    return true;
}

bool GdiScreenReader::reserve(int width, int height) {
    if (m_bitmap && width == m_width && height == m_height) {
        return true;
    }
    release();
    m_memory = CreateCompatibleDC(nullptr);
    if (!m_memory) {
        return false;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // Negative: rows top to bottom, as the frames have them.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    m_bitmap = CreateDIBSection(m_memory, &info, DIB_RGB_COLORS, &m_bits, nullptr, 0);
    if (!m_bitmap) {
        release();
        return false;
    }
    m_previous = SelectObject(m_memory, m_bitmap);
    m_width = width;
    m_height = height;
    return true;
}

void GdiScreenReader::release() {
    if (m_memory && m_previous) {
        SelectObject(m_memory, m_previous);
    }
    if (m_bitmap) {
        DeleteObject(m_bitmap);
    }
    if (m_memory) {
        DeleteDC(m_memory);
    }
    m_memory = nullptr;
    m_bitmap = nullptr;
    m_previous = nullptr;
    m_bits = nullptr;
    m_width = 0;
    m_height = 0;
}

}  // namespace avengine::devices
