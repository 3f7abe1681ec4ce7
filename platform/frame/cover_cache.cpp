// Spans, depth bounds and per-draw coverage, found once and handed on.
#include "frame/cover_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace frame {

using raster::Rect;
using raster::Span;
using raster::Triangle;

namespace {
constexpr int kDepthMax = 65535;
}  // namespace

// Bounds of the 16-bit depth the pixel loop computes over a rectangle of
// pixels; the plane's extremes are at its corners. The loop evaluates the
// plane in double at a span's first pixel, rounds it and the step to float
// and steps in float; the margin covers those roundings (a few units in the
// last place of the values involved, taken several times over) and the
// final rounding to an integer.
void boxDepth(const Triangle& tri, const raster::Rect& box, int* qmin, int* qmax) {
    const raster::Plane& p = tri.planes[raster::kPlaneDepth];
    const double x[2] = {double(box.left), double(box.right - 1)}, y[2] = {double(box.top), double(box.bottom - 1)};
    double lo = 0.0, hi = 0.0, largest = 0.0;
    for (int i = 0; i < 4; ++i) {
        const double v = (p.base + p.dx * x[i & 1] + p.dy * y[i >> 1]) * kDepthMax;
        lo = i == 0 ? v : std::min(lo, v);
        hi = i == 0 ? v : std::max(hi, v);
        largest = std::max(largest, std::fabs(v));
    }
    const double reach = std::fabs(p.dx * kDepthMax) * (box.right - box.left);
    if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(reach)) {
        *qmin = 0;
        *qmax = kDepthMax;
        return;
    }
    const double margin = 1.0 + (3.0 * largest + 3.0 * reach) * 0x1p-22;
    lo = std::floor(lo - margin);
    hi = std::ceil(hi + margin);
    *qmin = lo <= 0.0 ? 0 : lo >= kDepthMax ? kDepthMax : int(lo);
    *qmax = hi <= 0.0 ? 0 : hi >= kDepthMax ? kDepthMax : int(hi);
}

void SpanCache::reset(std::size_t count) {
    first_.assign(count, -1);
    count_.resize(count);
    spans_.clear();
    depthMin_.assign(count, -1);
}

int SpanCache::depthMin(std::uint32_t id, const Triangle& tri) {
    if (depthMin_[id] < 0) {
        int qmin = 0, qmax = 0;
        boxDepth(tri, {tri.minX, tri.minY, tri.maxX + 1, tri.maxY + 1}, &qmin, &qmax);
        depthMin_[id] = qmin;
    }
    return depthMin_[id];
}

int SpanCache::rows(std::uint32_t id, const Triangle& tri, int top, int bottom, const Span** out) {
    if (first_[id] < 0) {
        const std::size_t at = spans_.size();
        spans_.resize(at + std::size_t(tri.maxY - tri.minY + 1));
        count_[id] = raster::coverRows(tri, &spans_[at]);
        first_[id] = std::int32_t(at);
        spans_.resize(at + std::size_t(count_[id]));
    }
    const Span* begin = spans_.data() + first_[id];
    const Span* end = begin + count_[id];
    begin = std::lower_bound(begin, end, top, [](const Span& s, int y) { return s.y < y; });
    const Span* stop = std::lower_bound(begin, end, bottom, [](const Span& s, int y) { return s.y < y; });
    *out = begin;
    return int(stop - begin);
}

// ---- Geometry kept from the frame before --------------------------------------------

void DrawGeometry::beginFrame() {
    prev_ ^= 1;
    Frame& f = frames_[prev_ ^ 1];
    f.keys.clear(), f.triangles.clear(), f.inner.clear(), f.entries.clear();
}

// A quick sum of the triangles' edges and bounds: entries with another one
// cannot match, the others are compared byte for byte.
std::uint64_t DrawGeometry::fingerprint(const Triangle* const* triangles, int count) {
    std::uint64_t h = 0xcbf29ce484222325ull ^ std::uint64_t(count);
    for (int k = 0; k < count; ++k) {
        const Triangle& t = *triangles[k];
        for (int e = 0; e < 3; ++e)
            h = (h ^ std::uint64_t(t.edgeA[e])) * 0x100000001b3ull, h = (h ^ std::uint64_t(t.edgeB[e])) * 0x100000001b3ull,
            h = (h ^ std::uint64_t(t.edgeC[e])) * 0x100000001b3ull;
        h = (h ^ (std::uint64_t(std::uint32_t(t.minX)) << 32 | std::uint32_t(t.maxY))) * 0x100000001b3ull;
    }
    return h;
}

bool DrawGeometry::find(const Triangle* const* triangles, int count, int groups, Entry* out) const {
    const Frame& f = frames_[prev_];
    const std::uint64_t print = fingerprint(triangles, count);
    for (const Entry& e : f.entries) {
        if (e.print != print || e.count != count || e.groups != groups) continue;
        bool same = true;
        for (int k = 0; k < count && same; ++k)
            same = std::memcmp(&f.keys[std::size_t(e.firstKey + k)], triangles[k], sizeof(Triangle)) == 0;
        if (!same) continue;
        *out = e;
        return true;
    }
    return false;
}

DrawGeometry::Entry DrawGeometry::keep(const Triangle* const* triangles, int count, int groups,
                                       const TriangleGroup* perTriangle, const Inner* inner, bool sealed) {
    Frame& f = frames_[prev_ ^ 1];
    Entry e = {fingerprint(triangles, count), int(f.keys.size()), count, groups, int(f.triangles.size()),
               int(f.inner.size()), sealed};
    for (int k = 0; k < count; ++k) f.keys.push_back(*triangles[k]);
    f.triangles.insert(f.triangles.end(), perTriangle, perTriangle + std::size_t(count) * std::size_t(groups));
    f.inner.insert(f.inner.end(), inner, inner + groups);
    f.entries.push_back(e);
    return e;
}

DrawGeometry::Entry DrawGeometry::carry(const Entry& from) {
    const Frame& old = frames_[prev_];
    Frame& f = frames_[prev_ ^ 1];
    Entry e = {from.print, int(f.keys.size()), from.count, from.groups, int(f.triangles.size()), int(f.inner.size()),
               from.sealed};
    f.keys.insert(f.keys.end(), old.keys.begin() + from.firstKey, old.keys.begin() + from.firstKey + from.count);
    f.triangles.insert(f.triangles.end(), old.triangles.begin() + from.firstTriangle,
                       old.triangles.begin() + from.firstTriangle + std::ptrdiff_t(from.count) * from.groups);
    f.inner.insert(f.inner.end(), old.inner.begin() + from.firstInner, old.inner.begin() + from.firstInner + from.groups);
    f.entries.push_back(e);
    return e;
}

const DrawGeometry::TriangleGroup* DrawGeometry::triangleGroups(const Entry& e) const {
    return frames_[prev_ ^ 1].triangles.data() + e.firstTriangle;
}

const DrawGeometry::Inner* DrawGeometry::inner(const Entry& e) const {
    return frames_[prev_ ^ 1].inner.data() + e.firstInner;
}

}  // namespace frame
