// What the hidden-triangle passes know of triangles' pixels, found once and
// handed on: each triangle's spans and depth bounds within a frame, and what
// a draw's triangles cover in a band from one frame to the next.
#pragma once

#include "raster/pipeline.h"

#include <cstdint>
#include <vector>

namespace frame {

// Each triangle's spans over all its rows and its depth bounds, found once
// per frame when first asked for, then handed to every band it reaches.
class SpanCache {
public:
    // Forgets every triangle's spans: ids 0 .. count-1 follow.
    void reset(std::size_t count);
    // The spans of triangle id (which is tri) in rows [top, bottom); they
    // stay valid until the next call.
    int rows(std::uint32_t id, const raster::Triangle& tri, int top, int bottom, const raster::Span** out);
    // A lower bound of its depth (0 to 65535) over all its pixels.
    int depthMin(std::uint32_t id, const raster::Triangle& tri);

private:
    std::vector<std::int32_t> depthMin_;  // -1: not known yet
    std::vector<std::int32_t> first_;     // -1: not walked yet
    std::vector<std::int32_t> count_;
    std::vector<raster::Span> spans_;
};

// Bounds of the 16-bit depth the pixel loop computes for a triangle over a
// rectangle of pixels, with a margin for the loop's float stepping.
void boxDepth(const raster::Triangle& tri, const raster::Rect& box, int* qmin, int* qmax);

// What the triangles of one draw cover in one band, per group of rows, kept
// from one frame to the next (one per band): a draw whose triangles are the
// same bytes as in the frame before (edges, bounds and every plane, depth
// included) covers the same pixels with the same depth.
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
    bool find(const raster::Triangle* const* triangles, int count, int groups, Entry* out) const;
    Entry keep(const raster::Triangle* const* triangles, int count, int groups, const TriangleGroup* perTriangle,
               const Inner* inner, bool sealed);
    Entry carry(const Entry& found);  // keeps, for the next frame, what find gave
    const TriangleGroup* triangleGroups(const Entry& kept) const;
    const Inner* inner(const Entry& kept) const;

private:
    static std::uint64_t fingerprint(const raster::Triangle* const* triangles, int count);
    struct Frame {
        std::vector<raster::Triangle> keys;
        std::vector<TriangleGroup> triangles;
        std::vector<Inner> inner;
        std::vector<Entry> entries;
    };
    Frame frames_[2];
    int prev_ = 0;
};

}  // namespace frame
