// Drawing deferred into screen tiles.
//
// A recorded draw is processed at once up to triangle set-up (so it keeps
// the state, texture binding and vertices it was recorded with) and each of
// its triangles is binned into the tiles its bounds touch; clears and copies
// into the colour target are binned the same way. Executing a tile applies
// its commands in submission order over just that tile, so the tile's colour
// and depth stay in cache while every command that touches it runs. The
// pixels are exactly those of the same commands done at once over the whole
// target.
//
// Tiles are independent: different threads may execute different tiles at
// the same time. Recording, finish() and setTargets() must not overlap any
// execution.
//
// With reuse on, a tile whose pixels cannot differ from what it holds is not
// executed again. Each tile keeps a byte record of what decided its pixels
// when it was last executed: the commands that reach its final colour and
// depth (hidden triangles left out, see visibility.h), with their states,
// set-up, and the versions of the texels and source pixels they read. A tile
// whose new record is the same, and whose commands start with a colour
// overwrite and a depth clear of the whole tile (so they do not depend on
// what it held), is left as it is: executing it would write the same values.
// A tile whose record changed is executed only over the pixels of the
// commands that differ (see plan()); one that changed over most of its area
// two frames in a row is executed whole without a record for a while.
#pragma once

#include "raster/raster.h"

#include <cstdint>
#include <memory>

namespace raster {

class TiledFrame {
public:
    // Tiles are bands of whole rows, as many rows as keep a band's colour
    // and depth within about 160 KB (a core's L2 holds them with room for
    // the texels): 32 rows of a 792-pixel back buffer, fewer on a wider one,
    // never fewer than 8. Whole rows mean a span is never cut at a tile's
    // side, so a triangle's per-span set-up runs as often as when drawing at
    // once. Measured on the demo's frame (callgrind): 64 x 64 tiles ran 21 %
    // more instructions than drawing at once, bands of 32 rows 1 %.
    static constexpr int kMaxTileHeight = 32;
    static constexpr int kMinTileHeight = 8;
    static constexpr int kBandBytes = 160 * 1024;

    TiledFrame();
    ~TiledFrame();
    TiledFrame(const TiledFrame&) = delete;
    TiledFrame& operator=(const TiledFrame&) = delete;

    // The targets every later command works on; their memory must stay where
    // it is while work is pending. Only with no work pending.
    void setTargets(const ColorTarget& color, const DepthTarget* depth);

    // drawTriangleList, recorded: the same validation and results.
    Result recordTriangles(Context& context, const DrawState& state, const VertexStream& stream,
                           std::uint32_t startVertex, std::uint32_t primitiveCount);
    // clearColor and clearDepth on the targets, recorded.
    void recordClearColor(const Rect& rect, std::uint32_t argb);
    void recordClearDepth(const Rect& rect, float z);
    // stretchCopy into the colour target, recorded (same preconditions); the
    // source pixels must stay unchanged until the copy has been executed.
    // srcVersion changes whenever the source pixels may have changed.
    void recordCopy(const std::uint32_t* src, int srcPitch, const Rect& srcRect, const Rect& dstRect,
                    std::uint64_t srcVersion);

    bool pending() const;
    int tileCount() const;
    Rect tileRect(int tile) const;
    // Applies the tile's recorded commands. Any thread.
    void executeTile(int tile);

    // Reuse, off at first. Only with no work pending.
    void setReuse(bool on);
    // Decides which tiles to execute (with reuse off: every tile with
    // commands; with reuse, only the part of a tile where its commands
    // changed) and returns how many; executePlanned(0 .. count-1) then
    // executes them, from any threads. reusedCount() is the number of tiles
    // with commands that were left as they were.
    int plan();
    void executePlanned(int index);
    int reusedCount() const;
    // Triangles the last plan() found hidden in a tile (each tile counts).
    int hiddenCount() const;
    // The target was written other than through this frame: no tile's
    // pixels are known any more, and every one counts as changed.
    void invalidate();
    // The part of the tile executed (or invalidated) since the last
    // clearChanged(); empty when none.
    Rect changed(int tile) const;
    void clearChanged();
    // Forgets the executed work and keeps the memory for the next.
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace raster
