// Triangles that cannot reach a band's final pixels.
//
// Within a series of consecutive triangles drawn over one band, a triangle
// is hidden when leaving it out cannot change the band's colour or depth:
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
// The pixels are those the pixel loop shades, so the decisions hold for
// exactly the spans coverRows gives over the band.
#pragma once

#include "frame/bins.h"
#include "frame/cover_cache.h"

#include <cstdint>
#include <vector>

namespace frame {

struct TriangleRef {
    const raster::Triangle* tri;
    const raster::PreparedDraw* draw;
    std::uint32_t id;  // in the SpanCache
};

class HiddenTriangles {
public:
    static constexpr int kMaxRows = 64;
    static constexpr int kUnknownDepth = -1;
    static constexpr int kNoBound = 1 << 30;

    // Marks the band's hidden triangles CommandKind::Hidden and returns how
    // many. Each series of triangles between other commands is judged on its
    // own, starting from the depth a whole-band depth clear just before it
    // left, if any.
    int markBand(Bins& bins, int band, SpanCache& spans, DrawGeometry& geometry);

    // Sets hidden[i] for each of the count triangles, drawn in that order over
    // area (at most kMaxRows rows). baseDepth is the depth (0 to 65535) every
    // pixel of area holds when they start, or kUnknownDepth; the colour they
    // start from does not matter.
    void find(const raster::Rect& area, const TriangleRef* triangles, int count, int baseDepth, SpanCache& spans,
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
    // A draw's triangles [first, end) and its overwrite pieces.
    struct DrawRange {
        int first, end;
        int firstPiece, pieces;
    };
    // What a draw's depth test and writes allow the passes to conclude.
    struct DrawTests {
        std::uint32_t bits;   // its depth test's kCmp bits
        bool writes;          // it writes depth
        bool rejectsFarther;  // a pixel farther than what is stored fails
        bool bounds;          // after it, the stored depth is at most its own
        bool always, lessEqual, less;
        bool opaque;  // its pixels no longer depend on anything earlier
    };
    // Where the current series is: its band, rows and groups.
    struct Area {
        raster::Rect rect;
        int bottom;  // of the rows judged (at most kMaxRows)
        int groups;
    };

    // Rows are taken kGroupRows at a time: what holds for a group holds in
    // each of its rows. Eight rows keep the work per triangle small (the
    // demo's bands are 32 rows) at the price of a few pixels at the top and
    // bottom of each triangle, where coverage is not claimed.
    static constexpr int kGroupRows = 8;
    static constexpr int kMaxGroups = kMaxRows / kGroupRows;
    static constexpr int kBroken = -1;

    // The passes of find.
    static DrawTests testsOf(const raster::PreparedDraw& draw, int baseDepth);
    void judgeDraw(const Area& area, const TriangleRef* triangles, DrawRange* range, int baseDepth, SpanCache& spans,
                   DrawGeometry& geometry, std::uint8_t* hidden);
    void gatherContributors(const Area& area, const TriangleRef* triangles, const DrawRange& range,
                            const DrawTests& tests, SpanCache& spans, std::uint8_t* hidden);
    int storedBound(const Area& area, const raster::Rect& box) const;
    void noteDepth(const Area& area, const DrawTests& tests, const DrawGeometry::TriangleGroup* perTriangle,
                   std::uint8_t* hidden, bool* any);
    void notePieces(const Area& area, const DrawTests& tests, const DrawGeometry::Inner* inner, int baseDepth,
                    DrawRange* range);
    void markOverwritten(const Area& area, const TriangleRef* triangles, std::uint8_t* hidden);
    // What the contributors_ cover, into perTriangle_ and inner_.
    void measure(const Area& area, SpanCache& spans, const TriangleRef* triangles, bool* sealed);
    // The same from the contributors' bounding boxes alone (no inner pixels).
    void measureBoxes(const Area& area, const TriangleRef* triangles);

    // Per draw and group: the part of its pixels overwritten whatever came
    // before (y: the group).
    std::vector<raster::Span> pieces_;
    std::vector<DrawRange> ranges_;
    std::vector<int> contributors_;  // a draw's triangles not found behind by their bounds
    std::vector<const raster::Triangle*> keys_;
    std::vector<DrawGeometry::TriangleGroup> perTriangle_;
    std::vector<DrawGeometry::Inner> inner_;
    int rowX0_[kMaxRows], rowX1_[kMaxRows];  // the draw's pixels per row (kBroken: not one interval)
    int drawMax_[kMaxGroups];                // its largest depth per group
    Piece drawWrite_[kMaxGroups];            // what it writes per group
    RowSet before_[kMaxGroups];              // the writes before it
    RowSet front_[kMaxGroups];               // stored depth <= q
    RowSet writers_[kMaxGroups];             // depth written so far >= q
    RowSet over_[kMaxGroups];                // overwritten later
    // markBand's series of triangles and their places in the bin.
    std::vector<TriangleRef> series_;
    std::vector<std::size_t> seriesAt_;
    std::vector<std::uint8_t> hidden_;
};

}  // namespace frame
