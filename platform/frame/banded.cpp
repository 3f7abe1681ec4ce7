// The banded frame: recording, choosing what to draw, drawing on the workers.
#include "frame/banded.h"

#include "frame/counts.h"
#include "frame/rects.h"

#include <algorithm>

namespace frame {

BandedFrame::BandedFrame(const Setup& setup) : Frame(setup), workers_(setup.threads) {
    for (int i = 0; i < workers_.threads(); ++i) contexts_.emplace_back(new raster::Context);
    bins_.setTargets(setup.color, setup.depth.values ? &setup.depth : nullptr);
    redraws_.setBands(bins_.bandCount());
    redraws_.setKeeping(setup.keepBands);
    redraws_.forgetAll(bins_);
    geometry_.assign(std::size_t(bins_.bandCount()), DrawGeometry());
    changed_.reserve(std::size_t(bins_.bandCount()));
}

raster::Result BandedFrame::draw(raster::Context&, const raster::DrawState& state, const raster::VertexStream& stream,
                                 std::uint32_t startVertex, std::uint32_t primitiveCount) {
    beforeDraw();
    if (raster::checkDraw(stream, startVertex, primitiveCount) != raster::Result::Ok) return raster::Result::InvalidCall;
    if (primitiveCount == 0) return raster::Result::Ok;
    // The bytes from the first vertex to the end of the last one.
    const std::size_t first = std::size_t(startVertex) * stream.stride;
    const std::size_t bytes = (std::size_t(primitiveCount) * 3 - 1) * stream.stride + stream.layout.size;
    const std::size_t at = vertexBytes_.size();
    vertexBytes_.append(stream.data + first, bytes);
    raster::VertexStream copy = stream;
    copy.data = nullptr;
    copy.size = bytes;
    handed_.push_back({Handed::Kind::Draw, std::uint32_t(handedDraws_.size())});
    handedDraws_.push_back({state, copy, at, primitiveCount});
    return raster::Result::Ok;
}

void BandedFrame::doClearColor(const raster::Rect& rect, std::uint32_t argb) {
    handed_.push_back({Handed::Kind::ClearColor, std::uint32_t(handedRects_.size())});
    handedRects_.push_back(rect);
    handedColors_.push_back(argb);
    handedDepths_.push_back(0.0f);
}

void BandedFrame::doClearDepth(const raster::Rect& rect, float z) {
    handed_.push_back({Handed::Kind::ClearDepth, std::uint32_t(handedRects_.size())});
    handedRects_.push_back(rect);
    handedColors_.push_back(0);
    handedDepths_.push_back(z);
}

void BandedFrame::doCopy(const std::uint32_t* src, int srcPitch, const raster::Rect& srcRect,
                         const raster::Rect& dstRect, std::uint64_t version) {
    handed_.push_back({Handed::Kind::Copy, std::uint32_t(handedCopies_.size())});
    handedCopies_.push_back({src, srcPitch, srcRect, dstRect, version});
}

void BandedFrame::setUpDraw(void* self, int index, int slot) {
    BandedFrame& frame = *static_cast<BandedFrame*>(self);
    const HandedDraw& handed = frame.handedDraws_[std::size_t(index)];
    SetUp& out = *frame.setUps_[std::size_t(index)];
    out.begun = false;
    out.triangles.clear();
    raster::VertexStream stream = handed.stream;
    stream.data = frame.vertexBytes_.data() + handed.vertexAt;
    const Setup& s = frame.setup_;
    raster::setupTriangles(*frame.contexts_[std::size_t(slot)], handed.state, stream, 0, handed.primitiveCount, s.color,
                           s.depth.values ? &s.depth : nullptr, out);
}

void BandedFrame::binHanded() {
    // The draws' set-up does not depend on the commands around them: it
    // runs on every thread, each draw into its own results.
    while (setUps_.size() < handedDraws_.size()) setUps_.emplace_back(new SetUp);
    // Any thread may set up any draw: each one's scratch memory holds the
    // largest, so that warmed-up frames allocate nothing whichever takes it.
    std::size_t largest = 0, vertices = 0;
    for (const HandedDraw& d : handedDraws_) {
        largest = std::max(largest, std::size_t(d.primitiveCount) * 3);
        vertices += std::size_t(d.primitiveCount) * 3;
    }
    for (const std::unique_ptr<raster::Context>& context : contexts_) raster::reserveVertices(*context, largest);
    // Waking a sleeping helper costs about as much as setting up five
    // hundred vertices (a frame of the demo has 264: 16 us on the calling
    // thread alone, 39 us spread over two): below a couple of thousand the
    // calling thread sets them all up alone, and the helpers are woken once
    // a flush, for the bands.
    if (vertices < kSetUpAloneVertices) {
        for (int i = 0; i < int(handedDraws_.size()); ++i) setUpDraw(this, i, 0);
    } else {
        workers_.forEach(int(handedDraws_.size()), setUpDraw, this);
    }
    for (const Handed& h : handed_) {
        switch (h.kind) {
        case Handed::Kind::ClearColor: bins_.clearColor(handedRects_[h.index], handedColors_[h.index]); break;
        case Handed::Kind::ClearDepth: bins_.clearDepth(handedRects_[h.index], handedDepths_[h.index]); break;
        case Handed::Kind::Copy: {
            const HandedCopy& c = handedCopies_[h.index];
            bins_.copy(c.src, c.srcPitch, c.srcRect, c.dstRect, c.version);
            break;
        }
        case Handed::Kind::Draw: {
            const SetUp& s = *setUps_[h.index];
            if (s.begun) bins_.draw(s.prepared, s.triangles.data(), s.triangles.size());
            break;
        }
        }
    }
    handed_.clear();
    handedRects_.clear();
    handedColors_.clear();
    handedDepths_.clear();
    handedCopies_.clear();
    handedDraws_.clear();
    vertexBytes_.clear();
}

int BandedFrame::chooseRedraws(int* hidden) {
    redraws_.clear();
    int kept = 0;
    if (redraws_.keeping()) {
        spans_.reset(bins_.triangles().size());
        states_.reset(bins_.draws().size());
    }
    for (int band = 0; band < bins_.bandCount(); ++band) {
        if (bins_.bin(band).empty()) continue;  // nothing drawn: nothing changes
        const raster::Rect area = bins_.bandRect(band);
        if (!redraws_.looks(band)) {
            redraws_.choose(band, area, nullptr, false);
            continue;
        }
        *hidden += hidden_.markBand(bins_, band, spans_, geometry_[std::size_t(band)]);
        const bool startsAfresh = writeBandRecord(bins_, band, states_, &record_);
        if (!redraws_.choose(band, area, &record_, startsAfresh)) ++kept;
    }
    redraws_.endFrame();
    return kept;
}

void BandedFrame::drawRedraw(void* self, int index, int) {
    const BandedFrame& frame = *static_cast<const BandedFrame*>(self);
    const Redraw& r = frame.redraws_[index];
    frame.bins_.execute(r.band, r.rect, r.byRows ? &r.rows : nullptr);
}

void BandedFrame::doFlush() {
    if (handed_.empty()) return;
    binHanded();
    if (!bins_.pending()) return;
    int hidden = 0;
    const int kept = chooseRedraws(&hidden);
    workers_.forEach(redraws_.count(), drawRedraw, this);
    countBands(redraws_.count(), kept, hidden);
    bins_.reset();
}

void BandedFrame::written() { redraws_.forgetAll(bins_); }

const RowRange* BandedFrame::changedRows(int* count) {
    if (!redraws_.keeping()) {
        *count = 0;
        return nullptr;
    }
    // The rows drawn since the last Present, adjacent ones joined.
    changed_.clear();
    for (int band = 0; band < bins_.bandCount(); ++band) {
        const raster::Rect rect = redraws_.changed(band);
        if (empty(rect)) continue;
        if (!changed_.empty() && changed_.back().bottom == rect.top)
            changed_.back().bottom = rect.bottom;
        else
            changed_.push_back({rect.top, rect.bottom});
    }
    redraws_.clearChanged();
    *count = int(changed_.size());
    return changed_.data();
}

}  // namespace frame
