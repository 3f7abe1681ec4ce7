// Recording into tile bins and executing one tile.
#include "raster/tiles.h"

#include "raster/pipeline.h"
#include "raster/visibility.h"

#include <algorithm>
#include <cstring>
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

// The smallest rectangle holding both (an empty one holds nothing).
Rect unite(const Rect& a, const Rect& b) {
    if (empty(a)) return b;
    if (empty(b)) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

bool sameRect(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool contains(const Rect& outer, const Rect& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

// The record of what decided a tile's pixels: plain bytes, compared whole.
// The buffer only grows (warmed-up frames allocate nothing); the record is
// its first *size bytes.
class Record {
public:
    // Writes after the first *size bytes.
    Record(std::vector<std::uint8_t>* bytes, std::size_t* size) : bytes_(bytes), size_(size) {}
    void putBytes(const void* p, std::size_t n) {
        if (*size_ + n > bytes_->size()) bytes_->resize(std::max({2 * bytes_->size(), *size_ + n, std::size_t(4096)}));
        std::memcpy(bytes_->data() + *size_, p, n);
        *size_ += n;
    }
    template <class T>
    void put(const T& value) {
        putBytes(&value, sizeof value);
    }
    void put(const Rect& r) { put(r.left), put(r.top), put(r.right), put(r.bottom); }
    void put(const Triangle& tri) {
        // No padding in a Triangle: its bytes are its values.
        static_assert(sizeof(Triangle) == sizeof(Plane) * kPlaneCount + 9 * sizeof(std::int64_t) + 4 * sizeof(int),
                      "Triangle has padding");
        put<Triangle>(tri);
    }
    // Field by field: padding bytes would make equal draws differ.
    void put(const PreparedDraw& d) {
        const PixelState& ps = d.pixels;
        for (int i = 0; i < 2; ++i) put(std::uint8_t(ps.colorArg[i])), put(std::uint8_t(ps.alphaArg[i]));
        put(ps.texture);
        if (ps.texture) {
            const Texture& t = *ps.texture;
            put(t.texels), put(t.width), put(t.height), put(t.pitch), put(t.hasAlpha);
            if (t.version) put(*t.version);  // without one the tile is never kept (analyse)
        }
        // The states of a stage that is off are left out: they change no
        // pixel (the pixel loop of such a draw has no code for them), and a
        // program may leave anything in them from frame to frame.
        put(ps.powerOfTwo), put(ps.alphaFill), put(ps.fog);
        if (ps.fog) put(ps.fogR), put(ps.fogG), put(ps.fogB);
        put(ps.alphaTest);
        if (ps.alphaTest) put(ps.alphaFuncBits), put(ps.alphaRef);
        put(ps.depthTest);
        if (ps.depthTest) put(ps.depthWrite), put(ps.depthFuncBits);
        put(ps.blend);
        if (ps.blend)
            for (int i = 0; i < 5; ++i) put(ps.srcK[i]), put(ps.dstK[i]);
        put(ps.writeMask);
        put(d.shade);
        put(d.scissor.left), put(d.scissor.top), put(d.scissor.right), put(d.scissor.bottom);
        put(d.target.color), put(d.target.colorPitch), put(d.target.depth), put(d.target.depthPitch);
    }
    void put(const StretchPlan& plan) {
        put(plan.src), put(plan.srcPitch), put(plan.srcRect), put(plan.dstRect), put(plan.firstX), put(plan.endX);
        put(plan.perPixel), put(plan.runCount);
        for (int i = 0; i < plan.runCount; ++i) put(plan.runs[i].dst), put(plan.runs[i].src), put(plan.runs[i].length);
    }

private:
    std::vector<std::uint8_t>* bytes_;
    std::size_t* size_;
};

int depthValue(float z) {
    const float clamped = z > 0.0f ? (z < 1.0f ? z : 1.0f) : 0.0f;
    return int(std::uint16_t(clamped * 65535.0f + 0.5f));  // as clearDepth stores it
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
    std::vector<std::uint64_t> copyVersions;
    StretchPlan lastPlan;  // the last copy planned, and for what
    bool lastPlanned = false;
    int lastPlanWidth = 0;
    bool pending = false;

    // Reuse. A record is a list of items (a command, or a draw's state
    // before its triangles) with the pixels each can touch.
    struct Item {
        std::uint32_t at, size;  // its bytes in the record
        Rect box;                // empty for a draw's state
        std::int32_t draw;       // a triangle's draw item, else -1
    };
    struct Memory {
        std::vector<std::uint8_t> record;  // what decided the pixels the tile holds (size bytes)
        std::size_t size = 0;
        std::vector<Item> items;
        std::size_t itemCount = 0;
        bool known = false;           // record describes them
        int busy = 0;                 // frames in a row it changed over most of its area
        Rect changed = {0, 0, 0, 0};  // executed since clearChanged (empty: nothing)
    };
    struct Planned {
        int tile;
        Rect rect;  // the part to execute
        // Within it, per row (from the tile's top): the columns [x0, x1) to
        // execute; unused when byRows is false (the whole rectangle).
        bool byRows;
        int x0[kMaxTileHeight], x1[kMaxTileHeight];
    };
    bool reuse = false;
    std::vector<Memory> memory;
    std::vector<std::uint8_t> scratch;
    std::size_t scratchSize = 0;
    std::vector<Item> scratchItems;
    std::size_t scratchItemCount = 0;
    static constexpr std::uint32_t kUnwritten = ~0u;
    std::vector<std::uint32_t> drawAt, drawSize;  // each draw's state in drawBytes
    std::vector<std::uint8_t> drawBytes;
    std::size_t drawBytesSize = 0;
    std::vector<Planned> planned;
    int reused = 0;
    int hiddenCount = 0;
    unsigned frames = 0;  // plans so far
    static constexpr int kBusyFrames = 2;
    static constexpr unsigned kRetryFrames = 16;
    HiddenTriangles hiddenFinder;
    SpanCache spanCache;
    std::vector<DrawGeometry> geometry;  // per tile
    std::vector<TriangleRef> run;
    std::vector<std::size_t> runAt;  // the run's places in the bin
    std::vector<std::uint8_t> hidden;

    bool analyse(int tile);
    // Items walked row by row at most; more, and the whole tile is executed.
    static constexpr std::size_t kMaxRowWalks = 16;
    Rect difference(const Memory& old, const Rect& area, Planned* out) const;
    void execute(int tile, const Rect& rect, const Planned* rows) const;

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
    m.memory.assign(std::size_t(m.rows), Impl::Memory());
    m.geometry.assign(std::size_t(m.rows), DrawGeometry());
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

void TiledFrame::recordCopy(const std::uint32_t* src, int srcPitch, const Rect& srcRect, const Rect& dstRect,
                            std::uint64_t srcVersion) {
    Impl& m = *impl_;
    if (!src || empty(srcRect) || empty(dstRect)) return;
    // The same copy as the last one planned (the background, every frame)
    // takes that plan again: planning walks every destination column.
    const StretchPlan& last = m.lastPlan;
    const bool again = m.lastPlanned && last.src == src && last.srcPitch == srcPitch && sameRect(last.srcRect, srcRect) &&
                       sameRect(last.dstRect, dstRect) && m.lastPlanWidth == m.color.width;
    if (!again) {
        m.lastPlanned = planStretch(src, srcPitch, srcRect, dstRect, 0, m.color.width, &m.lastPlan);
        if (!m.lastPlanned) return;
        m.lastPlanWidth = m.color.width;
    }
    const std::size_t index = m.copies.size();
    m.copies.push_back(m.lastPlan);
    m.copyVersions.push_back(srcVersion);
    m.forTiles(dstRect, [&](int tile) {
        if (contains(dstRect, m.tileRect(tile))) m.dropHiddenColorClears(tile);
        m.add(tile, Kind::Copy, index);
    });
}

bool TiledFrame::pending() const { return impl_->pending; }
int TiledFrame::tileCount() const { return impl_->rows; }
Rect TiledFrame::tileRect(int tile) const { return impl_->tileRect(tile); }

void TiledFrame::executeTile(int tile) { impl_->execute(tile, impl_->tileRect(tile), nullptr); }

// Executes the tile's commands over rect, or over the columns rows gives
// for each of its rows.
void TiledFrame::Impl::execute(int tile, const Rect& rect, const Planned* rows) const {
    const bool whole = !rows && contains(rect, tileRect(tile));
    Span spans[kMaxTileHeight];
    const int top = tileRect(tile).top;
    auto rowRect = [&](int y) {
        return rows ? Rect{rows->x0[y - top], y, rows->x1[y - top], y + 1} : Rect{rect.left, y, rect.right, y + 1};
    };
    for (const Command& command : bins[std::size_t(tile)]) {
        switch (command.kind) {
        case Kind::Triangle: {
            const BinnedTriangle& binned = triangles[command.index];
            const PreparedDraw& draw = draws[binned.draw];
            int count = coverRows(binned.tri, rect.left, rect.top, rect.right, rect.bottom, spans);
            if (rows) {
                // Cut to each row's columns; a cut span keeps its row's origin.
                int kept = 0;
                for (int k = 0; k < count; ++k) {
                    Span span = spans[k];
                    const Rect r = rowRect(span.y);
                    span.x0 = std::max(span.x0, r.left), span.x1 = std::min(span.x1, r.right);
                    if (span.x0 < span.x1) spans[kept++] = span;
                }
                count = kept;
            }
            if (count > 0) draw.shade(binned.tri, draw.pixels, spans, count, draw.target);
            break;
        }
        case Kind::ClearColor: {
            const Clear& clear = clears[command.index];
            if (!rows) {
                clearColor(color, intersect(clear.rect, rect), clear.argb);
                break;
            }
            for (int y = rect.top; y < rect.bottom; ++y) clearColor(color, intersect(clear.rect, rowRect(y)), clear.argb);
            break;
        }
        case Kind::ClearDepth: {
            const Clear& clear = clears[command.index];
            if (!rows) {
                clearDepth(depth, intersect(clear.rect, rect), clear.z);
                break;
            }
            for (int y = rect.top; y < rect.bottom; ++y) clearDepth(depth, intersect(clear.rect, rowRect(y)), clear.z);
            break;
        }
        case Kind::Copy: {
            const StretchPlan& planned = copies[command.index];
            if (whole) {
                stretchRows(planned, color.pixels, color.pitch, rect.top, rect.bottom);
                break;
            }
            for (int y = rect.top; y < rect.bottom; ++y) {
                const Rect r = rowRect(y);
                stretchSpan(planned, color.pixels, color.pitch, y, r.left, r.right);
            }
            break;
        }
        case Kind::Dropped: break;
        }
    }
}

// Drops the tile's hidden triangles and writes its record into scratch.
// True when the commands do not depend on what the tile held: a colour
// overwrite of the whole tile comes before any triangle, and so does a depth
// clear of the whole tile unless no triangle uses the depth buffer.
bool TiledFrame::Impl::analyse(int tile) {
    std::vector<Command>& bin = bins[std::size_t(tile)];
    const Rect area = tileRect(tile);
    scratchSize = 0;
    Record out(&scratch, &scratchSize);
    scratchItemCount = 0;
    // Starts an item at the record's end; end() sets its size.
    auto begin = [&](const Rect& box, std::int32_t draw) {
        if (scratchItemCount == scratchItems.size())
            scratchItems.resize(std::max<std::size_t>(64, 2 * scratchItems.size()));
        scratchItems[scratchItemCount++] = {std::uint32_t(scratchSize), 0, intersect(box, area), draw};
    };
    auto end = [&] {
        Item& item = scratchItems[scratchItemCount - 1];
        item.size = std::uint32_t(scratchSize) - item.at;
    };
    std::int32_t drawItem = -1;
    geometry[std::size_t(tile)].beginFrame();
    bool colorFull = false, depthFull = !hasDepth, drawn = false, usesDepth = false, known = true;
    int baseDepth = HiddenTriangles::kUnknownDepth;
    std::uint32_t lastDraw = ~0u;
    for (std::size_t i = 0; i < bin.size();) {
        const Command command = bin[i];
        if (command.kind == Kind::Dropped) {
            ++i;
            continue;
        }
        if (command.kind != Kind::Triangle) {
            begin(command.kind == Kind::Copy ? copies[command.index].dstRect : clears[command.index].rect, -1);
            out.put(std::uint8_t(command.kind));
            if (command.kind == Kind::Copy) {
                const StretchPlan& plan = copies[command.index];
                out.put(plan);
                out.put(copyVersions[command.index]);
                if (!drawn && contains(plan.dstRect, area)) colorFull = true;
            } else {
                const Clear& clear = clears[command.index];
                out.put(intersect(clear.rect, area));
                if (command.kind == Kind::ClearColor) {
                    out.put(clear.argb);
                    if (!drawn && contains(clear.rect, area)) colorFull = true;
                } else {
                    out.put(clear.z);
                    const bool whole = contains(clear.rect, area);
                    if (!drawn && whole) depthFull = true;
                    baseDepth = whole ? depthValue(clear.z) : HiddenTriangles::kUnknownDepth;
                }
            }
            end();
            ++i;
            continue;
        }
        // A run of triangles, up to the next command of another kind.
        run.clear();
        runAt.clear();
        for (; i < bin.size() && (bin[i].kind == Kind::Triangle || bin[i].kind == Kind::Dropped); ++i) {
            if (bin[i].kind == Kind::Dropped) continue;
            const BinnedTriangle& binned = triangles[bin[i].index];
            run.push_back({&binned.tri, &draws[binned.draw], bin[i].index});
            runAt.push_back(i);
        }
        drawn = true;
        hidden.resize(run.size());
        hiddenFinder.find(area, run.data(), int(run.size()), baseDepth, spanCache, geometry[std::size_t(tile)],
                          hidden.data());
        baseDepth = HiddenTriangles::kUnknownDepth;
        for (std::size_t k = 0; k < run.size(); ++k) {
            if (hidden[k]) {
                ++hiddenCount;
                bin[runAt[k]].kind = Kind::Dropped;
                continue;
            }
            const BinnedTriangle& binned = triangles[bin[runAt[k]].index];
            const PreparedDraw& draw = draws[binned.draw];
            if (draw.target.depth) usesDepth = true;
            if (draw.pixels.texture && !draw.pixels.texture->version) known = false;
            if (binned.draw != lastDraw) {
                begin({0, 0, 0, 0}, -1);
                drawItem = std::int32_t(scratchItemCount - 1);
                out.put(std::uint8_t(0xD0));
                // Each draw's state is written out once per frame, then copied.
                if (drawAt[binned.draw] == kUnwritten) {
                    drawAt[binned.draw] = std::uint32_t(drawBytesSize);
                    Record(&drawBytes, &drawBytesSize).put(draw);
                    drawSize[binned.draw] = std::uint32_t(drawBytesSize) - drawAt[binned.draw];
                }
                out.putBytes(drawBytes.data() + drawAt[binned.draw], drawSize[binned.draw]);
                end();
                lastDraw = binned.draw;
            }
            const Triangle& tri = binned.tri;
            begin({tri.minX, tri.minY, tri.maxX + 1, tri.maxY + 1}, drawItem);
            out.put(std::uint8_t(Kind::Triangle));
            out.put(tri);
            end();
        }
    }
    return known && colorFull && (depthFull || !usesDepth);
}

void TiledFrame::setReuse(bool on) {
    impl_->reuse = on;
    invalidate();
}

// The part of the tile where the new record (in scratch) and the old one can
// give different pixels, both being complete: the pixels of the items
// outside their common beginning and end, as one interval per row (out) and
// their bounds (returned), or the whole tile (out->byRows false) when they
// reach over much of it. A pixel no other item touches is made by the same
// commands in the same order in both. A triangle counts as common only with
// its draw's state.
Rect TiledFrame::Impl::difference(const Memory& old, const Rect& area, Planned* out) const {
    const std::size_t oldCount = old.itemCount, newCount = scratchItemCount;
    auto sameBytes = [&](const Item& a, const Item& b) {
        return a.size == b.size && std::memcmp(old.record.data() + a.at, scratch.data() + b.at, a.size) == 0;
    };
    auto same = [&](std::size_t i, std::size_t j) {
        const Item& a = old.items[i];
        const Item& b = scratchItems[j];
        if (!sameBytes(a, b) || (a.draw < 0) != (b.draw < 0)) return false;
        return a.draw < 0 || sameBytes(old.items[std::size_t(a.draw)], scratchItems[std::size_t(b.draw)]);
    };
    std::size_t prefix = 0;
    while (prefix < oldCount && prefix < newCount && same(prefix, prefix)) ++prefix;
    std::size_t suffix = 0;
    while (suffix < oldCount - prefix && suffix < newCount - prefix &&
           same(oldCount - 1 - suffix, newCount - 1 - suffix))
        ++suffix;

    // First by the items' bounds: when they reach over much of the tile,
    // walking their pixels row by row would cost more than it saves.
    Rect bounds = {0, 0, 0, 0};
    for (std::size_t i = prefix; i < oldCount - suffix; ++i) bounds = unite(bounds, old.items[i].box);
    for (std::size_t j = prefix; j < newCount - suffix; ++j) bounds = unite(bounds, scratchItems[j].box);
    const long tileArea = long(area.right - area.left) * (area.bottom - area.top);
    if (empty(bounds) || long(bounds.right - bounds.left) * (bounds.bottom - bounds.top) * 2 > tileArea ||
        (oldCount - suffix - prefix) + (newCount - suffix - prefix) > kMaxRowWalks) {
        out->byRows = false;
        return empty(bounds) ? bounds : area;
    }
    out->byRows = true;
    const int rows = area.bottom - area.top;
    for (int r = 0; r < rows; ++r) out->x0[r] = area.right, out->x1[r] = area.left;
    auto widen = [&](int y, int x0, int x1) {
        int& a = out->x0[y - area.top];
        int& b = out->x1[y - area.top];
        a = std::min(a, x0), b = std::max(b, x1);
    };
    auto add = [&](const Item& item, const std::uint8_t* bytes) {
        if (empty(item.box)) return;
        if (bytes[item.at] != std::uint8_t(Kind::Triangle)) {
            for (int y = item.box.top; y < item.box.bottom; ++y) widen(y, item.box.left, item.box.right);
            return;
        }
        // A triangle: its own pixels, row by row.
        Triangle tri;
        std::memcpy(&tri, bytes + item.at + 1, sizeof tri);
        Span spans[kMaxTileHeight];
        const int count = coverRows(tri, area.left, area.top, area.right, area.bottom, spans);
        for (int k = 0; k < count; ++k) widen(spans[k].y, spans[k].x0, spans[k].x1);
    };
    for (std::size_t i = prefix; i < oldCount - suffix; ++i) add(old.items[i], old.record.data());
    for (std::size_t j = prefix; j < newCount - suffix; ++j) add(scratchItems[j], scratch.data());
    Rect dirty = {0, 0, 0, 0};
    for (int r = 0; r < rows; ++r) dirty = unite(dirty, {out->x0[r], area.top + r, out->x1[r], area.top + r + 1});
    return dirty;
}

int TiledFrame::plan() {
    Impl& m = *impl_;
    m.planned.clear();
    m.reused = 0;
    m.hiddenCount = 0;
    if (m.reuse) {
        m.spanCache.reset(m.triangles.size());
        m.drawAt.assign(m.draws.size(), Impl::kUnwritten);
        m.drawSize.resize(m.draws.size());
        m.drawBytesSize = 0;
    }
    for (int tile = 0; tile < m.rows; ++tile) {
        if (m.bins[std::size_t(tile)].empty()) continue;  // nothing drawn: nothing changes
        Impl::Memory& memory = m.memory[std::size_t(tile)];
        const Rect area = m.tileRect(tile);
        // A tile that changed over most of its area in the last frames
        // (objects moving in view) is drawn without looking for what it
        // could keep, which would cost more than it finds; every sixteenth
        // frame it looks again, and the frame after compares.
        const bool busy = memory.busy >= Impl::kBusyFrames;
        const bool retry = busy && (m.frames + unsigned(tile)) % Impl::kRetryFrames == 0;
        if (!m.reuse || (busy && !retry)) {
            m.planned.emplace_back();
            m.planned.back().tile = tile;
            m.planned.back().rect = area;
            m.planned.back().byRows = false;
            memory.changed = area;
            memory.known = false;
            continue;
        }
        if (retry) memory.busy = Impl::kBusyFrames - 1;
        const bool independent = m.analyse(tile);
        Rect rect = area;
        if (m.planned.size() == m.planned.capacity()) m.planned.reserve(std::max<std::size_t>(32, 2 * m.planned.size()));
        m.planned.emplace_back();
        Impl::Planned& next = m.planned.back();
        next.tile = tile;
        next.byRows = false;
        if (independent && memory.known) {
            if (memory.size == m.scratchSize &&
                std::memcmp(memory.record.data(), m.scratch.data(), m.scratchSize) == 0) {
                ++m.reused;
                memory.busy = 0;
                m.planned.pop_back();
                continue;
            }
            // Only where the commands differ: a small object moving over a
            // still background redraws its own pixels, not the band.
            rect = m.difference(memory, area, &next);
            const bool most = !next.byRows && !empty(rect);
            memory.busy = most ? memory.busy + 1 : 0;
        }
        next.rect = rect;
        if (empty(rect)) {
            ++m.reused;
            m.planned.pop_back();
        } else {
            memory.changed = unite(memory.changed, rect);
        }
        memory.known = independent;
        if (independent) {
            // Copies, not swaps: each tile's buffers grow to their own
            // largest record once, and warmed-up frames allocate nothing.
            if (memory.record.size() < m.scratchSize) memory.record.resize(m.scratch.size());
            std::memcpy(memory.record.data(), m.scratch.data(), m.scratchSize);
            memory.size = m.scratchSize;
            if (memory.items.size() < m.scratchItemCount) memory.items.resize(m.scratchItems.size());
            std::copy_n(m.scratchItems.begin(), m.scratchItemCount, memory.items.begin());
            memory.itemCount = m.scratchItemCount;
        }
    }
    ++m.frames;
    return int(m.planned.size());
}

void TiledFrame::executePlanned(int index) {
    const Impl::Planned& p = impl_->planned[std::size_t(index)];
    impl_->execute(p.tile, p.rect, p.byRows ? &p : nullptr);
}
int TiledFrame::reusedCount() const { return impl_->reused; }
int TiledFrame::hiddenCount() const { return impl_->hiddenCount; }

void TiledFrame::invalidate() {
    for (int tile = 0; tile < impl_->rows; ++tile) {
        Impl::Memory& memory = impl_->memory[std::size_t(tile)];
        memory.known = false;
        memory.changed = impl_->tileRect(tile);
    }
}

Rect TiledFrame::changed(int tile) const { return impl_->memory[std::size_t(tile)].changed; }

void TiledFrame::clearChanged() {
    for (Impl::Memory& memory : impl_->memory) memory.changed = {0, 0, 0, 0};
}

void TiledFrame::finish() {
    Impl& m = *impl_;
    for (std::vector<Command>& bin : m.bins) bin.clear();
    m.draws.clear();
    m.triangles.clear();
    m.clears.clear();
    m.copies.clear();
    m.copyVersions.clear();
    m.pending = false;
}

}  // namespace raster
