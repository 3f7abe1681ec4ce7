// The frame drawn in bands of rows on every core.
//
// Commands are binned as they come (bins.h). At a flush, each band with
// commands is either drawn whole, or, when keeping bands, first rid of its
// hidden triangles (hidden.h) and given a record (band_record.h) that is
// compared with the one it holds to choose what of it to draw again
// (redraw.h). The chosen bands are then drawn across the worker threads.
#pragma once

#include "frame/band_record.h"
#include "frame/bins.h"
#include "frame/cover_cache.h"
#include "frame/frame.h"
#include "frame/hidden.h"
#include "frame/redraw.h"
#include "frame/workers.h"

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

private:
    void doClearColor(const raster::Rect& rect, std::uint32_t argb) override { bins_.clearColor(rect, argb); }
    void doClearDepth(const raster::Rect& rect, float z) override { bins_.clearDepth(rect, z); }
    void doCopy(const std::uint32_t* src, int srcPitch, const raster::Rect& srcRect, const raster::Rect& dstRect,
                std::uint64_t version) override {
        bins_.copy(src, srcPitch, srcRect, dstRect, version);
    }
    void doFlush() override;
    // Chooses the bands to draw and returns how many were kept.
    int chooseRedraws(int* hidden);
    static void drawRedraw(void* self, int index);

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
