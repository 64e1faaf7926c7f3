#include "BitmapImage.h"

#include "Crypto.h"

#include <qrencode.h>

#include <cstdint>
#include <memory>

namespace platform {

namespace {

void putLittleEndian(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

std::string bitmapHeader(int size, int rowBytes) {
    const uint32_t pixelBytes = static_cast<uint32_t>(rowBytes * size);
    std::string out;
    out.reserve(54 + pixelBytes);
    out += "BM";
    putLittleEndian(out, 54 + pixelBytes, 4);
    putLittleEndian(out, 0, 4);
    putLittleEndian(out, 54, 4);
    putLittleEndian(out, 40, 4);
    putLittleEndian(out, static_cast<uint32_t>(size), 4);
    putLittleEndian(out, static_cast<uint32_t>(size), 4);
    putLittleEndian(out, 1, 2);
    putLittleEndian(out, 24, 2);
    putLittleEndian(out, 0, 4);
    putLittleEndian(out, pixelBytes, 4);
    putLittleEndian(out, 2835, 4);
    putLittleEndian(out, 2835, 4);
    putLittleEndian(out, 0, 4);
    putLittleEndian(out, 0, 4);
    return out;
}

}  // namespace

std::string portraitBitmap(std::string_view seed, int size) {
    // Colours that read well next to the client's red and grey.
    static const uint8_t kPalette[][3] = {{0x4A, 0x90, 0xD9}, {0x3F, 0xA7, 0x8B},
                                          {0xE0, 0x8E, 0x3C}, {0x8E, 0x6B, 0xC8},
                                          {0xD9, 0x5B, 0x7A}, {0x5B, 0x7D, 0x99}};
    const std::string digest = sha256Hex(seed);
    const auto& colour = kPalette[static_cast<size_t>(digest[0]) % 6];
    const int rowBytes = (size * 3 + 3) & ~3;
    std::string out = bitmapHeader(size, rowBytes);
    const int centre = size / 2;
    const int radius = size / 4;
    for (int y = 0; y < size; ++y) {
        std::string row;
        for (int x = 0; x < size; ++x) {
            const bool lighter = x + y > size;
            const bool disc =
                (x - centre) * (x - centre) + (y - centre) * (y - centre) <= radius * radius;
            for (int channel = 2; channel >= 0; --channel) {  // BMP stores blue first
                const int base = colour[channel];
                const int value = disc      ? 255 - (255 - base) / 5
                                  : lighter ? base + (255 - base) / 4
                                            : base;
                row.push_back(static_cast<char>(value));
            }
        }
        row.resize(static_cast<size_t>(rowBytes), '\0');
        out += row;
    }
    return out;
}

std::optional<std::string> qrCodeBitmap(const std::string& text, int modulePixels) {
    // 8-bit mode keeps the address exactly as written (mixed case, punctuation); level M
    // survives a phone camera's blur and glare.
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code) {
        return std::nullopt;
    }
    const int quietModules = 4;  // the blank border readers need around the symbol
    const int modules = code->width + 2 * quietModules;
    const int size = modules * modulePixels;
    const int rowBytes = (size * 3 + 3) & ~3;
    std::string out = bitmapHeader(size, rowBytes);
    // BMP rows run from the bottom up; a flipped symbol would read as its mirror image.
    for (int y = size - 1; y >= 0; --y) {
        std::string row;
        const int moduleY = y / modulePixels - quietModules;
        for (int x = 0; x < size; ++x) {
            const int moduleX = x / modulePixels - quietModules;
            const bool inside =
                moduleX >= 0 && moduleY >= 0 && moduleX < code->width && moduleY < code->width;
            // The lowest bit of each module byte says dark.
            const bool dark = inside && (code->data[moduleY * code->width + moduleX] & 1) != 0;
            row.append(3, dark ? '\0' : '\xFF');
        }
        row.resize(static_cast<size_t>(rowBytes), '\0');
        out += row;
    }
    return out;
}

}  // namespace platform
