// Hidden triangles of a run over one tile: a forward pass finds those behind
// earlier depth, a backward pass those overwritten by later opaque triangles.
#include "raster/visibility.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace raster {
namespace {

constexpr int kDepthMax = 65535;

// Bounds of the 16-bit depth the pixel loop computes over a rectangle of
// pixels; the plane's extremes are at its corners. The loop evaluates the
// plane in double at a span's first pixel, rounds it and the step to float
// and steps in float; the margin covers those roundings (a few units in the
// last place of the values involved, taken several times over) and the
// final rounding to an integer.
void boxDepth(const Triangle& tri, const Rect& box, int* qmin, int* qmax) {
    const Plane& p = tri.planes[kPlaneDepth];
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

// A triangle's bounding box within rows [area.top, bottom) of the tile.
Rect boxIn(const Triangle& tri, const Rect& area, int bottom) {
    return {std::max(tri.minX, area.left), std::max(tri.minY, area.top), std::min(tri.maxX + 1, area.right),
            std::min(tri.maxY + 1, bottom)};
}

}  // namespace

// ---- Rows of pieces ---------------------------------------------------------------------

void HiddenTriangles::RowSet::add(int x0, int x1, int q, bool mayForget) {
    if (x0 >= x1) return;
    Piece out[2 * kMax + 2];
    int n = 0;
    auto push = [&](int a, int b, int bound) {
        if (a >= b) return;
        if (n > 0 && out[n - 1].x1 == a && out[n - 1].q == bound)
            out[n - 1].x1 = b;
        else
            out[n++] = {a, b, bound};
    };
    int i = 0;
    for (; i < count && p[i].x1 <= x0; ++i) push(p[i].x0, p[i].x1, p[i].q);
    int at = x0;  // the new piece is placed up to here
    for (; i < count && p[i].x0 < x1; ++i) {
        const Piece old = p[i];
        push(old.x0, std::min(old.x1, x0), old.q);  // its part left of the new one
        push(at, std::max(at, old.x0), q);          // the gap before it
        const int a = std::max(old.x0, x0), b = std::min(old.x1, x1);
        push(a, b, std::min(old.q, q));
        at = std::max(at, b);
        push(std::max(old.x0, x1), old.x1, old.q);  // its part right of the new one
    }
    push(at, x1, q);
    for (; i < count; ++i) push(p[i].x0, p[i].x1, p[i].q);
    while (n > kMax) {
        int k = 0;
        if (mayForget) {
            for (int j = 1; j < n; ++j)
                if (out[j].x1 - out[j].x0 < out[k].x1 - out[k].x0) k = j;
            for (int j = k; j + 1 < n; ++j) out[j] = out[j + 1];
        } else {
            for (int j = 1; j + 1 < n; ++j)
                if (out[j + 1].x0 - out[j].x1 < out[k + 1].x0 - out[k].x1) k = j;
            out[k] = {out[k].x0, out[k + 1].x1, std::min(out[k].q, out[k + 1].q)};
            for (int j = k + 1; j + 1 < n; ++j) out[j] = out[j + 1];
        }
        --n;
    }
    count = n;
    std::copy(out, out + n, p);
}

int HiddenTriangles::RowSet::bound(int x0, int x1) const {
    int at = x0, q = 0;
    for (int i = 0; i < count && at < x1; ++i) {
        if (p[i].x1 <= at) continue;
        if (p[i].x0 > at) return kNoBound;
        q = std::max(q, p[i].q);
        at = p[i].x1;
    }
    return at >= x1 ? q : kNoBound;
}

bool HiddenTriangles::RowSet::covers(int x0, int x1, int limit) const { return bound(x0, x1) < limit; }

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
        count_[id] = coverRows(tri, &spans_[at]);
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

// ---- Finding -------------------------------------------------------------------------

void HiddenTriangles::measure(const Rect& area, int groups, SpanCache& spanCache, const TriangleRef* triangles,
                              bool* sealed) {
    const int rows = std::min(area.bottom - area.top, kMaxRows);
    const int bottom = area.top + rows;
    const int count = int(contributors_.size());
    perTriangle_.resize(std::size_t(count) * std::size_t(groups));
    for (int r = 0; r < rows; ++r) rowX0_[r] = rowX1_[r] = 0;
    *sealed = true;
    for (int k = 0; k < count; ++k) {
        const TriangleRef& ref = triangles[contributors_[std::size_t(k)]];
        const Triangle& tri = *ref.tri;
        const Span* spans = nullptr;
        const int spanCount = spanCache.rows(ref.id, tri, area.top, bottom, &spans);
        int s = 0;
        for (int g = 0; g < groups; ++g) {
            DrawGeometry::TriangleGroup& out = perTriangle_[std::size_t(k) * std::size_t(groups) + std::size_t(g)];
            out = {0, 0, 0, kDepthMax};
            const int top = area.top + g * kGroupRows, stop = std::min(top + kGroupRows, bottom);
            int x0 = area.right, x1 = area.left;
            for (; s < spanCount && spans[s].y < stop; ++s) {
                Span span = spans[s];
                span.x0 = std::max(span.x0, area.left), span.x1 = std::min(span.x1, area.right);
                if (span.x0 >= span.x1) continue;
                x0 = std::min(x0, span.x0), x1 = std::max(x1, span.x1);
                int& u0 = rowX0_[span.y - area.top];
                int& u1 = rowX1_[span.y - area.top];
                if (u0 == kBroken) {
                    *sealed = false;  // whether it overlaps is not known
                } else if (u0 == u1) {
                    u0 = span.x0, u1 = span.x1;
                } else if (span.x0 <= u1 && u0 <= span.x1) {
                    // Overlapping pixels: still one interval, but the later
                    // triangle's test depends on the earlier one's depth.
                    if (span.x0 < u1 && u0 < span.x1) *sealed = false;
                    u0 = std::min(u0, span.x0), u1 = std::max(u1, span.x1);
                } else {
                    *sealed = false;  // a gap: no claim on this row
                    u0 = u1 = kBroken;
                }
            }
            if (x0 >= x1) continue;
            out.x0 = x0, out.x1 = x1;
            boxDepth(tri, {x0, top, x1, stop}, &out.qmin, &out.qmax);
        }
    }
    inner_.resize(std::size_t(groups));
    for (int g = 0; g < groups; ++g) {
        // The pixels the draw covers in each row of the group.
        const int top = g * kGroupRows, stop = std::min(top + kGroupRows, rows);
        int x0 = area.left, x1 = area.right;
        for (int r = top; r < stop && x0 < x1; ++r) {
            if (rowX0_[r] == kBroken || rowX0_[r] == rowX1_[r]) x1 = x0;
            x0 = std::max(x0, rowX0_[r]), x1 = std::min(x1, rowX1_[r]);
        }
        inner_[std::size_t(g)] = x0 < x1 ? DrawGeometry::Inner{x0, x1} : DrawGeometry::Inner{0, 0};
    }
}

void HiddenTriangles::measureBoxes(const Rect& area, int groups, const TriangleRef* triangles) {
    const int bottom = area.top + std::min(area.bottom - area.top, kMaxRows);
    const int count = int(contributors_.size());
    perTriangle_.resize(std::size_t(count) * std::size_t(groups));
    for (int k = 0; k < count; ++k) {
        const Triangle& tri = *triangles[contributors_[std::size_t(k)]].tri;
        for (int g = 0; g < groups; ++g) {
            DrawGeometry::TriangleGroup& out = perTriangle_[std::size_t(k) * std::size_t(groups) + std::size_t(g)];
            out = {0, 0, 0, kDepthMax};
            const int top = area.top + g * kGroupRows;
            const Rect box = boxIn(tri, {area.left, top, area.right, area.bottom}, std::min(top + kGroupRows, bottom));
            if (box.left >= box.right || box.top >= box.bottom) continue;
            out.x0 = box.left, out.x1 = box.right;
            boxDepth(tri, box, &out.qmin, &out.qmax);
        }
    }
}

void HiddenTriangles::find(const Rect& area, const TriangleRef* triangles, int count, int baseDepth,
                           SpanCache& spanCache, DrawGeometry& geometry, std::uint8_t* hidden) {
    const int rows = std::min(area.bottom - area.top, kMaxRows);
    const int bottom = area.top + rows;
    const int groups = (rows + kGroupRows - 1) / kGroupRows;
    for (int g = 0; g < groups; ++g) front_[g].count = writers_[g].count = over_[g].count = 0;
    pieces_.resize(std::size_t(count) * std::size_t(groups));
    runs_.clear();

    // Forward, one draw at a time (its consecutive triangles share their
    // state): which triangles are behind earlier depth; then, for the draw's
    // pixels as a whole (so that the triangles of one surface leave no seam
    // between them), the depth bound it leaves and where it passes its depth
    // test whatever was drawn before it. What a draw's triangles cover
    // depends on them alone: it is kept for the next frame, where the same
    // triangles (the static parts of a scene) find it again.
    for (int first = 0; first < count;) {
        const PreparedDraw& draw = *triangles[first].draw;
        int end = first + 1;
        while (end < count && triangles[end].draw == &draw) ++end;
        const PixelState& ps = draw.pixels;
        const bool depth = draw.target.depth != nullptr;
        const std::uint32_t bits = ps.depthFuncBits;
        const bool writes = depth && ps.depthWrite;
        // Passing only when nearer or equal: a pixel farther than what is
        // stored fails. A write with such a test never raises the depth.
        const bool rejectsFarther = depth && (bits & kCmpGreater) == 0;
        // After a write with a test that passes whenever nearer, the stored
        // depth is at most the triangle's, whether the pixel passed or not.
        const bool bounds = writes && !ps.alphaTest && (bits & kCmpLess) != 0;
        // Passing whatever is stored, given a bound on what was written.
        const bool always = bits == (kCmpLess | kCmpEqual | kCmpGreater);
        const bool lessEqual = bits == (kCmpLess | kCmpEqual);
        const bool less = bits == kCmpLess;
        bool opaque = writes && !ps.alphaTest && !ps.blend && ps.writeMask == 0xFFFFFFFFu &&
                      (always || lessEqual || less) && baseDepth != kUnknownDepth;

        // The triangles not found behind by their bounding boxes (most hidden
        // ones are found so, without walking their edges): first the whole
        // draw's, with the nearest depth of any of its triangles, then each
        // one's, with its own (over the whole triangle, then over its part
        // in this tile).
        // The largest depth stored over a box (kNoBound: not all known).
        auto boxBound = [&](const Rect& box) {
            const int firstGroup = (box.top - area.top) / kGroupRows;
            const int lastGroup = (box.bottom - 1 - area.top) / kGroupRows;
            int q = 0;
            for (int g = firstGroup; g <= lastGroup && q != kNoBound; ++g) q = std::max(q, front_[g].bound(box.left, box.right));
            return q;
        };
        contributors_.clear();
        keys_.clear();
        bool drawBehind = false;
        if (rejectsFarther) {
            Rect all = {area.right, bottom, area.left, area.top};
            int qmin = kDepthMax;
            for (int i = first; i < end; ++i) {
                const Triangle& tri = *triangles[i].tri;
                all = {std::min(all.left, tri.minX), std::min(all.top, tri.minY), std::max(all.right, tri.maxX + 1),
                       std::max(all.bottom, tri.maxY + 1)};
                if (bits != 0) qmin = std::min(qmin, spanCache.depthMin(triangles[i].id, tri));
            }
            all = {std::max(all.left, area.left), std::max(all.top, area.top), std::min(all.right, area.right),
                   std::min(all.bottom, bottom)};
            drawBehind = all.left >= all.right || all.top >= all.bottom || bits == 0 || boxBound(all) < qmin;
        }
        for (int i = first; i < end; ++i) {
            hidden[i] = 1;
            if (drawBehind) continue;
            const Triangle& tri = *triangles[i].tri;
            const Rect box = boxIn(tri, area, bottom);
            if (box.left >= box.right || box.top >= box.bottom) continue;  // no pixel here at all
            if (rejectsFarther) {
                const int stored = boxBound(box);
                if (stored < spanCache.depthMin(triangles[i].id, tri)) continue;  // it writes nothing: nothing to note
                if (stored != kNoBound) {
                    int qmin = 0, qmax = kDepthMax;
                    boxDepth(tri, box, &qmin, &qmax);
                    if (stored < qmin) continue;
                }
            }
            contributors_.push_back(i);
            keys_.push_back(&tri);
        }
        const int n = int(contributors_.size());

        Run run = {first, end, runs_.empty() ? 0 : runs_.back().firstPiece + runs_.back().pieces, 0};
        if (n > 0) {
            const DrawGeometry::TriangleGroup* perTriangle = nullptr;
            const DrawGeometry::Inner* inner = nullptr;
            if (!bounds && !opaque) {
                // Its exact pixels would serve nothing: what it writes and
                // whether it is behind are judged by its bounding boxes.
                measureBoxes(area, groups, triangles);
                perTriangle = perTriangle_.data();
            } else {
                DrawGeometry::Entry entry;
                if (geometry.find(keys_.data(), n, groups, &entry)) {
                    entry = geometry.carry(entry);
                } else {
                    bool sealed = true;
                    measure(area, groups, spanCache, triangles, &sealed);
                    entry = geometry.keep(keys_.data(), n, groups, perTriangle_.data(), inner_.data(), sealed);
                }
                perTriangle = geometry.triangleGroups(entry);
                inner = geometry.inner(entry);
                opaque = opaque && entry.sealed;
            }
            if (opaque)
                for (int g = 0; g < groups; ++g) before_[g] = writers_[g];
            // Per group: the largest depth the draw leaves, and what it writes
            // (one interval over all its triangles, with their smallest depth:
            // claiming more writes than there are only ever blocks more).
            for (int g = 0; g < groups; ++g) drawMax_[g] = 0, drawWrite_[g] = {area.right, area.left, kDepthMax};
            bool any = false;
            for (int k = 0; k < n; ++k) {
                bool behind = rejectsFarther;
                for (int g = 0; g < groups; ++g) {
                    const DrawGeometry::TriangleGroup& t = perTriangle[std::size_t(k) * std::size_t(groups) + std::size_t(g)];
                    if (t.x0 >= t.x1) continue;
                    if (behind && bits != 0) behind = front_[g].covers(t.x0, t.x1, t.qmin);
                    drawMax_[g] = std::max(drawMax_[g], t.qmax);
                    if (!writes) continue;
                    if (!rejectsFarther) front_[g].count = 0;  // it may raise the depth in these rows
                    Piece& w = drawWrite_[g];
                    w.x0 = std::min(w.x0, t.x0), w.x1 = std::max(w.x1, t.x1), w.q = std::min(w.q, t.qmin);
                }
                hidden[contributors_[std::size_t(k)]] = behind ? 1 : 0;
                any = any || !behind;
            }
            if (writes)
                for (int g = 0; g < groups; ++g) writers_[g].add(drawWrite_[g].x0, drawWrite_[g].x1, drawWrite_[g].q, false);
            if (any && (bounds || opaque)) {
                for (int g = 0; g < groups; ++g) {
                    const int x0 = inner[g].x0, x1 = inner[g].x1;
                    if (x0 >= x1) continue;
                    if (bounds) front_[g].add(x0, x1, drawMax_[g], true);
                    if (!opaque) continue;
                    // The longest part where no earlier write (nor the
                    // starting depth) could make the test fail.
                    const int qmax = drawMax_[g];
                    auto blocks = [&](int written) { return always ? false : less ? written <= qmax : written < qmax; };
                    if (blocks(baseDepth)) continue;
                    Span piece = {g, x0, x0, 0};
                    const RowSet& w = before_[g];
                    int x = x0;
                    for (int k = 0; k <= w.count && x < x1; ++k) {
                        const bool last = k == w.count;
                        if (!last && (w.p[k].x1 <= x || !blocks(w.p[k].q))) continue;
                        const int until = last ? x1 : std::min(std::max(w.p[k].x0, x), x1);
                        if (until - x > piece.x1 - piece.x0) piece.x0 = x, piece.x1 = until;
                        if (!last) x = std::max(x, w.p[k].x1);
                    }
                    if (piece.x0 < piece.x1) pieces_[std::size_t(run.firstPiece + run.pieces++)] = piece;
                }
            }
        }
        runs_.push_back(run);
        first = end;
    }

    // Backward, draw by draw: what later opaque draws overwrite.
    for (std::size_t k = runs_.size(); k-- > 0;) {
        const Run& run = runs_[k];
        for (int i = run.first; i < run.end; ++i) {
            if (hidden[i]) continue;
            const Triangle& tri = *triangles[i].tri;
            const Rect box = boxIn(tri, area, bottom);
            bool over = true;
            for (int g = (box.top - area.top) / kGroupRows; g <= (box.bottom - 1 - area.top) / kGroupRows && over; ++g)
                over = over_[g].covers(box.left, box.right, 1);
            if (over) hidden[i] = 1;
        }
        for (int p = 0; p < run.pieces; ++p) {
            const Span& piece = pieces_[std::size_t(run.firstPiece + p)];
            over_[piece.y].add(piece.x0, piece.x1, 0, true);
        }
    }
}

}  // namespace raster
