// Writing band records.
#include "frame/band_record.h"

#include "frame/rects.h"

#include <cstring>

namespace frame {

using raster::Rect;

bool BandRecord::sameBytes(const BandRecord& other) const {
    return bytes.size() == other.bytes.size() && std::memcmp(bytes.data(), other.bytes.data(), bytes.size()) == 0;
}

raster::Triangle BandRecord::triangle(const RecordItem& item) const {
    raster::Triangle tri;
    std::memcpy(&tri, bytes.data() + item.at + 1, sizeof tri);
    return tri;
}

void RecordWriter::put(const Rect& r) { put(r.left), put(r.top), put(r.right), put(r.bottom); }

void RecordWriter::put(const raster::Triangle& tri) {
    // Every field, and nothing else: a field added to Triangle must be
    // counted here, and a Triangle has no padding, so its bytes are its values.
    [[maybe_unused]] const auto& [planes, edgeA, edgeB, edgeC, minX, maxX, minY, maxY] = tri;
    static_assert(sizeof(raster::Triangle) ==
                      sizeof planes + sizeof edgeA + sizeof edgeB + sizeof edgeC + 4 * sizeof(int),
                  "Triangle has padding");
    bytes_.append(reinterpret_cast<const std::uint8_t*>(&tri), sizeof tri);
}

// Each structure is taken apart into all its fields by name: a field added
// to PixelState, PreparedDraw or Texture does not compile here until the
// record says whether it decides pixels.
void RecordWriter::put(const raster::PreparedDraw& draw) {
    const auto& [pixels, shade, scissor, target] = draw;
    const auto& [colorArg, alphaArg, texture, powerOfTwo, alphaFill, fog, fogR, fogG, fogB, alphaTest, alphaFuncBits,
                 alphaRef, depthTest, depthWrite, depthFuncBits, blend, srcK, dstK, writeMask] = pixels;
    for (int i = 0; i < 2; ++i) put(std::uint8_t(colorArg[i])), put(std::uint8_t(alphaArg[i]));
    put(texture);
    if (texture) {
        const auto& [texels, width, height, pitch, hasAlpha, version] = *texture;
        put(texels), put(width), put(height), put(pitch), put(hasAlpha);
        if (version) put(*version);  // without one the band never starts afresh
    }
    // The states of a stage that is off are left out: they change no pixel
    // (the pixel loop of such a draw has no code for them), and a program
    // may leave anything in them from frame to frame.
    put(powerOfTwo), put(alphaFill), put(fog);
    if (fog) put(fogR), put(fogG), put(fogB);
    put(alphaTest);
    if (alphaTest) put(alphaFuncBits), put(alphaRef);
    put(depthTest);
    if (depthTest) put(depthWrite), put(depthFuncBits);
    put(blend);
    if (blend)
        for (int i = 0; i < 5; ++i) put(srcK[i]), put(dstK[i]);
    put(writeMask);
    put(shade);
    const auto& [left, top, right, bottom] = scissor;
    put(left), put(top), put(right), put(bottom);
    const auto& [color, colorPitch, depth, depthPitch] = target;
    put(color), put(colorPitch), put(depth), put(depthPitch);
}

void RecordWriter::put(const raster::StretchPlan& plan) {
    const auto& [src, srcPitch, srcRect, dstRect, firstX, endX, perPixel, segmentCount, segments] = plan;
    put(src), put(srcPitch), put(srcRect), put(dstRect), put(firstX), put(endX), put(perPixel), put(segmentCount);
    for (int i = 0; i < segmentCount; ++i) put(segments[i].dst), put(segments[i].src), put(segments[i].length);
}

void DrawStates::reset(std::size_t draws) {
    at_.resize(draws);
    size_.resize(draws);
    for (std::uint32_t& at : at_) at = kUnwritten;
    bytes_.clear();
}

const std::uint8_t* DrawStates::bytes(std::uint32_t index, const raster::PreparedDraw& draw, std::uint32_t* size) {
    if (at_[index] == kUnwritten) {
        at_[index] = std::uint32_t(bytes_.size());
        RecordWriter(bytes_).put(draw);
        size_[index] = std::uint32_t(bytes_.size()) - at_[index];
    }
    *size = size_[index];
    return bytes_.data() + at_[index];
}

namespace {

// Adds items to a record: each opened at the record's end, closed when its
// bytes are written.
class ItemWriter {
public:
    ItemWriter(BandRecord* out, const Rect& band) : out_(out), band_(band), bytes_(out->bytes) {}
    RecordWriter& open(Marker marker, const Rect& box, std::int32_t draw) {
        out_->items.push({std::uint32_t(out_->bytes.size()), 0, intersect(box, band_), draw});
        bytes_.put(marker);
        return bytes_;
    }
    void close() {
        RecordItem& item = out_->items.back();
        item.size = std::uint32_t(out_->bytes.size()) - item.at;
    }
    std::int32_t last() const { return std::int32_t(out_->items.size()) - 1; }

private:
    BandRecord* out_;
    Rect band_;
    RecordWriter bytes_;
};

// What the band's commands so far say about its starting point.
struct Start {
    bool colorFull = false;  // a colour overwrite of the whole band before any triangle
    bool depthFull = false;  // likewise a depth clear
    bool drawn = false;      // a triangle came
    bool usesDepth = false;  // a triangle uses the depth buffer
    bool versioned = true;   // every texture read has a version
};

void writeCommand(const Bins& bins, const Command& command, ItemWriter& items, Start* start, const Rect& band) {
    if (command.kind == CommandKind::Copy) {
        const CopyCommand& copy = bins.copyCommand(command.index);
        RecordWriter& out = items.open(Marker::Copy, copy.plan.dstRect, -1);
        out.put(copy.plan);
        out.put(copy.version);
        if (!start->drawn && contains(copy.plan.dstRect, band)) start->colorFull = true;
    } else {
        const ClearCommand& clear = bins.clear(command.index);
        const bool color = command.kind == CommandKind::ClearColor;
        RecordWriter& out = items.open(color ? Marker::ClearColor : Marker::ClearDepth, clear.rect, -1);
        out.put(intersect(clear.rect, band));
        if (color)
            out.put(clear.argb);
        else
            out.put(clear.z);
        if (!start->drawn && contains(clear.rect, band)) (color ? start->colorFull : start->depthFull) = true;
    }
    items.close();
}

}  // namespace

bool writeBandRecord(const Bins& bins, int band, DrawStates& states, BandRecord* out) {
    const Rect area = bins.bandRect(band);
    out->clear();
    ItemWriter items(out, area);
    Start start;
    start.depthFull = !bins.hasDepth();
    std::uint32_t lastDraw = ~0u;
    std::int32_t drawItem = -1;
    for (const Command& command : bins.bin(band)) {
        if (command.kind == CommandKind::Hidden) {
            start.drawn = true;
            continue;
        }
        if (command.kind != CommandKind::Triangle) {
            writeCommand(bins, command, items, &start, area);
            continue;
        }
        start.drawn = true;
        const BinnedTriangle& binned = bins.triangles()[command.index];
        const raster::PreparedDraw& draw = bins.draws()[binned.draw];
        if (draw.target.depth) start.usesDepth = true;
        if (draw.pixels.texture && !draw.pixels.texture->version) start.versioned = false;
        if (binned.draw != lastDraw) {
            std::uint32_t size = 0;
            const std::uint8_t* bytes = states.bytes(binned.draw, draw, &size);
            items.open(Marker::DrawState, {0, 0, 0, 0}, -1).putBytes(bytes, size);
            items.close();
            drawItem = items.last();
            lastDraw = binned.draw;
        }
        items.open(Marker::Triangle, boundsOf(binned.tri), drawItem).put(binned.tri);
        items.close();
    }
    return start.versioned && start.colorFull && (start.depthFull || !start.usesDepth);
}

}  // namespace frame
