#pragma once

#include <algorithm>
#include <vector>

namespace avengine::devices {

/// A rectangle of pixels: left and top inclusive, width and height (empty when either is 0
/// or less).
struct PixelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int right() const { return left + width; }
    int bottom() const { return top + height; }
    bool empty() const { return width <= 0 || height <= 0; }
    long long area() const { return empty() ? 0 : static_cast<long long>(width) * height; }

    PixelRect intersected(const PixelRect& other) const {
        const int l = std::max(left, other.left);
        const int t = std::max(top, other.top);
        const int r = std::min(right(), other.right());
        const int b = std::min(bottom(), other.bottom());
        return r > l && b > t ? PixelRect{l, t, r - l, b - t} : PixelRect{};
    }
    PixelRect translated(int dx, int dy) const { return {left + dx, top + dy, width, height}; }
    bool operator==(const PixelRect& other) const {
        return left == other.left && top == other.top && width == other.width &&
               height == other.height;
    }
};

/// The parts of `from` outside `hole`: up to four disjoint rectangles, appended to `out`.
inline void subtractRect(const PixelRect& from, const PixelRect& hole,
                         std::vector<PixelRect>& out) {
    const PixelRect cut = from.intersected(hole);
    if (cut.empty()) {
        out.push_back(from);
        return;
    }
    // Bands above and below the hole span the whole width; the sides fill the hole's rows.
    if (cut.top > from.top) {
        out.push_back({from.left, from.top, from.width, cut.top - from.top});
    }
    if (cut.bottom() < from.bottom()) {
        out.push_back({from.left, cut.bottom(), from.width, from.bottom() - cut.bottom()});
    }
    if (cut.left > from.left) {
        out.push_back({from.left, cut.top, cut.left - from.left, cut.height});
    }
    if (cut.right() < from.right()) {
        out.push_back({cut.right(), cut.top, from.right() - cut.right(), cut.height});
    }
}

/// The smallest rectangle holding all of `rects` (empty for none).
inline PixelRect boundingRect(const std::vector<PixelRect>& rects) {
    if (rects.empty()) {
        return {};
    }
    int l = rects[0].left, t = rects[0].top, r = rects[0].right(), b = rects[0].bottom();
    for (const PixelRect& rect : rects) {
        l = std::min(l, rect.left);
        t = std::min(t, rect.top);
        r = std::max(r, rect.right());
        b = std::max(b, rect.bottom());
    }
    return {l, t, r - l, b - t};
}

}  // namespace avengine::devices
