// The record of what decided a band's pixels.
//
// A band's record lists, in order, the commands that reach its final colour
// and depth (hidden triangles left out): every clear and copy clipped to the
// band, each triangle's set-up with its draw's state before it, and the
// versions of the texels and source pixels they read. Two records with the
// same bytes give the same pixels over a band that starts afresh (see
// writeBandRecord). The record is plain bytes, compared whole, plus the list
// of its items, each with the pixels it can touch, from which the part of a
// band where two records can differ is worked out (redraw.h).
#pragma once

#include "frame/bins.h"
#include "frame/grow_buffer.h"

#include <cstdint>
#include <type_traits>

namespace frame {

// The byte each item of a record starts with.
enum class Marker : std::uint8_t { Triangle = 1, ClearColor, ClearDepth, Copy, DrawState };

struct RecordItem {
    std::uint32_t at, size;  // its bytes in the record
    raster::Rect box;        // the pixels it can touch in the band; empty for a draw's state
    std::int32_t draw;       // a triangle's draw-state item, else -1
};

struct BandRecord {
    GrowBuffer<std::uint8_t> bytes;
    GrowBuffer<RecordItem> items;

    void clear() { bytes.clear(), items.clear(); }
    void copyFrom(const BandRecord& other) { bytes.copyFrom(other.bytes), items.copyFrom(other.items); }
    bool sameBytes(const BandRecord& other) const;
    Marker marker(const RecordItem& item) const { return Marker(bytes[item.at]); }
    // The triangle a Triangle item holds.
    raster::Triangle triangle(const RecordItem& item) const;
};

// The one writer of record bytes. Values go in field by field: padding bytes
// would make equal states differ.
class RecordWriter {
public:
    explicit RecordWriter(GrowBuffer<std::uint8_t>& bytes) : bytes_(bytes) {}

    template <class T>
    void put(const T& value) {
        static_assert(std::is_scalar<T>::value, "structures are written field by field");
        bytes_.append(reinterpret_cast<const std::uint8_t*>(&value), sizeof value);
    }
    void put(Marker marker) { put(std::uint8_t(marker)); }
    void put(const raster::Rect& r);
    void put(const raster::Triangle& tri);
    void put(const raster::PreparedDraw& draw);
    void put(const raster::StretchPlan& plan);
    void putBytes(const std::uint8_t* p, std::size_t n) { bytes_.append(p, n); }

private:
    GrowBuffer<std::uint8_t>& bytes_;
};

// Each draw's state written once per frame, then copied into every band
// record that holds one of its triangles.
class DrawStates {
public:
    void reset(std::size_t draws);
    // The bytes of draw `index`, written on first use.
    const std::uint8_t* bytes(std::uint32_t index, const raster::PreparedDraw& draw, std::uint32_t* size);

private:
    static constexpr std::uint32_t kUnwritten = ~0u;
    GrowBuffer<std::uint32_t> at_, size_;
    GrowBuffer<std::uint8_t> bytes_;
};

// Writes the record of a band's bin (its hidden triangles left out) into
// out. True when the band starts afresh: its commands do not depend on what
// it held, because a colour overwrite of the whole band comes before any
// triangle, and so does a depth clear of the whole band unless no triangle
// uses the depth buffer, and every texture they read has a version.
bool writeBandRecord(const Bins& bins, int band, DrawStates& states, BandRecord* out);

}  // namespace frame
