#include "BitmapImage.h"

#include "Crypto.h"

#include <cstdint>

namespace platform {

namespace {

void putLittleEndian(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

}  // namespace

std::string patternBitmap(std::string_view seed, int cells, int cellPixels) {
    const std::string digest = sha256Hex(seed);  // 256 bits of pattern, reused cyclically
    const int size = cells * cellPixels;
    const int rowBytes = (size * 3 + 3) & ~3;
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
    for (int y = 0; y < size; ++y) {
        std::string row;
        for (int x = 0; x < size; ++x) {
            const int cell = (y / cellPixels) * cells + x / cellPixels;
            const char nibble = digest[static_cast<size_t>(cell / 4) % digest.size()];
            const int value = nibble <= '9' ? nibble - '0' : nibble - 'a' + 10;
            const bool dark = ((value >> (cell % 4)) & 1) != 0;
            row.append(3, dark ? '\0' : '\xFF');
        }
        row.resize(static_cast<size_t>(rowBytes), '\0');
        out += row;
    }
    return out;
}

}  // namespace platform
