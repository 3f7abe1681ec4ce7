// Small render targets and screen-space vertex helpers for the rasterizer tests.
#pragma once

#include "raster/pixel_impl.h"
#include "raster/raster.h"
#include "raster/lanes/simd_scalar.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

namespace rastertest {

inline const char* isaName(raster::Isa isa) {
    switch (isa) {
        case raster::Isa::Scalar: return "scalar";
        case raster::Isa::Sse2: return "sse2";
        case raster::Isa::Avx2: return "avx2";
        case raster::Isa::Simd128: return "simd128";
        case raster::Isa::Neon: return "neon";
        case raster::Isa::Avx512: return "avx512";
    }
    return "?";
}

}  // namespace rastertest

namespace raster {
// Readable instruction-set names in test output.
inline void PrintTo(Isa isa, std::ostream* os) { *os << rastertest::isaName(isa); }
}  // namespace raster

namespace rastertest {

// Position, diffuse colour, one texture coordinate: FVF XYZ | DIFFUSE | TEX1.
struct Vertex {
    float x, y, z;
    std::uint32_t diffuse;
    float u, v;
};
// Position, diffuse colour, one pair of texture coordinates.
constexpr raster::VertexLayout kVertexLayout = {-1, offsetof(Vertex, diffuse), -1, offsetof(Vertex, u), sizeof(Vertex)};

struct Target {
    Target(int width, int height, std::uint32_t clear = 0xFF000000, float depthValue = 1.0f)
        : width(width), height(height), color(std::size_t(width) * height, clear),
          depth(std::size_t(width) * height, std::uint16_t(depthValue * 65535.0f + 0.5f)) {}
    raster::ColorTarget colorTarget() { return {color.data(), width, height, width}; }
    raster::DepthTarget depthTarget() { return {depth.data(), width, height, width}; }
    std::uint32_t at(int x, int y) const { return color[std::size_t(y) * width + x]; }
    std::uint16_t depthAt(int x, int y) const { return depth[std::size_t(y) * width + x]; }
    int width, height;
    std::vector<std::uint32_t> color;
    std::vector<std::uint16_t> depth;
};

// A state that maps clip space straight to the screen: identity transforms,
// no lighting, no culling, full viewport of the target.
inline raster::DrawState screenState(const Target& target) {
    raster::DrawState state;
    state.viewport = {0, 0, target.width, target.height, 0.0f, 1.0f};
    state.lighting = false;
    state.cull = raster::Cull::None;
    state.colorOp = state.alphaOp = raster::StageOp::SelectArg1;
    state.colorArg1 = state.alphaArg1 = raster::StageArg::Diffuse;
    return state;
}

// Clip-space vertex at screen position (sx, sy) of a target of this size
// (pixel centres at integer coordinates).
inline Vertex at(const Target& target, float sx, float sy, float z = 0.5f, std::uint32_t diffuse = 0xFFFFFFFF,
                 float u = 0, float v = 0) {
    return {sx * 2.0f / float(target.width) - 1.0f, 1.0f - sy * 2.0f / float(target.height), z, diffuse, u, v};
}

inline raster::Result draw(raster::Context& context, const raster::DrawState& state, Target& target,
                           const std::vector<Vertex>& vertices, bool withDepth = true) {
    const raster::VertexStream stream{reinterpret_cast<const std::uint8_t*>(vertices.data()),
                                      vertices.size() * sizeof(Vertex), sizeof(Vertex), kVertexLayout};
    const raster::ColorTarget color = target.colorTarget();
    const raster::DepthTarget depth = target.depthTarget();
    return raster::drawTriangleList(context, state, stream, 0, std::uint32_t(vertices.size() / 3), color,
                                    withDepth ? &depth : nullptr);
}

inline int channel(std::uint32_t argb, int shift) { return int((argb >> shift) & 0xFF); }

// A screen-space vertex (pixel centres at integer coordinates) with plain,
// undivided attributes: colour rgba, texture u v, fog factor.
inline raster::ScreenVertex screenVertex(float x, float y, float z = 0.5f, float w = 1.0f,
                                         raster::Color c = {1, 1, 1, 1}, float u = 0, float v = 0,
                                         float fog = 1) {
    raster::ScreenVertex s{};
    s.x = x;
    s.y = y;
    s.z = z;
    s.rhw = 1.0f / w;
    const float attr[raster::kAttrCount] = {c.r, c.g, c.b, c.a, u, v, fog};
    for (int i = 0; i < raster::kAttrCount; ++i) s.attr[i] = attr[i];
    return s;
}

// Runs the stages after vertex processing (setup, coverage, the pixel loop of
// the active instruction set) for one screen triangle, with the per-pixel
// states of `state`. Returns false when setup dropped the triangle.
inline bool shadeScreenTriangle(const raster::DrawState& state, Target& target, const raster::ScreenVertex& a,
                                const raster::ScreenVertex& b, const raster::ScreenVertex& c,
                                bool withDepth = true) {
    raster::Triangle tri;
    const raster::Scissor scissor{0, 0, target.width, target.height};
    if (!raster::setupTriangle(a, b, c, state.cull, scissor, &tri)) return false;
    raster::PixelState ps;
    raster::resolvePixelState(state, state.depthTest && withDepth, &ps);
    std::vector<raster::Span> spans(std::size_t(target.height));
    const int count = raster::coverRows(tri, spans.data());
    const raster::RasterTarget rt{target.color.data(), target.width, withDepth ? target.depth.data() : nullptr,
                                  withDepth ? target.width : 0};
    raster::shadeFunction(raster::activeIsa(), raster::shadeVariant(ps))(tri, ps, spans.data(), count, rt);
    return true;
}

// Point sample with wrap, row 0 at the top, alpha 255 without an alpha
// channel: the pixel loops' own texel addressing, one texel at a time.
inline std::uint32_t sampleTexel(const raster::Texture& texture, float u, float v) {
    using S = raster::simd_scalar::Lanes;
    if (!texture.texels || texture.width <= 0 || texture.height <= 0 || texture.pitch < texture.width) return 0;
    const bool powerOfTwo =
        (texture.width & (texture.width - 1)) == 0 && (texture.height & (texture.height - 1)) == 0;
    const S::I column = raster::TexelAxis<S>(texture.width, powerOfTwo)(S::splat(u));
    const S::I row = raster::TexelAxis<S>(texture.height, powerOfTwo)(S::splat(v));
    const std::uint32_t texel = S::gather(texture.texels, column, row, texture.pitch).v;
    return texture.hasAlpha ? texel : texel | 0xFF000000u;
}

// The instruction sets this CPU can run, scalar first.
inline std::vector<raster::Isa> availableIsas() {
    std::vector<raster::Isa> isas;
    const raster::Isa saved = raster::activeIsa();
    for (raster::Isa isa :
         {raster::Isa::Scalar, raster::Isa::Sse2, raster::Isa::Avx2, raster::Isa::Avx512, raster::Isa::Simd128,
          raster::Isa::Neon}) {
        raster::forceIsa(isa);
        if (raster::activeIsa() == isa) isas.push_back(isa);
    }
    raster::forceIsa(saved);
    return isas;
}

// Restores the instruction set chosen at start-up when a test ends.
struct IsaGuard {
    raster::Isa saved = raster::activeIsa();
    ~IsaGuard() { raster::forceIsa(saved); }
};

}  // namespace rastertest
