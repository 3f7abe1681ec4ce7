// A draw's way to its triangles (validation, vertex processing, clipping,
// set-up, the span loop chosen once per draw), and drawTriangleList, which
// shades each triangle as it comes.
#include "raster/pipeline.h"

#include <algorithm>
#include <cmath>

namespace raster {
namespace {

// The viewport in the form project needs, worked out once per emitTriangles call: halved sizes,
// and depthScale as maxZ - minZ.
struct Viewer {
    float x, y, halfWidth, halfHeight, minZ, depthScale;
};

// Divides by w and maps -1..1 onto the viewport, flipping y because screen rows grow downwards.
// With x = 0 and width 640, c.x == c.w lands on 640. w must not be zero; emitTriangles passes only
// vertices that are inside the planes or were clipped to them.
ScreenVertex project(const ClipVertex& c, const Viewer& view) {
    ScreenVertex s;
    s.rhw = 1.0f / c.w;
    s.x = view.x + (1.0f + c.x * s.rhw) * view.halfWidth;
    s.y = view.y + (1.0f - c.y * s.rhw) * view.halfHeight;
    s.z = view.minZ + c.z * s.rhw * view.depthScale;
    // Attributes are copied as they are, not divided by w; rhw travels beside them.
    s.attr[kAttrRed] = c.r;
    s.attr[kAttrGreen] = c.g;
    s.attr[kAttrBlue] = c.b;
    s.attr[kAttrAlpha] = c.a;
    s.attr[kAttrU] = c.u;
    s.attr[kAttrV] = c.v;
    s.attr[kAttrFog] = c.fog;
    return s;
}

bool validColor(const ColorTarget& t) { return t.pixels && t.width > 0 && t.height > 0 && t.pitch >= t.width; }
bool validDepth(const DepthTarget* t) {
    return t && t->values && t->width > 0 && t->height > 0 && t->pitch >= t->width;
}

}  // namespace

// Impl holds the vertex and span buffers that draws reuse, so two draws must not run on one
// context at the same time.
Context::Context() : impl_(new Impl) {}
Context::~Context() = default;

namespace {

// The pixels a draw may touch: viewport, colour target and (when the depth
// test runs) the depth buffer.
Scissor drawScissor(const Viewport& vp, const ColorTarget& color, const DepthTarget* depth) {
    // The sums are made in 64 bits, so x + width cannot overflow before the minimum. A viewport at
    // x = -10, 100 wide, covers columns 0 to 90. The result can be empty; setupTriangles checks
    // for that.
    Scissor scissor{std::max(vp.x, 0), std::max(vp.y, 0),
                    int(std::min<std::int64_t>(std::int64_t(vp.x) + vp.width, color.width)),
                    int(std::min<std::int64_t>(std::int64_t(vp.y) + vp.height, color.height))};
    if (depth) {
        scissor.right = std::min(scissor.right, depth->width);
        scissor.bottom = std::min(scissor.bottom, depth->height);
    }
    return scissor;
}

// Clips, projects and sets up the draw's triangles, handing each that covers
// a pixel to the sink.
void emitTriangles(const DrawState& state, const ClipVertex* vertices, std::uint32_t primitiveCount,
                   const Scissor& scissor, TriangleSink& sink) {
    const Viewport& vp = state.viewport;
    const Viewer viewer{float(vp.x), float(vp.y), float(vp.width) * 0.5f, float(vp.height) * 0.5f, vp.minZ,
                        vp.maxZ - vp.minZ};
    // Guard band: x and y are clipped at guard*w, which keeps screen
    // coordinates within about 16384 pixels of the viewport centre, well
    // inside the range the fixed-point setup handles exactly.
    const float guard = std::max(1.0f, 32768.0f / float(std::max(std::max(vp.width, vp.height), 1)));

    // Cull is a parameter because unclipped triangles use the draw's mode, while fan triangles use
    // one chosen from their polygon.
    auto rasterize = [&](const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, Cull cull) {
        Triangle tri;
        if (setupTriangle(a, b, c, cull, scissor, &tri)) sink.triangle(tri);
    };

    for (std::uint32_t t = 0; t < primitiveCount; ++t) {
        ClipVertex v[3] = {vertices[3 * t], vertices[3 * t + 1], vertices[3 * t + 2]};
        // The first vertex's colour goes to the other two before clipping, so vertices made at a
        // cut get it too. v is a copy; the processed vertices stay unchanged.
        if (state.shadeMode == ShadeMode::Flat) {
            for (int i = 1; i < 3; ++i) {
                v[i].r = v[0].r;
                v[i].g = v[0].g;
                v[i].b = v[0].b;
                v[i].a = v[0].a;
            }
        }
        const std::uint32_t c0 = clipCode(v[0], guard), c1 = clipCode(v[1], guard), c2 = clipCode(v[2], guard);
        // A shared bit means all three vertices are outside the same plane, so no part of the
        // triangle can be visible.
        if ((c0 & c1 & c2) != 0) continue;
        // No bits at all: the triangle needs no cutting and skips the polygon work.
        if ((c0 | c1 | c2) == 0) {
            rasterize(project(v[0], viewer), project(v[1], viewer), project(v[2], viewer), state.cull);
            continue;
        }
        ClipPolygon polygon;
        clipTriangle(v[0], v[1], v[2], guard, &polygon);
        if (polygon.count < 3) continue;
        ScreenVertex s[kMaxClipVertices];
        double area2 = 0;
        for (int i = 0; i < polygon.count; ++i) s[i] = project(polygon.v[i], viewer);
        for (int i = 0; i < polygon.count; ++i) {
            const ScreenVertex& p = s[i];
            const ScreenVertex& q = s[(i + 1) % polygon.count];
            // Sums to twice the signed area: (0,0), (10,0), (0,10) gives 100, clockwise on screen.
            area2 += double(p.x) * q.y - double(q.x) * p.y;
        }
        // Cull the clipped polygon once by its winding (area2 > 0: clockwise
        // on the y-down screen); its fan triangles then only drop slivers
        // whose snapped winding disagrees with the polygon.
        if (!(area2 != 0.0)) continue;
        if (state.cull == Cull::CounterClockwise && area2 < 0) continue;
        if (state.cull == Cull::Clockwise && area2 > 0) continue;
        // Cull names the winding to drop, so a clockwise polygon passes CounterClockwise. This
        // applies even when the draw itself culls nothing.
        const Cull keep = area2 > 0 ? Cull::CounterClockwise : Cull::Clockwise;
        // A fan around s[0]: n vertices give n - 2 triangles, so a pentagon gives three.
        for (int i = 1; i + 1 < polygon.count; ++i) rasterize(s[0], s[i], s[i + 1], keep);
    }
}

}  // namespace

Result checkDraw(const VertexStream& stream, std::uint32_t startVertex, std::uint32_t primitiveCount) {
    const VertexLayout& layout = stream.layout;
    // Layout and stride are checked before the count, so even an empty draw fails when they are
    // wrong.
    if (!validLayout(layout)) return Result::InvalidCall;
    if (stream.stride < layout.size) return Result::InvalidCall;
    if (primitiveCount == 0) return Result::Ok;
    const std::uint64_t vertexCount = std::uint64_t(primitiveCount) * 3;
    const std::uint64_t last = std::uint64_t(startVertex) + vertexCount - 1;
    // The division comes first so that the product below cannot wrap. The last vertex needs only
    // layout.size bytes, not a full stride: 6 vertices of 24 bytes at stride 32 need 5 * 32 + 24 =
    // 184.
    if (!stream.data || last > (UINT64_MAX - layout.size) / stream.stride ||
        last * stream.stride + layout.size > stream.size)
        return Result::InvalidCall;
    return Result::Ok;
}

// On any early return the sink is not called. A bad stream is InvalidCall, but an unusable colour
// target or empty scissor just draws nothing and returns Ok.
Result setupTriangles(Context& context, const DrawState& state, const VertexStream& stream,
                      std::uint32_t startVertex, std::uint32_t primitiveCount, const ColorTarget& color,
                      const DepthTarget* depth, TriangleSink& sink) {
    if (checkDraw(stream, startVertex, primitiveCount) != Result::Ok) return Result::InvalidCall;
    if (primitiveCount == 0 || !validColor(color)) return Result::Ok;
    const VertexLayout& layout = stream.layout;
    const std::uint64_t vertexCount = std::uint64_t(primitiveCount) * 3;

    // An unusable depth buffer turns the depth test off instead of failing the draw.
    const bool depthTest = state.depthTest && validDepth(depth);
    const Scissor scissor = drawScissor(state.viewport, color, depthTest ? depth : nullptr);
    if (scissor.left >= scissor.right || scissor.top >= scissor.bottom) return Result::Ok;

    Context::Impl& scratch = *context.impl();
    // Grows but never shrinks here, so later draws of the same size or smaller allocate nothing.
    if (scratch.vertices.size() < vertexCount) scratch.vertices.resize(vertexCount);
    VertexSetup setup;
    prepareVertexSetup(state, layout, &setup);
    processVertices(setup, stream.data + std::size_t(startVertex) * stream.stride, stream.stride,
                    std::uint32_t(vertexCount), scratch.vertices.data());

    PreparedDraw draw;
    resolvePixelState(state, depthTest, &draw.pixels);
    // Chosen from the resolved pixel state, so resolvePixelState must run first.
    draw.shade = shadeFunction(activeIsa(), shadeVariant(draw.pixels));
    draw.scissor = scissor;
    draw.target = RasterTarget{color.pixels, color.pitch, depthTest ? depth->values : nullptr,
                               depthTest ? depth->pitch : 0};
    // Must come before the first triangle: ImmediateSink sizes its spans here. The draw is a
    // local, so a sink that needs it later has to copy it.
    sink.begin(draw);
    emitTriangles(state, scratch.vertices.data(), primitiveCount, scissor, sink);
    return Result::Ok;
}

namespace {

// Shades each triangle at once.
class ImmediateSink final : public TriangleSink {
public:
    explicit ImmediateSink(std::vector<Span>& spans) : spans_(spans) {}
    void begin(const PreparedDraw& draw) override {
        draw_ = draw;
        // One span for each scissor row. coverRows is given no buffer size, so the room must be
        // there beforehand.
        const std::size_t rows = std::size_t(draw.scissor.bottom - draw.scissor.top);
        if (spans_.size() < rows) spans_.resize(rows);
    }
    void triangle(const Triangle& tri) override {
        // Each triangle overwrites the same spans, so it is shaded before the next one arrives.
        const int count = coverRows(tri, spans_.data());
        if (count > 0) draw_.shade(tri, draw_.pixels, spans_.data(), count, draw_.target);
    }

private:
    std::vector<Span>& spans_;
    PreparedDraw draw_{};
};

}  // namespace

Result drawTriangleList(Context& context, const DrawState& state, const VertexStream& stream,
                        std::uint32_t startVertex, std::uint32_t primitiveCount,
                        const ColorTarget& color, const DepthTarget* depth) {
    // The spans belong to the context, so they outlive this sink and keep their size for the next
    // draw.
    ImmediateSink sink(context.impl()->spans);
    return setupTriangles(context, state, stream, startVertex, primitiveCount, color, depth, sink);
}

}  // namespace raster
