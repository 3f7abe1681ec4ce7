// Recording into tile bins and executing one tile.
#include "raster/tiles.h"

#include "raster/pipeline.h"

#include <algorithm>
#include <vector>

namespace raster {
namespace {

enum class Kind : std::uint8_t { Triangle, ClearColor, ClearDepth, Copy, Dropped };

struct Command {
    Kind kind;
    std::uint32_t index;  // into the list of its kind
};

struct BinnedTriangle {
    Triangle tri;
    std::uint32_t draw;  // index of its PreparedDraw
};

struct Clear {
    Rect rect;
    std::uint32_t argb;
    float z;
};


Rect intersect(const Rect& a, const Rect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

bool empty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

bool contains(const Rect& outer, const Rect& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

}  // namespace

struct TiledFrame::Impl final : TriangleSink {
    ColorTarget color;
    DepthTarget depth;
    bool hasDepth = false;
    int tileHeight = TiledFrame::kMaxTileHeight;
    int rows = 0;
    std::vector<std::vector<Command>> bins;
    std::vector<PreparedDraw> draws;
    std::vector<BinnedTriangle> triangles;
    std::vector<Clear> clears;
    std::vector<StretchPlan> copies;  // planned over the target's whole width
    bool pending = false;

    Rect tileRect(int tile) const {
        const int y = tile * tileHeight;
        return {0, y, color.width, std::min(y + tileHeight, color.height)};
    }

    // Calls f(tile) for every tile that rect (clipped to the target) touches.
    template <class F>
    void forTiles(const Rect& rect, F f) {
        const Rect r = intersect(rect, {0, 0, color.width, color.height});
        if (empty(r)) return;
        for (int tile = r.top / tileHeight; tile <= (r.bottom - 1) / tileHeight; ++tile) f(tile);
    }

    void add(int tile, Kind kind, std::size_t index) {
        bins[std::size_t(tile)].push_back({kind, std::uint32_t(index)});
        pending = true;
    }

    // A command that writes every colour pixel of the tile makes the colour
    // clears just before it invisible (depth clears in between change
    // nothing for colour): they are dropped, as the whole-target clear each
    // frame before the background copy.
    void dropHiddenColorClears(int tile) {
        std::vector<Command>& bin = bins[std::size_t(tile)];
        for (std::size_t i = bin.size(); i-- > 0;) {
            if (bin[i].kind == Kind::ClearDepth || bin[i].kind == Kind::Dropped) continue;
            if (bin[i].kind != Kind::ClearColor) break;
            bin[i].kind = Kind::Dropped;
        }
    }

    void begin(const PreparedDraw& draw) override { draws.push_back(draw); }

    void triangle(const Triangle& tri) override {
        const std::size_t index = triangles.size();
        triangles.push_back({tri, std::uint32_t(draws.size() - 1)});
        forTiles({tri.minX, tri.minY, tri.maxX + 1, tri.maxY + 1},
                 [&](int tile) { add(tile, Kind::Triangle, index); });
    }
};

TiledFrame::TiledFrame() : impl_(new Impl) {}
TiledFrame::~TiledFrame() = default;

void TiledFrame::setTargets(const ColorTarget& color, const DepthTarget* depth) {
    Impl& m = *impl_;
    m.color = color;
    m.hasDepth = depth != nullptr;
    m.depth = depth ? *depth : DepthTarget{};
    // Colour and depth: 6 bytes a pixel.
    const long perRow = 6L * std::max(color.width, 1);
    m.tileHeight = int(std::clamp(long(kBandBytes) / perRow, long(kMinTileHeight), long(kMaxTileHeight)));
    m.rows = color.width > 0 && color.height > 0 ? (color.height + m.tileHeight - 1) / m.tileHeight : 0;
    m.bins.resize(std::size_t(m.rows));
    finish();
}

Result TiledFrame::recordTriangles(Context& context, const DrawState& state, const VertexStream& stream,
                                   std::uint32_t startVertex, std::uint32_t primitiveCount) {
    Impl& m = *impl_;
    return setupTriangles(context, state, stream, startVertex, primitiveCount, m.color,
                          m.hasDepth ? &m.depth : nullptr, m);
}

void TiledFrame::recordClearColor(const Rect& rect, std::uint32_t argb) {
    Impl& m = *impl_;
    const std::size_t index = m.clears.size();
    m.clears.push_back({rect, argb, 0.0f});
    m.forTiles(rect, [&](int tile) {
        if (contains(rect, m.tileRect(tile))) m.dropHiddenColorClears(tile);
        m.add(tile, Kind::ClearColor, index);
    });
}

void TiledFrame::recordClearDepth(const Rect& rect, float z) {
    Impl& m = *impl_;
    if (!m.hasDepth) return;
    const std::size_t index = m.clears.size();
    m.clears.push_back({rect, 0, z});
    m.forTiles(rect, [&](int tile) { m.add(tile, Kind::ClearDepth, index); });
}

void TiledFrame::recordCopy(const std::uint32_t* src, int srcPitch, const Rect& srcRect, const Rect& dstRect) {
    Impl& m = *impl_;
    if (!src || empty(srcRect) || empty(dstRect)) return;
    StretchPlan plan;
    if (!planStretch(src, srcPitch, srcRect, dstRect, 0, m.color.width, &plan)) return;
    const std::size_t index = m.copies.size();
    m.copies.push_back(plan);
    m.forTiles(dstRect, [&](int tile) {
        if (contains(dstRect, m.tileRect(tile))) m.dropHiddenColorClears(tile);
        m.add(tile, Kind::Copy, index);
    });
}

bool TiledFrame::pending() const { return impl_->pending; }
int TiledFrame::tileCount() const { return impl_->rows; }
Rect TiledFrame::tileRect(int tile) const { return impl_->tileRect(tile); }

void TiledFrame::executeTile(int tile) {
    const Impl& m = *impl_;
    const Rect area = m.tileRect(tile);
    Span spans[kMaxTileHeight];
    for (const Command& command : m.bins[std::size_t(tile)]) {
        switch (command.kind) {
        case Kind::Triangle: {
            const BinnedTriangle& binned = m.triangles[command.index];
            const PreparedDraw& draw = m.draws[binned.draw];
            const int count = coverRows(binned.tri, area.left, area.top, area.right, area.bottom, spans);
            if (count > 0) draw.shade(binned.tri, draw.pixels, spans, count, draw.target);
            break;
        }
        case Kind::ClearColor: {
            const Clear& clear = m.clears[command.index];
            clearColor(m.color, intersect(clear.rect, area), clear.argb);
            break;
        }
        case Kind::ClearDepth: {
            const Clear& clear = m.clears[command.index];
            clearDepth(m.depth, intersect(clear.rect, area), clear.z);
            break;
        }
        case Kind::Copy: {
            stretchRows(m.copies[command.index], m.color.pixels, m.color.pitch, area.top, area.bottom);
            break;
        }
        case Kind::Dropped: break;
        }
    }
}

void TiledFrame::finish() {
    Impl& m = *impl_;
    for (std::vector<Command>& bin : m.bins) bin.clear();
    m.draws.clear();
    m.triangles.clear();
    m.clears.clear();
    m.copies.clear();
    m.pending = false;
}

}  // namespace raster
