#include "video/FrameConverter.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VANTREL_FRAME_X86 1
#endif

namespace {

/// Where a quarter turn puts source pixel (x, y): output row and column.
struct QuarterTurn {
    int width;
    int height;
    bool clockwise;

    std::size_t row(int x) const { return static_cast<std::size_t>(clockwise ? x : width - 1 - x); }
    std::size_t column(int y) const {
        return static_cast<std::size_t>(clockwise ? height - 1 - y : y);
    }
};

// A quarter turn reads the source down its columns and writes the output along its rows, so it
// goes tile by tile: 256 source rows by 32 source columns. A tile's source (256 short runs of 96
// bytes) and its output (32 runs of 1 KiB, whole cache lines) stay in the cache while it is
// turned, and each output line is finished before the tile moves on. Measured on 1080p frames,
// this took the vector code from 4.2x to about 2.2x the time of a memcpy of the same bytes.
constexpr int kTileRows = 256;
constexpr int kTileColumns = 32;

/// The quarter turn of the pixels in columns [fromX, width) of rows [fromY, height), one by one.
void quarterTurnPlain(const std::uint8_t* source, const QuarterTurn& turn, int fromX, int fromY,
                      std::uint8_t* target) {
    const std::size_t sourceStride = 3 * static_cast<std::size_t>(turn.width);
    const std::size_t targetStride = 4 * static_cast<std::size_t>(turn.height);
    for (int tileY = fromY; tileY < turn.height; tileY += kTileRows) {
        const int tileYEnd = std::min(tileY + kTileRows, turn.height);
        for (int tileX = fromX; tileX < turn.width; tileX += kTileColumns) {
            const int tileXEnd = std::min(tileX + kTileColumns, turn.width);
            for (int x = tileX; x < tileXEnd; ++x) {
                std::uint8_t* row = target + targetStride * turn.row(x);
                for (int y = tileY; y < tileYEnd; ++y) {
                    const std::uint8_t* from = source + sourceStride * static_cast<std::size_t>(y) +
                                               3 * static_cast<std::size_t>(x);
                    std::uint8_t* to = row + 4 * turn.column(y);
                    to[0] = from[0];
                    to[1] = from[1];
                    to[2] = from[2];
                    to[3] = 0xFF;
                }
            }
        }
    }
}

/// Upright pixels [from, count) as 32-bit pixels, one by one.
void expandPlain(const std::uint8_t* source, std::size_t from, std::size_t count,
                 std::uint8_t* target) {
    for (std::size_t pixel = from; pixel < count; ++pixel) {
        const std::uint8_t* in = source + 3 * pixel;
        std::uint8_t* out = target + 4 * pixel;
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 0xFF;
    }
}

#if VANTREL_FRAME_X86
/// Four pixels of a row as four 32-bit pixels with an opaque fourth byte. A 16-byte load reads
/// the next pixel's bytes too, which is fine anywhere but at the very end of the frame, where
/// exactly 12 bytes are read.
__attribute__((target("ssse3"))) inline __m128i fourPixels(const std::uint8_t* from, bool atEnd,
                                                           __m128i spread, __m128i opaque) {
    __m128i bytes;
    if (atEnd) {
        std::uint32_t tail;
        std::memcpy(&tail, from + 8, 4);
        bytes = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)),
                                   _mm_cvtsi32_si128(static_cast<int>(tail)));
    } else {
        bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    }
    return _mm_or_si128(_mm_shuffle_epi8(bytes, spread), opaque);
}

/// The quarter turn of blocks of 4 × 4 pixels: four rows are read four pixels at a time, turned
/// into 32-bit pixels, transposed in registers, and each column goes out as one 16-byte store.
/// Covers columns [0, width & ~3) of rows [0, height & ~3), tile by tile.
__attribute__((target("ssse3"))) void quarterTurnSsse3(const std::uint8_t* source,
                                                       const QuarterTurn& turn,
                                                       std::uint8_t* target) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const std::size_t sourceStride = 3 * static_cast<std::size_t>(turn.width);
    const std::size_t targetStride = 4 * static_cast<std::size_t>(turn.height);
    const int blockWidth = turn.width & ~3;
    const int blockHeight = turn.height & ~3;
    for (int tileY = 0; tileY < blockHeight; tileY += kTileRows) {
        const int tileYEnd = std::min(tileY + kTileRows, blockHeight);
        for (int tileX = 0; tileX < blockWidth; tileX += kTileColumns) {
            const int tileXEnd = std::min(tileX + kTileColumns, blockWidth);
            for (int x = tileX; x < tileXEnd; x += 4) {
                for (int y = tileY; y < tileYEnd; y += 4) {
                    const std::uint8_t* from = source + sourceStride * static_cast<std::size_t>(y) +
                                               3 * static_cast<std::size_t>(x);
                    const bool lastBlock = y + 4 == turn.height && x + 4 == turn.width;
                    const __m128i r0 = fourPixels(from, false, spread, opaque);
                    const __m128i r1 = fourPixels(from + sourceStride, false, spread, opaque);
                    const __m128i r2 = fourPixels(from + 2 * sourceStride, false, spread, opaque);
                    const __m128i r3 =
                        fourPixels(from + 3 * sourceStride, lastBlock, spread, opaque);
                    // Transpose: column k holds source column x+k, its lanes the rows in the
                    // order they land. Clockwise, rows y..y+3 land right to left, so they go in
                    // reversed.
                    const __m128i a = turn.clockwise ? r3 : r0;
                    const __m128i b = turn.clockwise ? r2 : r1;
                    const __m128i c = turn.clockwise ? r1 : r2;
                    const __m128i d = turn.clockwise ? r0 : r3;
                    const __m128i t0 = _mm_unpacklo_epi32(a, b);
                    const __m128i t1 = _mm_unpacklo_epi32(c, d);
                    const __m128i t2 = _mm_unpackhi_epi32(a, b);
                    const __m128i t3 = _mm_unpackhi_epi32(c, d);
                    const __m128i columns[4] = {
                        _mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1),
                        _mm_unpacklo_epi64(t2, t3), _mm_unpackhi_epi64(t2, t3)};
                    const std::size_t firstColumn =
                        turn.clockwise ? turn.column(y + 3) : turn.column(y);
                    for (int k = 0; k < 4; ++k) {
                        _mm_storeu_si128(
                            reinterpret_cast<__m128i*>(target + targetStride * turn.row(x + k) +
                                                       4 * firstColumn),
                            columns[k]);
                    }
                }
            }
        }
    }
}

// The upright output goes straight to memory (non-temporal stores): the render thread reads it
// long after this thread's cache has moved on, and a normal store would first read every output
// line in only to overwrite it. Skipping that read is why the conversion takes less time than a
// memcpy of the same frame (0.6x to 0.9x at 1080p, against 1.4x with normal stores). The quarter
// turn keeps normal stores: its 16-byte pieces of many rows gained little from streaming and lost
// on smaller frames. A vector's storage comes from operator new, aligned for 16-byte stores.
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16, "streamed stores need 16-byte alignment");

/// Upright pixels as 32-bit pixels, four at a time; returns how many it did (a multiple of
/// four; the last four go through the exact load).
__attribute__((target("ssse3"))) std::size_t expandSsse3(const std::uint8_t* source,
                                                         std::size_t count, std::uint8_t* target) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const std::size_t blocks = count & ~std::size_t(3);
    for (std::size_t pixel = 0; pixel < blocks; pixel += 4) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(target + 4 * pixel),
                         fourPixels(source + 3 * pixel, pixel + 4 == count, spread, opaque));
    }
    // Streamed stores are weakly ordered: fence them before the frame is handed over.
    _mm_sfence();
    return blocks;
}
#endif

void expand(const std::uint8_t* source, std::size_t count, bool ssse3, std::uint8_t* target) {
    std::size_t done = 0;
#if VANTREL_FRAME_X86
    if (ssse3) {
        done = expandSsse3(source, count, target);
    }
#else
    (void)ssse3;
#endif
    expandPlain(source, done, count, target);
}

void quarterTurn(const std::uint8_t* source, const QuarterTurn& turn, bool ssse3,
                 std::uint8_t* target) {
#if VANTREL_FRAME_X86
    if (ssse3) {
        quarterTurnSsse3(source, turn, target);
        // What the blocks leave: the last (up to three) columns of every row, and the last (up
        // to three) rows, whose right ends the first pass writes again, alike.
        quarterTurnPlain(source, turn, turn.width & ~3, 0, target);
        quarterTurnPlain(source, turn, 0, turn.height & ~3, target);
        return;
    }
#else
    (void)ssse3;
#endif
    quarterTurnPlain(source, turn, 0, 0, target);
}

bool detectSsse3() {
#if VANTREL_FRAME_X86
    return __builtin_cpu_supports("ssse3");
#else
    return false;
#endif
}

}  // namespace

int bytesPerPixel(FrameLayout layout) {
    return layout == FrameLayout::Xrgb32 ? 4 : 3;
}

bool ssse3Available() {
    static const bool available = detectSsse3();
    return available;
}

FrameLayout convertBgrFrame(const std::uint8_t* source, int width, int height, int rotation,
                            std::vector<std::uint8_t>& target, ConversionCode code) {
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // SSSE3 only where the processor has it, whatever was asked.
    const bool ssse3 = code != ConversionCode::Plain && ssse3Available();
    switch (rotation) {
        case 1:
        case 3:
            target.resize(4 * pixels);
            quarterTurn(source, QuarterTurn{width, height, rotation == 1}, ssse3, target.data());
            return FrameLayout::Xrgb32;
        case 2:
            // A half turn reverses the pixel order, and reversing each pixel's bytes makes
            // blue-green-red read red-green-blue: together, the whole frame read backwards.
            target.resize(3 * pixels);
            std::reverse_copy(source, source + 3 * pixels, target.begin());
            return FrameLayout::Rgb24;
        default:
            target.resize(4 * pixels);
            expand(source, pixels, ssse3, target.data());
            return FrameLayout::Xrgb32;
    }
}
