// What both frames share (holding back a clear that a later copy covers),
// and the frame that draws at once: the reference.
#include "frame/frame.h"

#include "frame/banded.h"
#include "frame/rects.h"

namespace frame {

// Depth is cleared at once, while colour is held back in case a copy covers it. At most one colour
// clear is held: if a second covers only the left half of the first, the first is carried out
// before the second takes its place, so their order is kept.
void Frame::clear(const raster::Rect& rect, bool color, std::uint32_t argb, bool depth, float z) {
    if (empty(rect)) return;
    if (depth) doClearDepth(rect, z);
    if (!color) return;
    // A pending clear inside this one is simply replaced.
    if (clearPending_ && !contains(rect, pendingRect_)) resolvePendingClear();
    clearPending_ = true;
    pendingColor_ = argb;
    pendingRect_ = rect;
}

// A copy that covers only part of the held clear needs it filled first, or the clear would later
// overwrite the copied pixels.
void Frame::copy(const std::uint32_t* src, int srcPitch, const raster::Rect& srcRect, const raster::Rect& dstRect,
                 std::uint64_t version) {
    // The copy writes every pixel of the pending clear: no need to fill it.
    if (clearPending_ && contains(dstRect, pendingRect_))
        clearPending_ = false;
    else
        resolvePendingClear();
    doCopy(src, srcPitch, srcRect, dstRect, version);
}

// The held clear must go out before doFlush(), so that a frame that defers its commands has it
// among those it flushes.
void Frame::flush() {
    resolvePendingClear();
    doFlush();
}

void Frame::resolvePendingClear() {
    if (!clearPending_) return;
    clearPending_ = false;
    doClearColor(pendingRect_, pendingColor_);
}

namespace {

class ImmediateFrame final : public Frame {
public:
    explicit ImmediateFrame(const Setup& setup) : Frame(setup) {}

    raster::Result draw(raster::Context& context, const raster::DrawState& state, const raster::VertexStream& stream,
                        std::uint32_t startVertex, std::uint32_t primitiveCount) override {
        beforeDraw();
        // A depth target without values is passed as null, meaning the draw has no depth.
        return raster::drawTriangleList(context, state, stream, startVertex, primitiveCount, setup_.color,
                                        setup_.depth.values ? &setup_.depth : nullptr);
    }
    void written() override {}
    const RowRange* changedRows(int* count) override {
        *count = 0;
        return nullptr;
    }

private:
    void doClearColor(const raster::Rect& rect, std::uint32_t argb) override {
        raster::clearColor(setup_.color, rect, argb);
    }
    void doClearDepth(const raster::Rect& rect, float z) override { raster::clearDepth(setup_.depth, rect, z); }
    // The version goes unused because the source is read before the call returns.
    void doCopy(const std::uint32_t* src, int srcPitch, const raster::Rect& srcRect, const raster::Rect& dstRect,
                std::uint64_t) override {
        raster::stretchCopy(src, srcPitch, srcRect, setup_.color.pixels, setup_.color.pitch, dstRect);
    }
    // Every command has already reached the target, so nothing is left to flush.
    void doFlush() override {}
};

}  // namespace

// Zero or fewer threads selects drawing at once; a single thread still gets the banded frame.
std::unique_ptr<Frame> makeFrame(const Setup& setup) {
    if (setup.threads <= 0) return std::unique_ptr<Frame>(new ImmediateFrame(setup));
    return std::unique_ptr<Frame>(new BandedFrame(setup));
}

}  // namespace frame
