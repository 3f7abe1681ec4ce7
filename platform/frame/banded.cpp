// The banded frame: recording, choosing what to draw, drawing on the workers.
#include "frame/banded.h"

#include "frame/counts.h"
#include "frame/rects.h"

namespace frame {

BandedFrame::BandedFrame(const Setup& setup) : Frame(setup), workers_(setup.threads) {
    bins_.setTargets(setup.color, setup.depth.values ? &setup.depth : nullptr);
    redraws_.setBands(bins_.bandCount());
    redraws_.setKeeping(setup.keepBands);
    redraws_.forgetAll(bins_);
    geometry_.assign(std::size_t(bins_.bandCount()), DrawGeometry());
    changed_.reserve(std::size_t(bins_.bandCount()));
}

raster::Result BandedFrame::draw(raster::Context& context, const raster::DrawState& state,
                                 const raster::VertexStream& stream, std::uint32_t startVertex,
                                 std::uint32_t primitiveCount) {
    beforeDraw();
    return bins_.draw(context, state, stream, startVertex, primitiveCount);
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

void BandedFrame::drawRedraw(void* self, int index) {
    const BandedFrame& frame = *static_cast<const BandedFrame*>(self);
    const Redraw& r = frame.redraws_[index];
    frame.bins_.execute(r.band, r.rect, r.byRows ? &r.rows : nullptr);
}

void BandedFrame::doFlush() {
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
