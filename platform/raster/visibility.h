// Triangles that cannot reach a tile's final pixels.
//
// Within a run of consecutive triangles drawn over one tile, a triangle is
// hidden when leaving it out cannot change the tile's colour or depth:
// - behind: each of its pixels fails a depth test that rejects anything
//   farther (LESS, LESSEQUAL, EQUAL, NEVER) against an earlier triangle that
//   wrote a nearer depth there, with nothing in between raising the depth;
// - overwritten: each of its pixels is later covered by an opaque triangle
//   (no blend, no alpha test, every colour bit and the depth written) whose
//   depth test passes whatever was drawn before it, so that pixel's colour
//   and depth no longer depend on anything earlier.
// The decision is conservative: depth is bounded per group of rows from the
// depth plane with a margin for the pixel loop's float stepping, and
// coverage is kept as a few intervals per group of rows, merged or dropped
// on the safe side.
// A run's pixels are those the pixel loop shades, so the decisions hold for
// exactly the spans coverRows gives over the tile.
#pragma once

#include "raster/pipeline.h"

#include <cstdint>
#include <vector>

namespace raster {

// Each triangle's spans over all its rows and its depth bounds, found once
// per frame when first asked for, then handed to every tile it reaches.
class SpanCache {
public:
    // Forgets every triangle's spans: ids 0 .. count-1 follow.
    void reset(std::size_t count);
    // The spans of triangle id (which is tri) in rows [top, bottom); they
    // stay valid until the next call.
    int rows(std::uint32_t id, const Triangle& tri, int top, int bottom, const Span** out);
    // A lower bound of its depth (0 to 65535) over all its pixels.
    int depthMin(std::uint32_t id, const Triangle& tri);

private:
    std::vector<std::int32_t> depthMin_;  // -1: not known yet
    std::vector<std::int32_t> first_;  // -1: not walked yet
    std::vector<std::int32_t> count_;
    std::vector<Span> spans_;
};

// What the triangles of one draw cover in one tile, per group of rows,
// kept from one frame to the next (one per tile): a draw whose triangles are
// the same bytes as in the frame before covers the same pixels.
class DrawGeometry {
public:
    struct TriangleGroup {
        int x0, x1;      // the pixels it covers in the group's rows, as one interval (empty: none)
        int qmin, qmax;  // bounds of its depth there
    };
    struct Inner {
        int x0, x1;  // the pixels the draw covers in every row of the group
    };
    struct Entry {
        std::uint64_t print;
        int firstKey, count, groups, firstTriangle, firstInner;
        bool sealed;  // its triangles cover each row as one interval, without overlapping
    };
    // Starts a frame: what the last one kept can be found, the new one keeps.
    void beginFrame();
    bool find(const Triangle* const* triangles, int count, int groups, Entry* out) const;
    Entry keep(const Triangle* const* triangles, int count, int groups, const TriangleGroup* perTriangle,
               const Inner* inner, bool sealed);
    Entry carry(const Entry& found);  // keeps, for the next frame, what find gave
    const TriangleGroup* triangleGroups(const Entry& kept) const;
    const Inner* inner(const Entry& kept) const;

private:
    static std::uint64_t fingerprint(const Triangle* const* triangles, int count);
    struct Frame {
        std::vector<Triangle> keys;
        std::vector<TriangleGroup> triangles;
        std::vector<Inner> inner;
        std::vector<Entry> entries;
    };
    Frame frames_[2];
    int prev_ = 0;
};

struct TriangleRef {
    const Triangle* tri;
    const PreparedDraw* draw;
    std::uint32_t id;  // in the SpanCache
};

class HiddenTriangles {
public:
    static constexpr int kMaxRows = 64;
    static constexpr int kUnknownDepth = -1;
    static constexpr int kNoBound = 1 << 30;

    // Sets hidden[i] for each of the count triangles, drawn in that order over
    // area (at most kMaxRows rows). baseDepth is the depth (0 to 65535) every
    // pixel of area holds when the run starts, or kUnknownDepth; the colour
    // the run starts from does not matter.
    void find(const Rect& area, const TriangleRef* triangles, int count, int baseDepth, SpanCache& spans,
              DrawGeometry& geometry, std::uint8_t* hidden);

private:
    // Per row: pieces [x0, x1), sorted and disjoint, each with a depth bound q.
    struct Piece {
        int x0, x1, q;
    };
    struct RowSet {
        static constexpr int kMax = 8;
        int count = 0;
        Piece p[kMax];
        // Adds [x0, x1) with bound q; where pieces overlap, the lower bound
        // holds. A full row either forgets its narrowest piece (where
        // forgetting is the safe side) or joins the two nearest pieces
        // across their gap with the lower bound (where claiming more is).
        void add(int x0, int x1, int q, bool mayForget);
        // Whether [x0, x1) is covered without a gap by pieces whose bound
        // is below limit.
        bool covers(int x0, int x1, int limit) const;
        // The largest bound over [x0, x1), or kNoBound where a gap is.
        int bound(int x0, int x1) const;
    };
    // A draw's triangles [first, end) and its pieces.
    struct Run {
        int first, end;
        int firstPiece, pieces;
    };
    // Rows are taken kGroupRows at a time: what holds for a group holds in
    // each of its rows. Eight rows keep the work per triangle small (the
    // demo's tiles are 32 rows) at the price of a few pixels at the top and
    // bottom of each triangle, where coverage is not claimed.
    static constexpr int kGroupRows = 8;
    static constexpr int kMaxGroups = kMaxRows / kGroupRows;
    static constexpr int kBroken = -1;
    // Per draw and group: the part of its pixels overwritten whatever came
    // before (y: the group).
    std::vector<Span> pieces_;
    std::vector<Run> runs_;
    // What the contributors_ cover, into perTriangle_ and inner_.
    void measure(const Rect& area, int groups, SpanCache& spans, const TriangleRef* triangles, bool* sealed);
    // The same from the contributors' bounding boxes alone (no inner pixels).
    void measureBoxes(const Rect& area, int groups, const TriangleRef* triangles);
    std::vector<int> contributors_;  // a draw's triangles not found behind by their bounds
    std::vector<const Triangle*> keys_;
    std::vector<DrawGeometry::TriangleGroup> perTriangle_;
    std::vector<DrawGeometry::Inner> inner_;
    int rowX0_[kMaxRows], rowX1_[kMaxRows];  // the draw's pixels per row (kBroken: not one interval)
    int drawMax_[kMaxGroups];                // its largest depth per group
    Piece drawWrite_[kMaxGroups];            // what it writes per group
    RowSet before_[kMaxGroups];              // the writes before it
    RowSet front_[kMaxGroups];    // stored depth <= q
    RowSet writers_[kMaxGroups];  // depth written so far >= q
    RowSet over_[kMaxGroups];     // overwritten later
};

}  // namespace raster
