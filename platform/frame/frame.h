// The one door between the device and drawing.
//
// The device hands a frame everything that writes its back buffer and depth
// buffer, in the order the application calls: clears, copies into the back
// buffer, draws with their state. The frame draws it (at once, or later in
// bands of rows on worker threads) and answers one question at Present:
// which rows changed since the last one. Before anything reads or writes the
// targets from outside (a lock, a read-back, a copy out of the back buffer,
// a resource a recorded draw reads being changed or freed), the device calls
// flush(); after a write from outside, written().
//
// Two implementations: drawing at once on the calling thread (the
// reference), and banded (binning, then bands drawn on every core, keeping
// the bands that cannot have changed). Both give the same pixels.
#pragma once

#include "raster/raster.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace frame {

struct Setup {
    raster::ColorTarget color;
    raster::DepthTarget depth;  // values null: no depth buffer
    // 0: draw at once on the calling thread. Otherwise draw in bands on this
    // many threads, the calling one included.
    int threads = 0;
    // Banded only: keep the bands whose pixels cannot have changed, and say
    // at Present which rows did.
    bool keepBands = false;
};

struct RowRange {
    int top, bottom;  // bottom exclusive
};

class Frame {
public:
    virtual ~Frame() = default;

    // raster::drawTriangleList on the targets: the same validation and result.
    virtual raster::Result draw(raster::Context& context, const raster::DrawState& state,
                                const raster::VertexStream& stream, std::uint32_t startVertex,
                                std::uint32_t primitiveCount) = 0;
    // Fills rect (clipped to the targets) with a colour and/or a depth.
    void clear(const raster::Rect& rect, bool color, std::uint32_t argb, bool depth, float z);
    // raster::stretchCopy into the colour target from pixels outside it, with
    // its preconditions; version changes whenever those pixels may have. The
    // source must stay unchanged until the next flush.
    void copy(const std::uint32_t* src, int srcPitch, const raster::Rect& srcRect, const raster::Rect& dstRect,
              std::uint64_t version);
    // Everything handed over reaches the targets.
    void flush();
    // The targets were written from outside the frame.
    virtual void written() = 0;
    // At Present, after flush(): the rows changed since the last call, or
    // null when every row counts as changed.
    virtual const RowRange* changedRows(int* count) = 0;

protected:
    explicit Frame(const Setup& setup) : setup_(setup) {}
    virtual void doClearColor(const raster::Rect& rect, std::uint32_t argb) = 0;
    virtual void doClearDepth(const raster::Rect& rect, float z) = 0;
    virtual void doCopy(const std::uint32_t* src, int srcPitch, const raster::Rect& srcRect,
                        const raster::Rect& dstRect, std::uint64_t version) = 0;
    virtual void doFlush() = 0;
    // Called by draw() implementations before they touch the targets.
    void beforeDraw() { resolvePendingClear(); }

    Setup setup_;

private:
    void resolvePendingClear();

    // A colour clear is held back until the back buffer is next touched: a
    // copy or clear that covers it (the background every frame) makes the
    // fill unnecessary; anything else fills it first. What is seen from
    // outside is always what an immediate clear gives.
    bool clearPending_ = false;
    std::uint32_t pendingColor_ = 0;
    raster::Rect pendingRect_{0, 0, 0, 0};
};

// The frame the setup asks for.
std::unique_ptr<Frame> makeFrame(const Setup& setup);

// A frame that hands every call on to another one: the base of a frame that
// watches what a device draws (the test library's hook wraps a device's
// frame in one). A colour clear held back here reaches the inner frame as
// the same clear, later, or not at all when a copy covers it: the pixels are
// the inner frame's either way.
class ForwardingFrame : public Frame {
public:
    ForwardingFrame(const Setup& setup, std::unique_ptr<Frame> inner) : Frame(setup), inner_(std::move(inner)) {}

    raster::Result draw(raster::Context& context, const raster::DrawState& state, const raster::VertexStream& stream,
                        std::uint32_t startVertex, std::uint32_t primitiveCount) override {
        beforeDraw();
        return inner_->draw(context, state, stream, startVertex, primitiveCount);
    }
    void written() override { inner_->written(); }
    const RowRange* changedRows(int* count) override { return inner_->changedRows(count); }

protected:
    void doClearColor(const raster::Rect& rect, std::uint32_t argb) override {
        inner_->clear(rect, true, argb, false, 0.0f);
    }
    void doClearDepth(const raster::Rect& rect, float z) override { inner_->clear(rect, false, 0, true, z); }
    void doCopy(const std::uint32_t* src, int srcPitch, const raster::Rect& srcRect, const raster::Rect& dstRect,
                std::uint64_t version) override {
        inner_->copy(src, srcPitch, srcRect, dstRect, version);
    }
    void doFlush() override { inner_->flush(); }

private:
    std::unique_ptr<Frame> inner_;
};

}  // namespace frame
