// Hidden triangles of a series over one band: a forward pass finds those
// behind earlier depth, a backward pass those overwritten by later opaque
// triangles.
#include "frame/hidden.h"

#include "frame/rects.h"

#include <algorithm>
#include <cstring>

namespace frame {

using raster::Rect;
using raster::Span;
using raster::Triangle;
using raster::kCmpEqual;
using raster::kCmpGreater;
using raster::kCmpLess;

namespace {

constexpr int kDepthMax = 65535;

int depthValue(float z) {
    const float clamped = z > 0.0f ? (z < 1.0f ? z : 1.0f) : 0.0f;
    return int(std::uint16_t(clamped * 65535.0f + 0.5f));  // as clearDepth stores it
}

// A triangle's bounding box within rows [area.top, bottom) of the band.
Rect boxIn(const Triangle& tri, const Rect& area, int bottom) {
    return {std::max(tri.minX, area.left), std::max(tri.minY, area.top), std::min(tri.maxX + 1, area.right),
            std::min(tri.maxY + 1, bottom)};
}

}  // namespace

// ---- A band's series of triangles -------------------------------------------------------

int HiddenTriangles::markBand(Bins& bins, int band, SpanCache& spans, DrawGeometry& geometry) {
    std::vector<Command>& bin = bins.bin(band);
    const Rect area = bins.bandRect(band);
    geometry.beginFrame();
    int marked = 0;
    int baseDepth = kUnknownDepth;
    for (std::size_t i = 0; i < bin.size();) {
        const Command command = bin[i];
        if (command.kind != CommandKind::Triangle) {
            if (command.kind == CommandKind::ClearDepth) {
                const ClearCommand& clear = bins.clear(command.index);
                baseDepth = contains(clear.rect, area) ? depthValue(clear.z) : kUnknownDepth;
            }
            ++i;
            continue;
        }
        // The triangles up to the next command of another kind.
        series_.clear();
        seriesAt_.clear();
        for (; i < bin.size() && bin[i].kind == CommandKind::Triangle; ++i) {
            const BinnedTriangle& binned = bins.triangles()[bin[i].index];
            series_.push_back({&binned.tri, &bins.draws()[binned.draw], bin[i].index});
            seriesAt_.push_back(i);
        }
        hidden_.resize(series_.size());
        find(area, series_.data(), int(series_.size()), baseDepth, spans, geometry, hidden_.data());
        baseDepth = kUnknownDepth;
        for (std::size_t k = 0; k < series_.size(); ++k) {
            if (!hidden_[k]) continue;
            bin[seriesAt_[k]].kind = CommandKind::Hidden;
            ++marked;
        }
    }
    return marked;
}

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

// ---- Finding -------------------------------------------------------------------------

void HiddenTriangles::find(const Rect& rect, const TriangleRef* triangles, int count, int baseDepth,
                           SpanCache& spans, DrawGeometry& geometry, std::uint8_t* hidden) {
    const int rows = std::min(rect.bottom - rect.top, kMaxRows);
    const Area area = {rect, rect.top + rows, (rows + kGroupRows - 1) / kGroupRows};
    for (int g = 0; g < area.groups; ++g) front_[g].count = writers_[g].count = over_[g].count = 0;
    pieces_.resize(std::size_t(count) * std::size_t(area.groups));
    ranges_.clear();
    // Forward, one draw at a time (its consecutive triangles share their
    // state): which triangles are behind earlier depth, and what the draw
    // leaves for the ones after it.
    for (int first = 0; first < count;) {
        int end = first + 1;
        while (end < count && triangles[end].draw == triangles[first].draw) ++end;
        DrawRange range = {first, end, ranges_.empty() ? 0 : ranges_.back().firstPiece + ranges_.back().pieces, 0};
        judgeDraw(area, triangles, &range, baseDepth, spans, geometry, hidden);
        ranges_.push_back(range);
        first = end;
    }
    markOverwritten(area, triangles, hidden);
}

HiddenTriangles::DrawTests HiddenTriangles::testsOf(const raster::PreparedDraw& draw, int baseDepth) {
    const raster::PixelState& ps = draw.pixels;
    const bool depth = draw.target.depth != nullptr;
    DrawTests t;
    t.bits = ps.depthFuncBits;
    t.writes = depth && ps.depthWrite;
    // Passing only when nearer or equal: a pixel farther than what is
    // stored fails. A write with such a test never raises the depth.
    t.rejectsFarther = depth && (t.bits & kCmpGreater) == 0;
    // After a write with a test that passes whenever nearer, the stored
    // depth is at most the triangle's, whether the pixel passed or not.
    t.bounds = t.writes && !ps.alphaTest && (t.bits & kCmpLess) != 0;
    // Passing whatever is stored, given a bound on what was written.
    t.always = t.bits == (kCmpLess | kCmpEqual | kCmpGreater);
    t.lessEqual = t.bits == (kCmpLess | kCmpEqual);
    t.less = t.bits == kCmpLess;
    t.opaque = t.writes && !ps.alphaTest && !ps.blend && ps.writeMask == 0xFFFFFFFFu &&
               (t.always || t.lessEqual || t.less) && baseDepth != kUnknownDepth;
    return t;
}

// One draw of the forward pass. What a draw's triangles cover depends on
// them alone: it is kept for the next frame, where the same triangles (the
// static parts of a scene) find it again.
void HiddenTriangles::judgeDraw(const Area& area, const TriangleRef* triangles, DrawRange* range, int baseDepth,
                                SpanCache& spans, DrawGeometry& geometry, std::uint8_t* hidden) {
    DrawTests tests = testsOf(*triangles[range->first].draw, baseDepth);
    gatherContributors(area, triangles, *range, tests, spans, hidden);
    const int n = int(contributors_.size());
    if (n == 0) return;
    const DrawGeometry::TriangleGroup* perTriangle = nullptr;
    const DrawGeometry::Inner* inner = nullptr;
    if (!tests.bounds && !tests.opaque) {
        // Its exact pixels would serve nothing: what it writes and whether
        // it is behind are judged by its bounding boxes.
        measureBoxes(area, triangles);
        perTriangle = perTriangle_.data();
    } else {
        DrawGeometry::Entry entry;
        if (geometry.find(keys_.data(), n, area.groups, &entry)) {
            entry = geometry.carry(entry);
        } else {
            bool sealed = true;
            measure(area, spans, triangles, &sealed);
            entry = geometry.keep(keys_.data(), n, area.groups, perTriangle_.data(), inner_.data(), sealed);
        }
        perTriangle = geometry.triangleGroups(entry);
        inner = geometry.inner(entry);
        tests.opaque = tests.opaque && entry.sealed;
    }
    if (tests.opaque)
        for (int g = 0; g < area.groups; ++g) before_[g] = writers_[g];
    bool any = false;
    noteDepth(area, tests, perTriangle, hidden, &any);
    if (any && (tests.bounds || tests.opaque)) notePieces(area, tests, inner, baseDepth, range);
}

// The largest depth stored over a box (kNoBound: not all known).
int HiddenTriangles::storedBound(const Area& area, const Rect& box) const {
    const int firstGroup = (box.top - area.rect.top) / kGroupRows;
    const int lastGroup = (box.bottom - 1 - area.rect.top) / kGroupRows;
    int q = 0;
    for (int g = firstGroup; g <= lastGroup && q != kNoBound; ++g) q = std::max(q, front_[g].bound(box.left, box.right));
    return q;
}

// Marks every triangle of the draw hidden, then lists in contributors_ those
// its bounding boxes do not show behind (most hidden ones are found so,
// without walking their edges): first the whole draw's box, with the nearest
// depth of any of its triangles, then each one's, with its own (over the
// whole triangle, then over its part in this band).
void HiddenTriangles::gatherContributors(const Area& area, const TriangleRef* triangles, const DrawRange& range,
                                         const DrawTests& tests, SpanCache& spans, std::uint8_t* hidden) {
    contributors_.clear();
    keys_.clear();
    bool drawBehind = false;
    if (tests.rejectsFarther) {
        Rect all = {area.rect.right, area.bottom, area.rect.left, area.rect.top};
        int qmin = kDepthMax;
        for (int i = range.first; i < range.end; ++i) {
            const Triangle& tri = *triangles[i].tri;
            all = unite(all, boundsOf(tri));
            if (tests.bits != 0) qmin = std::min(qmin, spans.depthMin(triangles[i].id, tri));
        }
        all = intersect(all, {area.rect.left, area.rect.top, area.rect.right, area.bottom});
        drawBehind = empty(all) || tests.bits == 0 || storedBound(area, all) < qmin;
    }
    for (int i = range.first; i < range.end; ++i) {
        hidden[i] = 1;
        if (drawBehind) continue;
        const Triangle& tri = *triangles[i].tri;
        const Rect box = boxIn(tri, area.rect, area.bottom);
        if (empty(box)) continue;  // no pixel here at all
        if (tests.rejectsFarther) {
            const int stored = storedBound(area, box);
            if (stored < spans.depthMin(triangles[i].id, tri)) continue;  // it writes nothing: nothing to note
            if (stored != kNoBound) {
                int qmin = 0, qmax = kDepthMax;
                boxDepth(tri, box, &qmin, &qmax);
                if (stored < qmin) continue;
            }
        }
        contributors_.push_back(i);
        keys_.push_back(&tri);
    }
}

// Which contributors are behind what is stored, and per group the largest
// depth the draw leaves and what it writes (one interval over all its
// triangles, with their smallest depth: claiming more writes than there are
// only ever blocks more).
void HiddenTriangles::noteDepth(const Area& area, const DrawTests& tests,
                                const DrawGeometry::TriangleGroup* perTriangle, std::uint8_t* hidden, bool* any) {
    const int groups = area.groups;
    for (int g = 0; g < groups; ++g) drawMax_[g] = 0, drawWrite_[g] = {area.rect.right, area.rect.left, kDepthMax};
    for (int k = 0; k < int(contributors_.size()); ++k) {
        bool behind = tests.rejectsFarther;
        for (int g = 0; g < groups; ++g) {
            const DrawGeometry::TriangleGroup& t = perTriangle[std::size_t(k) * std::size_t(groups) + std::size_t(g)];
            if (t.x0 >= t.x1) continue;
            if (behind && tests.bits != 0) behind = front_[g].covers(t.x0, t.x1, t.qmin);
            drawMax_[g] = std::max(drawMax_[g], t.qmax);
            if (!tests.writes) continue;
            if (!tests.rejectsFarther) front_[g].count = 0;  // it may raise the depth in these rows
            Piece& w = drawWrite_[g];
            w.x0 = std::min(w.x0, t.x0), w.x1 = std::max(w.x1, t.x1), w.q = std::min(w.q, t.qmin);
        }
        hidden[contributors_[std::size_t(k)]] = behind ? 1 : 0;
        *any = *any || !behind;
    }
    if (tests.writes)
        for (int g = 0; g < groups; ++g) writers_[g].add(drawWrite_[g].x0, drawWrite_[g].x1, drawWrite_[g].q, false);
}

// What the draw leaves for later ones: the depth bound over the pixels it
// covers in every row, and, when it is opaque, per group the longest part
// where no earlier write (nor the starting depth) could make its test fail.
void HiddenTriangles::notePieces(const Area& area, const DrawTests& tests, const DrawGeometry::Inner* inner,
                                 int baseDepth, DrawRange* range) {
    for (int g = 0; g < area.groups; ++g) {
        const int x0 = inner[g].x0, x1 = inner[g].x1;
        if (x0 >= x1) continue;
        if (tests.bounds) front_[g].add(x0, x1, drawMax_[g], true);
        if (!tests.opaque) continue;
        const int qmax = drawMax_[g];
        auto blocks = [&](int written) { return tests.always ? false : tests.less ? written <= qmax : written < qmax; };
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
        if (piece.x0 < piece.x1) pieces_[std::size_t(range->firstPiece + range->pieces++)] = piece;
    }
}

// Backward, draw by draw: what later opaque draws overwrite.
void HiddenTriangles::markOverwritten(const Area& area, const TriangleRef* triangles, std::uint8_t* hidden) {
    for (std::size_t k = ranges_.size(); k-- > 0;) {
        const DrawRange& range = ranges_[k];
        for (int i = range.first; i < range.end; ++i) {
            if (hidden[i]) continue;
            const Rect box = boxIn(*triangles[i].tri, area.rect, area.bottom);
            bool over = true;
            for (int g = (box.top - area.rect.top) / kGroupRows;
                 g <= (box.bottom - 1 - area.rect.top) / kGroupRows && over; ++g)
                over = over_[g].covers(box.left, box.right, 1);
            if (over) hidden[i] = 1;
        }
        for (int p = 0; p < range.pieces; ++p) {
            const Span& piece = pieces_[std::size_t(range.firstPiece + p)];
            over_[piece.y].add(piece.x0, piece.x1, 0, true);
        }
    }
}

// ---- Measuring what a draw covers -------------------------------------------------------

void HiddenTriangles::measure(const Area& area, SpanCache& spans, const TriangleRef* triangles, bool* sealed) {
    const Rect& rect = area.rect;
    const int rows = area.bottom - rect.top, groups = area.groups;
    const int count = int(contributors_.size());
    perTriangle_.resize(std::size_t(count) * std::size_t(groups));
    for (int r = 0; r < rows; ++r) rowX0_[r] = rowX1_[r] = 0;
    *sealed = true;
    for (int k = 0; k < count; ++k) {
        const TriangleRef& ref = triangles[contributors_[std::size_t(k)]];
        const Span* spanList = nullptr;
        const int spanCount = spans.rows(ref.id, *ref.tri, rect.top, area.bottom, &spanList);
        int s = 0;
        for (int g = 0; g < groups; ++g) {
            DrawGeometry::TriangleGroup& out = perTriangle_[std::size_t(k) * std::size_t(groups) + std::size_t(g)];
            out = {0, 0, 0, kDepthMax};
            const int top = rect.top + g * kGroupRows, stop = std::min(top + kGroupRows, area.bottom);
            int x0 = rect.right, x1 = rect.left;
            for (; s < spanCount && spanList[s].y < stop; ++s) {
                Span span = spanList[s];
                span.x0 = std::max(span.x0, rect.left), span.x1 = std::min(span.x1, rect.right);
                if (span.x0 >= span.x1) continue;
                x0 = std::min(x0, span.x0), x1 = std::max(x1, span.x1);
                int& u0 = rowX0_[span.y - rect.top];
                int& u1 = rowX1_[span.y - rect.top];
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
            boxDepth(*ref.tri, {x0, top, x1, stop}, &out.qmin, &out.qmax);
        }
    }
    inner_.resize(std::size_t(groups));
    for (int g = 0; g < groups; ++g) {
        // The pixels the draw covers in each row of the group.
        const int top = g * kGroupRows, stop = std::min(top + kGroupRows, rows);
        int x0 = rect.left, x1 = rect.right;
        for (int r = top; r < stop && x0 < x1; ++r) {
            if (rowX0_[r] == kBroken || rowX0_[r] == rowX1_[r]) x1 = x0;
            x0 = std::max(x0, rowX0_[r]), x1 = std::min(x1, rowX1_[r]);
        }
        inner_[std::size_t(g)] = x0 < x1 ? DrawGeometry::Inner{x0, x1} : DrawGeometry::Inner{0, 0};
    }
}

void HiddenTriangles::measureBoxes(const Area& area, const TriangleRef* triangles) {
    const int count = int(contributors_.size()), groups = area.groups;
    perTriangle_.resize(std::size_t(count) * std::size_t(groups));
    for (int k = 0; k < count; ++k) {
        const Triangle& tri = *triangles[contributors_[std::size_t(k)]].tri;
        for (int g = 0; g < groups; ++g) {
            DrawGeometry::TriangleGroup& out = perTriangle_[std::size_t(k) * std::size_t(groups) + std::size_t(g)];
            out = {0, 0, 0, kDepthMax};
            const int top = area.rect.top + g * kGroupRows;
            const Rect box = boxIn(tri, {area.rect.left, top, area.rect.right, area.rect.bottom},
                                   std::min(top + kGroupRows, area.bottom));
            if (empty(box)) continue;
            out.x0 = box.left, out.x1 = box.right;
            boxDepth(tri, box, &out.qmin, &out.qmax);
        }
    }
}

}  // namespace frame
