// The frame drawn in bands of rows on every core.
//
// Commands are only noted as they come: a draw keeps a copy of its state and
// of the vertex bytes it reads, so nothing it depends on can change before
// the flush (textures and the copy sources are flushed before they change).
// At a flush, the draws are set up (vertex processing, clipping, triangle
// set-up) across the worker threads, then every command is binned in order
// (bins.h). Each band with commands is either drawn whole, or, when keeping
// bands, first rid of its hidden triangles (hidden.h) and given a record
// (band_record.h) that is compared with the one it holds to choose what of
// it to draw again (redraw.h). The chosen bands are then drawn across the
// worker threads.
#pragma once

#include "frame/band_record.h"
#include "frame/bins.h"
#include "frame/cover_cache.h"
#include "frame/frame.h"
#include "frame/hidden.h"
#include "frame/redraw.h"
#include "frame/workers.h"

#include <memory>
#include <vector>

namespace frame {

class BandedFrame final : public Frame {
public:
    explicit BandedFrame(const Setup& setup);

    raster::Result draw(raster::Context& context, const raster::DrawState& state, const raster::VertexStream& stream,
                        std::uint32_t startVertex, std::uint32_t primitiveCount) override;
    void written() override;
    const RowRange* changedRows(int* count) override;

    int bandCount() const { return bins_.bandCount(); }

    // Draws of fewer vertices in all are set up on the calling thread alone
    // at a flush; more are spread over the threads.
    static constexpr std::size_t kSetUpAloneVertices = 2048;

private:
    // A command as it was handed over, by kind and index into its list.
    struct Handed {
        enum class Kind : std::uint8_t { ClearColor, ClearDepth, Copy, Draw } kind;
        std::uint32_t index;
    };
    struct HandedCopy {
        const std::uint32_t* src;
        int srcPitch;
        raster::Rect srcRect, dstRect;
        std::uint64_t version;
    };
    struct HandedDraw {
        raster::DrawState state;
        raster::VertexStream stream;  // data null: its bytes are at vertexAt in vertexBytes_
        std::size_t vertexAt;
        std::uint32_t primitiveCount;
    };
    // What a draw's set-up gives: its prepared state (when it can touch a
    // pixel) and its triangles.
    struct SetUp final : raster::TriangleSink {
        bool begun = false;
        raster::PreparedDraw prepared{};
        GrowBuffer<raster::Triangle> triangles;
        void begin(const raster::PreparedDraw& draw) override { begun = true, prepared = draw; }
        void triangle(const raster::Triangle& tri) override { triangles.push(tri); }
    };

    void doClearColor(const raster::Rect& rect, std::uint32_t argb) override;
    void doClearDepth(const raster::Rect& rect, float z) override;
    void doCopy(const std::uint32_t* src, int srcPitch, const raster::Rect& srcRect, const raster::Rect& dstRect,
                std::uint64_t version) override;
    void doFlush() override;
    // Sets up the handed draws and bins every handed command in order.
    void binHanded();
    static void setUpDraw(void* self, int index, int slot);
    // Chooses the bands to draw and returns how many were kept.
    int chooseRedraws(int* hidden);
    static void drawRedraw(void* self, int index, int slot);

    std::vector<Handed> handed_;
    std::vector<raster::Rect> handedRects_;   // clears
    std::vector<std::uint32_t> handedColors_;  // colour clears, by the same index
    std::vector<float> handedDepths_;          // depth clears, by the same index
    std::vector<HandedCopy> handedCopies_;
    std::vector<HandedDraw> handedDraws_;
    GrowBuffer<std::uint8_t> vertexBytes_;
    std::vector<std::unique_ptr<SetUp>> setUps_;                // one per handed draw, kept
    std::vector<std::unique_ptr<raster::Context>> contexts_;  // one per thread
    Bins bins_;
    Redraws redraws_;
    HiddenTriangles hidden_;
    SpanCache spans_;
    std::vector<DrawGeometry> geometry_;  // per band
    DrawStates states_;
    BandRecord record_;  // the band's new record, while it is chosen
    Workers workers_;
    std::vector<RowRange> changed_;
};

}  // namespace frame
