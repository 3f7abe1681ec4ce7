// Rectangles of pixels (right and bottom exclusive), as the frame uses them.
#pragma once

#include "raster/pipeline.h"

#include <algorithm>

namespace frame {

using raster::Rect;

inline bool empty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

inline Rect intersect(const Rect& a, const Rect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// The smallest rectangle holding both (an empty one holds nothing).
inline Rect unite(const Rect& a, const Rect& b) {
    if (empty(a)) return b;
    if (empty(b)) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

inline bool sameRect(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline bool contains(const Rect& outer, const Rect& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

// A triangle's pixel bounds as a rectangle.
inline Rect boundsOf(const raster::Triangle& tri) { return {tri.minX, tri.minY, tri.maxX + 1, tri.maxY + 1}; }

}  // namespace frame
