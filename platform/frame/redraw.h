// Comparing a band's new record with the one it holds, and choosing what of
// the band to draw again.
//
// A band whose new record is the same as the one it holds, and which starts
// afresh (band_record.h), is left as it is: drawing it would write the same
// values. A band whose record changed is drawn again only over the pixels of
// the items that differ. A band that changed over most of its area two
// frames in a row is drawn whole without a record for a while: with objects
// moving in view, looking cost more than it found.
#pragma once

#include "frame/band_record.h"
#include "frame/bins.h"

#include <vector>

namespace frame {

// What a band holds from the frames before.
struct BandMemory {
    BandRecord record;            // what decided the pixels it holds
    bool known = false;           // record describes them
    int busy = 0;                 // frames in a row it changed over most of its area
    raster::Rect changed{0, 0, 0, 0};  // drawn since the last Present (empty: nothing)
};

// A band to draw again, and which part of it.
struct Redraw {
    int band;
    raster::Rect rect;  // the part to draw
    // Within it, per row: the columns to draw; unused when byRows is false
    // (the whole rectangle).
    bool byRows;
    RowWindows rows;
};

class Redraws {
public:
    static constexpr int kBusyFrames = 2;
    static constexpr unsigned kRetryFrames = 16;
    // Items walked row by row at most; more, and the whole band is drawn.
    static constexpr std::size_t kMaxRowWalks = 16;

    void setBands(int count);
    void setKeeping(bool on);  // off at first
    bool keeping() const { return keeping_; }

    // Whether the band should be looked at this frame (keeping is on, and
    // the band is not busy, or it is its turn to look again).
    bool looks(int band) const;
    // Adds what to draw of a band with commands: the whole band when it is
    // not looked at (record null), else what differs between record and what
    // the band holds. Returns false when the band is kept as it is.
    bool choose(int band, const raster::Rect& area, const BandRecord* record, bool startsAfresh);
    // Ends the frame's choices.
    void endFrame() { ++frames_; }

    int count() const { return int(list_.size()); }
    const Redraw& operator[](int i) const { return list_[std::size_t(i)]; }
    void clear() { list_.clear(); }

    // The band's pixels were written other than by its commands: nothing is
    // known of them any more, and every band counts as changed.
    void forgetAll(const Bins& bins);
    const raster::Rect& changed(int band) const { return memory_[std::size_t(band)].changed; }
    void clearChanged();

private:
    raster::Rect difference(const BandMemory& old, const BandRecord& now, const raster::Rect& area,
                            Redraw* out) const;
    void widenRows(const BandRecord& record, std::size_t from, std::size_t to, const raster::Rect& area,
                   Redraw* out) const;

    bool keeping_ = false;
    unsigned frames_ = 0;  // frames chosen so far
    std::vector<BandMemory> memory_;
    std::vector<Redraw> list_;
};

}  // namespace frame
