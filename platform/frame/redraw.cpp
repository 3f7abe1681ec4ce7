// Choosing what to draw again of each band.
#include "frame/redraw.h"

#include "frame/rects.h"

#include <algorithm>
#include <cstring>

namespace frame {

using raster::Rect;

void Redraws::setBands(int count) {
    memory_.assign(std::size_t(count), BandMemory());
    list_.clear();
}

void Redraws::setKeeping(bool on) {
    keeping_ = on;
    for (BandMemory& memory : memory_) memory.known = false;
}

bool Redraws::looks(int band) const {
    if (!keeping_) return false;
    // A band that changed over most of its area in the last frames (objects
    // moving in view) is drawn without looking for what it could keep, which
    // would cost more than it finds; every sixteenth frame it looks again,
    // and the frame after compares.
    const BandMemory& memory = memory_[std::size_t(band)];
    return memory.busy < kBusyFrames || (frames_ + unsigned(band)) % kRetryFrames == 0;
}

bool Redraws::choose(int band, const Rect& area, const BandRecord* record, bool startsAfresh) {
    BandMemory& memory = memory_[std::size_t(band)];
    Redraw next;
    next.band = band;
    next.rect = area;
    next.byRows = false;
    if (!record) {
        list_.push_back(next);
        memory.changed = area;
        memory.known = false;
        return true;
    }
    if (memory.busy >= kBusyFrames) memory.busy = kBusyFrames - 1;  // looking again
    if (startsAfresh && memory.known) {
        if (memory.record.sameBytes(*record)) {
            memory.busy = 0;
            return false;
        }
        // Only where the commands differ: a small object moving over a still
        // background redraws its own pixels, not the band.
        next.rect = difference(memory, *record, area, &next);
        const bool most = !next.byRows && !empty(next.rect);
        memory.busy = most ? memory.busy + 1 : 0;
    }
    const bool drawn = !empty(next.rect);
    if (drawn) {
        memory.changed = unite(memory.changed, next.rect);
        list_.push_back(next);
    }
    memory.known = startsAfresh;
    // A copy, not a swap: each band's buffers grow to their own largest
    // record once, and warmed-up frames allocate nothing.
    if (startsAfresh) memory.record.copyFrom(*record);
    return drawn;
}

// The part of the band where the new record and the old one can give
// different pixels, both being complete: the pixels of the items outside
// their common beginning and end, as one interval per row (out) and their
// bounds (returned), or the whole band (out->byRows false) when they reach
// over much of it. A pixel no other item touches is made by the same
// commands in the same order in both. A triangle counts as common only with
// its draw's state.
Rect Redraws::difference(const BandMemory& memory, const BandRecord& now, const Rect& area, Redraw* out) const {
    const BandRecord& old = memory.record;
    const std::size_t oldCount = old.items.size(), newCount = now.items.size();
    auto sameBytes = [&](const RecordItem& a, const RecordItem& b) {
        return a.size == b.size && std::memcmp(old.bytes.data() + a.at, now.bytes.data() + b.at, a.size) == 0;
    };
    auto same = [&](std::size_t i, std::size_t j) {
        const RecordItem& a = old.items[i];
        const RecordItem& b = now.items[j];
        if (!sameBytes(a, b) || (a.draw < 0) != (b.draw < 0)) return false;
        return a.draw < 0 || sameBytes(old.items[std::size_t(a.draw)], now.items[std::size_t(b.draw)]);
    };
    std::size_t prefix = 0;
    while (prefix < oldCount && prefix < newCount && same(prefix, prefix)) ++prefix;
    std::size_t suffix = 0;
    while (suffix < oldCount - prefix && suffix < newCount - prefix &&
           same(oldCount - 1 - suffix, newCount - 1 - suffix))
        ++suffix;

    // First by the items' bounds: when they reach over much of the band,
    // walking their pixels row by row would cost more than it saves.
    Rect bounds = {0, 0, 0, 0};
    for (std::size_t i = prefix; i < oldCount - suffix; ++i) bounds = unite(bounds, old.items[i].box);
    for (std::size_t j = prefix; j < newCount - suffix; ++j) bounds = unite(bounds, now.items[j].box);
    const long bandArea = long(area.right - area.left) * (area.bottom - area.top);
    if (empty(bounds) || long(bounds.right - bounds.left) * (bounds.bottom - bounds.top) * 2 > bandArea ||
        (oldCount - suffix - prefix) + (newCount - suffix - prefix) > kMaxRowWalks) {
        out->byRows = false;
        return empty(bounds) ? bounds : area;
    }
    out->byRows = true;
    const int rows = area.bottom - area.top;
    for (int r = 0; r < rows; ++r) out->rows.x0[r] = area.right, out->rows.x1[r] = area.left;
    widenRows(old, prefix, oldCount - suffix, area, out);
    widenRows(now, prefix, newCount - suffix, area, out);
    Rect dirty = {0, 0, 0, 0};
    for (int r = 0; r < rows; ++r)
        dirty = unite(dirty, {out->rows.x0[r], area.top + r, out->rows.x1[r], area.top + r + 1});
    return dirty;
}

// Widens each row's columns in out to the pixels of items [from, to).
void Redraws::widenRows(const BandRecord& record, std::size_t from, std::size_t to, const Rect& area,
                        Redraw* out) const {
    auto widen = [&](int y, int x0, int x1) {
        int& a = out->rows.x0[y - area.top];
        int& b = out->rows.x1[y - area.top];
        a = std::min(a, x0), b = std::max(b, x1);
    };
    for (std::size_t i = from; i < to; ++i) {
        const RecordItem& item = record.items[i];
        if (empty(item.box)) continue;
        if (record.marker(item) != Marker::Triangle) {
            for (int y = item.box.top; y < item.box.bottom; ++y) widen(y, item.box.left, item.box.right);
            continue;
        }
        // A triangle: its own pixels, row by row.
        const raster::Triangle tri = record.triangle(item);
        raster::Span spans[Bins::kMaxBandHeight];
        const int count = raster::coverRows(tri, area.left, area.top, area.right, area.bottom, spans);
        for (int k = 0; k < count; ++k) widen(spans[k].y, spans[k].x0, spans[k].x1);
    }
}

void Redraws::forgetAll(const Bins& bins) {
    for (int band = 0; band < int(memory_.size()); ++band) {
        BandMemory& memory = memory_[std::size_t(band)];
        memory.known = false;
        memory.changed = bins.bandRect(band);
    }
}

void Redraws::clearChanged() {
    for (BandMemory& memory : memory_) memory.changed = {0, 0, 0, 0};
}

}  // namespace frame
