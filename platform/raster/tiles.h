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
// execution. Each tile keeps its own command list, in order, so a later step
// can compare a tile's commands with those of the last frame.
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
    void recordCopy(const std::uint32_t* src, int srcPitch, const Rect& srcRect, const Rect& dstRect);

    bool pending() const;
    int tileCount() const;
    Rect tileRect(int tile) const;
    // Applies the tile's recorded commands. Any thread.
    void executeTile(int tile);
    // Forgets the executed work and keeps the memory for the next.
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace raster
