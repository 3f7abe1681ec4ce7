// Drawing deferred into screen tiles.
//
// A recorded draw is processed at once up to triangle set-up (so it keeps
// the state, texture binding and vertices it was recorded with) and each of
// its triangles is binned into the tiles its bounds touch; clears and copies
// into the colour target are binned the same way. Executing a tile applies
// its commands in submission order over just that tile, so the tile's colour
// and depth stay in cache while every command that touches it runs. The
// pixels are exactly those of the same commands done at once over the whole
// target (a span cut at a tile edge is shaded from its row's origin).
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
    // 64 x 64: a tile's colour (16 KB) and depth (8 KB) fit a core's L2
    // with room for the texels; measured against 32 x 32 and 128 x 64.
    static constexpr int kTileWidth = 64;
    static constexpr int kTileHeight = 64;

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
