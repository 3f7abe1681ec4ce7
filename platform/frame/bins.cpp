// Recording into band bins and executing one band.
#include "frame/bins.h"

#include "frame/rects.h"

#include <algorithm>

namespace frame {

using raster::Rect;

// Reset comes last, so bins kept from a taller target don't carry old commands into the new one.
// The stretch plan kept by copy() survives, which is why copy() checks the width it was planned
// for.
void Bins::setTargets(const raster::ColorTarget& color, const raster::DepthTarget* depth) {
    color_ = color;
    hasDepth_ = depth != nullptr;
    depth_ = depth ? *depth : raster::DepthTarget{};
    // Colour and depth: 6 bytes a pixel.
    const long perRow = 6L * std::max(color.width, 1);
    // For a 1920 x 1080 target a row takes 11520 bytes, so 163840 / 11520 gives 14 rows, within
    // the limits of 8 and 32. Rounding up then gives 78 bands, the last holding only 2 rows.
    bandHeight_ = int(std::clamp(long(kBandBytes) / perRow, long(kMinBandHeight), long(kMaxBandHeight)));
    bands_ = color.width > 0 && color.height > 0 ? (color.height + bandHeight_ - 1) / bandHeight_ : 0;
    bins_.resize(std::size_t(bands_));
    reset();
}

template <class F>
void Bins::forBands(const Rect& rect, F f) {
    // Clipping keeps the band numbers inside bins_. An empty target leaves nothing here, so no bin
    // is touched when there are none.
    const Rect r = intersect(rect, {0, 0, color_.width, color_.height});
    if (empty(r)) return;
    // The bottom is exclusive, hence the - 1: with bands of 32 rows, rows 30 to 64 touch bands 0
    // and 1, not 2.
    for (int band = r.top / bandHeight_; band <= (r.bottom - 1) / bandHeight_; ++band) f(band);
}

// Work becomes pending only once a command lands in a band; one wholly off the target is listed
// but leaves pending_ as it was.
void Bins::add(int band, CommandKind kind, std::size_t index) {
    bins_[std::size_t(band)].push_back({kind, std::uint32_t(index)});
    pending_ = true;
}

raster::Result Bins::draw(raster::Context& context, const raster::DrawState& state, const raster::VertexStream& stream,
                          std::uint32_t startVertex, std::uint32_t primitiveCount) {
    // The bins are themselves the sink, so the set-up triangles come back through begin() and
    // triangle().
    return raster::setupTriangles(context, state, stream, startVertex, primitiveCount, color_,
                                  hasDepth_ ? &depth_ : nullptr, *this);
}

void Bins::draw(const raster::PreparedDraw& prepared, const raster::Triangle* triangles, std::size_t count) {
    begin(prepared);
    for (std::size_t i = 0; i < count; ++i) triangle(triangles[i]);
}

void Bins::begin(const raster::PreparedDraw& draw) { draws_.push_back(draw); }

// The triangle belongs to the draw last begun, so begin() must come first. It is stored once, and
// each band it touches holds only its index.
void Bins::triangle(const raster::Triangle& tri) {
    const std::size_t index = triangles_.size();
    triangles_.push_back({tri, std::uint32_t(draws_.size() - 1)});
    forBands(boundsOf(tri), [&](int band) { add(band, CommandKind::Triangle, index); });
}

void Bins::clearColor(const Rect& rect, std::uint32_t argb) {
    const std::size_t index = clears_.size();
    clears_.push_back({rect, argb, 0.0f});
    forBands(rect, [&](int band) { add(band, CommandKind::ClearColor, index); });
}

void Bins::clearDepth(const Rect& rect, float z) {
    // Without a depth target depth_ is a default one, so no clear may be binned for execute() to
    // apply to it.
    if (!hasDepth_) return;
    const std::size_t index = clears_.size();
    clears_.push_back({rect, 0, z});
    forBands(rect, [&](int band) { add(band, CommandKind::ClearDepth, index); });
}

void Bins::copy(const std::uint32_t* src, int srcPitch, const Rect& srcRect, const Rect& dstRect,
                std::uint64_t srcVersion) {
    if (!src || empty(srcRect) || empty(dstRect)) return;
    const raster::StretchPlan& last = lastPlan_;
    // A plan depends on the source address, pitch, both rectangles and the target width, not on
    // the pixel values. A new srcVersion alone therefore reuses the plan and is stored beside it.
    const bool again = lastPlanned_ && last.src == src && last.srcPitch == srcPitch && sameRect(last.srcRect, srcRect) &&
                       sameRect(last.dstRect, dstRect) && lastPlanWidth_ == color_.width;
    if (!again) {
        // A failed plan leaves lastPlanned_ false, so the next copy plans afresh instead of
        // matching it.
        lastPlanned_ = raster::planStretch(src, srcPitch, srcRect, dstRect, 0, color_.width, &lastPlan_);
        if (!lastPlanned_) return;
        lastPlanWidth_ = color_.width;
    }
    const std::size_t index = copies_.size();
    copies_.push_back({lastPlan_, srcVersion});
    forBands(dstRect, [&](int band) { add(band, CommandKind::Copy, index); });
}

// The rectangle must lie within the band: spans has room for kMaxBandHeight rows, and the windows
// are indexed from the band's top. With rows, clears and copies take their columns from the
// windows alone while triangles are also clipped to rect, so each window must lie within rect too.
void Bins::execute(int band, const Rect& rect, const RowWindows* rows) const {
    const bool whole = !rows && contains(rect, bandRect(band));
    raster::Span spans[kMaxBandHeight];
    const int top = bandRect(band).top;
    auto rowRect = [&](int y) {
        return rows ? Rect{rows->x0[y - top], y, rows->x1[y - top], y + 1} : Rect{rect.left, y, rect.right, y + 1};
    };
    for (const Command& command : bins_[std::size_t(band)]) {
        switch (command.kind) {
        case CommandKind::Triangle: {
            const BinnedTriangle& binned = triangles_[command.index];
            const raster::PreparedDraw& draw = draws_[binned.draw];
            int count = raster::coverRows(binned.tri, rect.left, rect.top, rect.right, rect.bottom, spans);
            if (rows) {
                // Cut to each row's columns; a cut span keeps its row's origin.
                int kept = 0;
                // Packs the surviving spans in place; kept never passes k, so no unread span is
                // overwritten. A span 10 to 50 in a window 20 to 30 becomes 20 to 30; in a window
                // 60 to 70 it becomes 60 to 50 and is dropped.
                for (int k = 0; k < count; ++k) {
                    raster::Span span = spans[k];
                    const Rect r = rowRect(span.y);
                    span.x0 = std::max(span.x0, r.left), span.x1 = std::min(span.x1, r.right);
                    if (span.x0 < span.x1) spans[kept++] = span;
                }
                count = kept;
            }
            if (count > 0) draw.shade(binned.tri, draw.pixels, spans, count, draw.target);
            break;
        }
        case CommandKind::ClearColor:
        case CommandKind::ClearDepth: {
            const ClearCommand& clear = clears_[command.index];
            // Over the rectangle, or row by row over each row's columns.
            auto fill = [&](const Rect& part) {
                if (command.kind == CommandKind::ClearColor)
                    raster::clearColor(color_, intersect(clear.rect, part), clear.argb);
                else
                    raster::clearDepth(depth_, intersect(clear.rect, part), clear.z);
            };
            if (!rows) {
                fill(rect);
                break;
            }
            for (int y = rect.top; y < rect.bottom; ++y) fill(rowRect(y));
            break;
        }
        case CommandKind::Copy: {
            const raster::StretchPlan& plan = copies_[command.index].plan;
            if (whole) {
                // This call takes rows but no columns, so it serves only when the full width is
                // wanted.
                raster::stretchRows(plan, color_.pixels, color_.pitch, rect.top, rect.bottom);
                break;
            }
            for (int y = rect.top; y < rect.bottom; ++y) {
                const Rect r = rowRect(y);
                raster::stretchSpan(plan, color_.pixels, color_.pitch, y, r.left, r.right);
            }
            break;
        }
        // A hidden triangle keeps its entry in the bin and is stepped over here.
        case CommandKind::Hidden: break;
        }
    }
}

// Bins hold indices into these lists, so all are emptied together.
void Bins::reset() {
    for (std::vector<Command>& bin : bins_) bin.clear();
    draws_.clear();
    triangles_.clear();
    clears_.clear();
    copies_.clear();
    pending_ = false;
}

}  // namespace frame
