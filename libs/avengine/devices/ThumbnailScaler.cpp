/*
 * Box-filter downscaling of a BGR canvas. scaleToFit first picks an output size that fits the
 * bounds with the aspect kept, then for each output pixel asks span for the source rows and
 * columns it covers and averages their three channels with rounding. The output is zero-filled
 * before any of that, so a source with no pixels still yields a black picture of at least 1×1.
 */
#include "ThumbnailScaler.h"

#include <algorithm>

namespace avengine::devices {
namespace {

/// The source range [first, last) that output position `index` of `count` covers in `size`:
/// at least one source pixel.
void span(int index, int count, int size, int& first, int& last) {
    // Example: index 2 of 3 over size 10 gives first 20/3 = 6 and last 30/3 = 10, so [6, 10); the
    // max keeps at least one source pixel even when the integer division would give an empty
    // range.
    first = static_cast<int>(static_cast<long long>(index) * size / count);
    last = std::max(first + 1, static_cast<int>(static_cast<long long>(index + 1) * size / count));
}

}  // namespace

void scaleToFit(const BgrCanvas& picture, int maxWidth, int maxHeight, std::vector<uint8_t>& bgr,
                int& width, int& height) {
    const int sourceWidth = picture.width();
    const int sourceHeight = picture.height();
    width = sourceWidth;
    height = sourceHeight;
    // Compared as cross products, so the aspect is kept without rounding twice.
    if (width > maxWidth || height > maxHeight) {
        // Example: 1920×1080 into 320×240 gives 1920·240 = 460800 ≥ 1080·320 = 345600, so width is
        // the limit: width 320, height 1080·320/1920 = 180.
        if (static_cast<long long>(sourceWidth) * maxHeight >=
            static_cast<long long>(sourceHeight) * maxWidth) {
            width = maxWidth;
            height =
                static_cast<int>(static_cast<long long>(sourceHeight) * maxWidth / sourceWidth);
        } else {
            height = maxHeight;
            width =
                static_cast<int>(static_cast<long long>(sourceWidth) * maxHeight / sourceHeight);
        }
    }
    // A very thin source can round to 0 here (1000×1 into 100×100 gives height 100·1/1000 = 0), so
    // each side is clamped to 1.
    width = std::max(width, 1);
    height = std::max(height, 1);
    bgr.assign(static_cast<size_t>(width) * height * 3, 0);
    // With no source pixels the zero-filled buffer is the answer, and span is never asked to
    // divide a size of zero.
    if (sourceWidth <= 0 || sourceHeight <= 0) {
        return;
    }
    uint8_t* out = bgr.data();
    for (int y = 0; y < height; ++y) {
        int top = 0, bottom = 0;
        span(y, height, sourceHeight, top, bottom);
        for (int x = 0; x < width; ++x, out += 3) {
            int left = 0, right = 0;
            span(x, width, sourceWidth, left, right);
            unsigned long sum[3] = {0, 0, 0};
            for (int sy = top; sy < bottom; ++sy) {
                const uint8_t* in = picture.row(sy) + static_cast<size_t>(left) * 3;
                for (int sx = left; sx < right; ++sx, in += 3) {
                    sum[0] += in[0];
                    sum[1] += in[1];
                    sum[2] += in[2];
                }
            }
            // count is never zero because span gives at least one pixel each way; adding count/2
            // rounds the average to the nearest value.
            const unsigned long count = static_cast<unsigned long>(bottom - top) * (right - left);
            for (int c = 0; c < 3; ++c) {
                out[c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
            }
        }
    }
}

}  // namespace avengine::devices
