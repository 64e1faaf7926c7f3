#pragma once

// A time code drawn into a picture as black and white blocks, so that whoever receives the
// picture (another process, after encoding, sending, decoding and scaling) can read when it
// was taken and compute the latency glass to glass. Header-only: the test-pattern camera
// stamps it; tests and benchmarks read it.
//
// Layout: a band across the full width at the top of the picture, two rows of 24 cells,
// each cell 1/24 of the width and 1/16 of the height (26 x 30 pixels at 640 x 480, still
// 6 x 7 after scaling to a quarter of each side). Each row starts with a white and a black
// cell, the references for reading; the other 44 cells carry, in order, a fixed 1010, the
// 32 bits of the value (most significant first) and a CRC-8 of the value's four bytes.
// Cell positions are fractions of the picture size, so any scaling keeps them.

#include <time.h>

#include <cstdint>

namespace avengine::timecode {

namespace detail {

constexpr int kColumns = 24;
constexpr int kRows = 2;
/// Height of a row as a fraction of the picture height (1 / kRowDivisor).
constexpr int kRowDivisor = 16;
constexpr int kReferenceCells = 2;
constexpr int kPayloadBits = 44;
constexpr uint32_t kMarker = 0xA;  // 1010
/// Below this difference between the white and the black reference there is no code.
constexpr int kMinContrast = 64;

inline uint8_t crc8(uint32_t value) {
    uint8_t crc = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        crc ^= static_cast<uint8_t>(value >> shift);
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
        }
    }
    return crc;
}

/// The 44 payload bits, first cell first, as the low bits of a 64-bit word.
inline uint64_t payload(uint32_t milliseconds) {
    return (static_cast<uint64_t>(kMarker) << 40) | (static_cast<uint64_t>(milliseconds) << 8) |
           crc8(milliseconds);
}

struct Cell {
    int left;
    int top;
    int right;
    int bottom;
};

inline Cell cell(int width, int height, int row, int column) {
    return Cell{column * width / kColumns, row * height / kRowDivisor,
                (column + 1) * width / kColumns, (row + 1) * height / kRowDivisor};
}

/// Mean brightness (0..255) of the middle half of a cell in each direction.
inline int brightness(const uint8_t* bgr, int stride, const Cell& c) {
    const int marginX = (c.right - c.left) / 4;
    const int marginY = (c.bottom - c.top) / 4;
    long sum = 0;
    long count = 0;
    for (int y = c.top + marginY; y < c.bottom - marginY; ++y) {
        const uint8_t* row = bgr + static_cast<long>(y) * stride;
        for (int x = c.left + marginX; x < c.right - marginX; ++x) {
            const uint8_t* pixel = row + x * 3;
            sum += pixel[0] + 2 * pixel[1] + pixel[2];
            count += 4;
        }
    }
    return count > 0 ? static_cast<int>(sum / count) : -1;
}

/// Cell index (0..kRows*kColumns) of payload bit `bit`, skipping each row's references.
inline void payloadCell(int bit, int& row, int& column) {
    constexpr int perRow = kColumns - kReferenceCells;
    row = bit / perRow;
    column = kReferenceCells + bit % perRow;
}

}  // namespace detail

/// CLOCK_REALTIME in milliseconds modulo 2^32: the value to stamp.
inline uint32_t nowMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const uint64_t millis =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(millis);
}

/// Draws `milliseconds` into the top band of a BGR24 picture (rows top to bottom, `stride`
/// bytes apart). Pictures smaller than 48 x 32 are left alone.
inline void stamp(uint8_t* bgr, int width, int height, int stride, uint32_t milliseconds) {
    using namespace detail;
    if (width < 2 * kColumns || height < 2 * kRowDivisor) {
        return;
    }
    const uint64_t bits = payload(milliseconds);
    const auto fill = [&](const Cell& c, uint8_t value) {
        for (int y = c.top; y < c.bottom; ++y) {
            uint8_t* row = bgr + static_cast<long>(y) * stride;
            for (int x = c.left * 3; x < c.right * 3; ++x) {
                row[x] = value;
            }
        }
    };
    for (int row = 0; row < kRows; ++row) {
        fill(cell(width, height, row, 0), 255);
        fill(cell(width, height, row, 1), 0);
    }
    for (int bit = 0; bit < kPayloadBits; ++bit) {
        int row = 0;
        int column = 0;
        payloadCell(bit, row, column);
        const bool set = (bits >> (kPayloadBits - 1 - bit)) & 1u;
        fill(cell(width, height, row, column), set ? 255 : 0);
    }
}

/// Reads a stamped time code; false when the picture carries none or it does not check out
/// (references without contrast, a cell neither clearly black nor white, marker or CRC wrong).
inline bool read(const uint8_t* bgr, int width, int height, int stride, uint32_t& milliseconds) {
    using namespace detail;
    if (!bgr || width < 2 * kColumns || height < 2 * kRowDivisor) {
        return false;
    }
    int white = 255;
    int black = 0;
    for (int row = 0; row < kRows; ++row) {
        const int rowWhite = brightness(bgr, stride, cell(width, height, row, 0));
        const int rowBlack = brightness(bgr, stride, cell(width, height, row, 1));
        if (rowWhite - rowBlack < kMinContrast) {
            return false;
        }
        white = row == 0 ? rowWhite : (rowWhite < white ? rowWhite : white);
        black = row == 0 ? rowBlack : (rowBlack > black ? rowBlack : black);
    }
    const int threshold = (white + black) / 2;
    const int doubt = (white - black) / 4;
    uint64_t bits = 0;
    for (int bit = 0; bit < kPayloadBits; ++bit) {
        int row = 0;
        int column = 0;
        payloadCell(bit, row, column);
        const int level = brightness(bgr, stride, cell(width, height, row, column));
        if (level > threshold - doubt && level < threshold + doubt) {
            return false;
        }
        bits = (bits << 1) | (level >= threshold ? 1u : 0u);
    }
    const uint32_t value = static_cast<uint32_t>(bits >> 8);
    if ((bits >> 40) != kMarker || static_cast<uint8_t>(bits & 0xFF) != crc8(value)) {
        return false;
    }
    milliseconds = value;
    return true;
}

}  // namespace avengine::timecode
