// The SIMD pixel loops against the scalar reference: the same scenes drawn
// through every instruction set the CPU has must give the same colour and
// depth bits. Also: a warmed-up frame allocates nothing.
#include "raster/raster.h"
#include "raster_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>

namespace {
std::atomic<long> allocations{0};
}  // namespace

// Counts every allocation of this test program (only the difference across
// a frame is looked at).
// GCC pairs the malloc below with the free in operator delete across inlining
// and misreports them as mismatched; they are the matching pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using raster::Matrix;

Matrix identity() { return Matrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }

Matrix product(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// Scale, rotations about x, y, z, then translation (row vectors).
Matrix world(float angle, float tx, float ty, float tz, float sx, float sy, float sz) {
    Matrix s = identity(), rx = identity(), ry = identity(), rz = identity(), t = identity();
    s.m[0][0] = sx, s.m[1][1] = sy, s.m[2][2] = sz;
    const float c = std::cos(angle), n = std::sin(angle);
    rx.m[1][1] = c, rx.m[1][2] = n, rx.m[2][1] = -n, rx.m[2][2] = c;
    ry.m[0][0] = c, ry.m[0][2] = -n, ry.m[2][0] = n, ry.m[2][2] = c;
    rz.m[0][0] = c, rz.m[0][1] = n, rz.m[1][0] = -n, rz.m[1][1] = c;
    t.m[3][0] = tx, t.m[3][1] = ty, t.m[3][2] = tz;
    return product(product(product(product(s, rx), ry), rz), t);
}

struct Vertex {
    float x, y, z, nx, ny, nz;
    std::uint32_t diffuse;
    float u, v;
};
constexpr std::uint32_t kFvf = 0x002 | 0x010 | 0x040 | 0x100;

// A unit cube, two triangles per face, clockwise from outside; u, v reach
// past 1 on two faces so wrapping shows.
std::vector<Vertex> cube(std::uint32_t diffuse) {
    const float n[6][3] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    std::vector<Vertex> out;
    for (int f = 0; f < 6; ++f) {
        // Two axes spanning the face, chosen so (a x b) points along the normal.
        float a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
        const int axis = n[f][0] != 0 ? 0 : n[f][1] != 0 ? 1 : 2;
        a[(axis + 1) % 3] = 1;
        b[(axis + 2) % 3] = 1;
        const float sign = n[f][axis];
        auto corner = [&](float s, float t, float u, float v) {
            Vertex w{};
            w.x = n[f][0] * 0.5f + (a[0] * s + b[0] * t) * 0.5f;
            w.y = n[f][1] * 0.5f + (a[1] * s + b[1] * t) * 0.5f;
            w.z = n[f][2] * 0.5f + (a[2] * s + b[2] * t) * 0.5f;
            w.nx = n[f][0], w.ny = n[f][1], w.nz = n[f][2];
            w.diffuse = diffuse;
            const float repeat = f < 2 ? 2.5f : 1.0f;
            w.u = u * repeat, w.v = v * repeat;
            return w;
        };
        // Winding: for sign > 0 use (s,t) order a->b, otherwise the reverse.
        const Vertex q[4] = {corner(-1, -1, 0, 1), corner(1, -1, 1, 1), corner(1, 1, 1, 0), corner(-1, 1, 0, 0)};
        const int order[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i) out.push_back(q[sign > 0 ? order[i] : order[5 - i]]);
    }
    return out;
}

struct Picture {
    std::vector<std::uint32_t> texels;
    raster::Texture texture;
};

// A picture stored inside a wider buffer (pitch > width), as a level of a
// mip chain may be; keyed texels are transparent black.
Picture picture(int width, int height, int pitch, bool alpha, std::uint32_t seed) {
    Picture p;
    p.texels.assign(std::size_t(pitch) * height, 0xFFFFFFFF);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint32_t c = random() | 0xFF000000u;
            if (alpha && (x / 4 + y / 4) % 3 == 0) c = 0;
            if (alpha && (x + y) % 7 == 0) c = (c & 0x00FFFFFF) | 0x5F000000u;  // just under the reference
            p.texels[std::size_t(y) * pitch + x] = c;
        }
    p.texture = {p.texels.data(), width, height, pitch, alpha};
    return p;
}

struct Scene {
    Picture keyed = picture(64, 64, 64, true, 1);
    Picture plain = picture(128, 32, 160, false, 2);  // power of two, inside a wider buffer
    Picture odd = picture(48, 20, 48, false, 3);      // not a power of two
    std::vector<Vertex> opaque = cube(0xFFFFFFFF);
    std::vector<Vertex> translucent = cube(0x60FFFFFF);
    raster::DrawState base;

    Scene(int width, int height) {
        base.viewport = {0, 0, width, height, 0, 1};
        base.view = identity();
        base.view.m[3][2] = 12.0f;
        const float k = 1.0f / std::tan(0.785398163f / 2);
        base.projection = Matrix{{{k, 0, 0, 0}, {0, k, 0, 0}, {0, 0, 100.0f / 99, 1}, {0, 0, -100.0f / 99, 0}}};
        raster::Light& light = base.lights[0];
        light.enabled = true;
        light.type = raster::LightType::Spot;
        light.diffuse = {1, 1, 1, 0};
        light.ambient = {0.4f, 0.4f, 0.4f, 0};
        light.position = {15, 15, 0};
        light.direction = {-1, -1, 0};
        light.range = 50;
        light.falloff = 1;
        light.attenuation0 = 1;
        light.theta = 1;
        light.phi = 2;
        base.material.diffuse = {1, 1, 1, 1};
        base.material.ambient = {1, 1, 1, 1};
        base.fog = raster::FogMode::Exp2;
        base.fogDensity = 0.05f;
        base.fogColor = 0xFFFFFFFF;
        base.cull = raster::Cull::None;
        base.alphaRef = 96;
        base.alphaFunc = raster::Compare::GreaterEqual;
        base.srcBlend = raster::BlendFactor::SrcAlpha;
        base.destBlend = raster::BlendFactor::InvSrcAlpha;
    }

    // The demo's kinds of draws, plus a cube through the near plane, one
    // past the far plane, the general stage path and culling.
    void draw(raster::Context& context, rastertest::Target& target, float time) {
        const raster::ColorTarget color = target.colorTarget();
        const raster::DepthTarget depth = target.depthTarget();
        raster::clearColor(color, {0, 0, target.width, target.height}, 0xFF203040);
        raster::clearDepth(depth, {0, 0, target.width, target.height}, 1.0f);
        auto go = [&](const raster::DrawState& s, const std::vector<Vertex>& v) {
            const raster::VertexStream stream{reinterpret_cast<const std::uint8_t*>(v.data()),
                                              v.size() * sizeof(Vertex), sizeof(Vertex), kFvf};
            raster::drawTriangleList(context, s, stream, 0, std::uint32_t(v.size() / 3), color, &depth);
        };
        raster::DrawState s = base;
        // Keyed cube: texture alpha, alpha test, blending.
        s.world = world(0.6f + time, 0, 0, 1, 2, 2, 2);
        s.texture = &keyed.texture;
        s.alphaTest = s.blend = true;
        go(s, opaque);
        // Opaque textured cubes: wide, odd-sized texture, near-plane crossing.
        s.alphaTest = s.blend = false;
        s.texture = &plain.texture;
        s.world = world(0.3f * time, -3, 0, 4, 5, 1, 1);
        go(s, opaque);
        s.texture = &odd.texture;
        s.world = world(1.1f + time, 2.5f, -1, 0, 1.5f, 1.5f, 1.5f);
        go(s, opaque);
        s.world = world(0.2f, 0, 0, -11.5f, 3, 3, 3);  // the camera is inside this one
        s.cull = raster::Cull::Clockwise;
        go(s, opaque);
        s.cull = raster::Cull::CounterClockwise;
        s.world = world(time, 0, 0, 88, 30, 30, 30);  // reaches past the far plane
        go(s, opaque);
        // General stage form: texture alpha times diffuse alpha, depth LESS.
        s.cull = raster::Cull::None;
        s.alphaOp = raster::StageOp::Modulate;
        s.alphaArg1 = raster::StageArg::Texture;
        s.alphaArg2 = raster::StageArg::Diffuse;
        s.depthFunc = raster::Compare::Less;
        s.blend = true;
        s.texture = &keyed.texture;
        s.world = world(2.0f + time, -1.5f, 1.5f, -2, 1, 1, 1);
        go(s, translucent);
        // Translucent panel-like cube: diffuse alpha 96, fog towards black.
        s = base;
        s.fogColor = 0;
        s.alphaArg1 = raster::StageArg::Diffuse;
        s.alphaTest = s.blend = true;
        s.texture = &plain.texture;
        s.world = world(0.5f + time, 1, 1.5f, -5, 2.5f, 2.5f, 0.2f);
        go(s, translucent);
        // No texture, no fog, Z off.
        s.texture = nullptr;
        s.fog = raster::FogMode::None;
        s.depthTest = false;
        s.world = world(time, -2, -2, -4, 1, 1, 1);
        go(s, translucent);
    }
};

TEST(IsaEquivalence, DemoLikeScenesMatchTheScalarReferenceBitForBit) {
    const std::vector<raster::Isa> isas = rastertest::availableIsas();
    ASSERT_EQ(isas.front(), raster::Isa::Scalar);
    if (isas.size() == 1) GTEST_SKIP() << "no SIMD path on this CPU";
    rastertest::IsaGuard guard;
    // Odd sizes so spans end anywhere within a vector.
    for (const auto& [width, height] : {std::pair<int, int>{203, 141}, std::pair<int, int>{64, 37}}) {
        Scene scene(width, height);
        for (float time : {0.0f, 0.7f, 2.3f}) {
            SCOPED_TRACE(time);
            raster::Context context;
            raster::forceIsa(raster::Isa::Scalar);
            rastertest::Target reference(width, height);
            scene.draw(context, reference, time);
            for (std::size_t i = 1; i < isas.size(); ++i) {
                SCOPED_TRACE(rastertest::isaName(isas[i]));
                raster::forceIsa(isas[i]);
                rastertest::Target target(width, height);
                scene.draw(context, target, time);
                int colourDiffs = 0, depthDiffs = 0;
                for (std::size_t p = 0; p < target.color.size(); ++p) {
                    colourDiffs += target.color[p] != reference.color[p];
                    depthDiffs += target.depth[p] != reference.depth[p];
                }
                EXPECT_EQ(colourDiffs, 0);
                EXPECT_EQ(depthDiffs, 0);
            }
        }
    }
}

// Three screen vertices in and around a 57x43 target: random colours and fog,
// texture coordinates that wrap, 1/w from 1/8 to 2.
void randomTriangle(std::mt19937& random, raster::ScreenVertex v[3]) {
    std::uniform_real_distribution<float> pos(-10.0f, 67.0f), unit(0.0f, 1.0f), tex(-3.0f, 3.0f), w(0.5f, 8.0f);
    for (int i = 0; i < 3; ++i)
        v[i] = rastertest::screenVertex(pos(random), pos(random), unit(random), w(random),
                                        {unit(random), unit(random), unit(random), unit(random)}, tex(random),
                                        tex(random), unit(random));
}

// Random per-pixel states over every value of each enum, with one of the
// given textures (null among them).
template <std::size_t kTextures>
raster::DrawState randomState(std::mt19937& random, const raster::Texture* const (&textures)[kTextures]) {
    auto pick = [&random](int count) { return int(random() % unsigned(count)); };
    raster::DrawState s;
    s.cull = raster::Cull(pick(3));
    s.colorOp = raster::StageOp(pick(4)), s.alphaOp = raster::StageOp(pick(4));
    s.colorArg1 = raster::StageArg(pick(4)), s.colorArg2 = raster::StageArg(pick(4));
    s.alphaArg1 = raster::StageArg(pick(4)), s.alphaArg2 = raster::StageArg(pick(4));
    s.texture = textures[pick(int(kTextures))];
    s.fog = pick(2) ? raster::FogMode::Exp2 : raster::FogMode::None, s.fogColor = random();
    s.alphaTest = pick(2), s.alphaFunc = raster::Compare(pick(8)), s.alphaRef = std::uint8_t(random());
    s.depthTest = pick(4) != 0, s.depthWrite = pick(2), s.depthFunc = raster::Compare(pick(8));
    s.blend = pick(2), s.srcBlend = raster::BlendFactor(pick(10)), s.destBlend = raster::BlendFactor(pick(10));
    s.colorWriteMask = std::uint8_t(pick(16));
    return s;
}

// Random triangles with random per-pixel states, screen-space, through every
// pixel-loop variant.
TEST(IsaEquivalence, RandomTrianglesAndStatesMatch) {
    const std::vector<raster::Isa> isas = rastertest::availableIsas();
    if (isas.size() == 1) GTEST_SKIP() << "no SIMD path on this CPU";
    rastertest::IsaGuard guard;
    const Picture keyed = picture(32, 16, 40, true, 9), odd = picture(13, 7, 13, false, 10);
    const Picture square = picture(16, 8, 16, true, 11);  // power of two, pitch = width
    std::vector<rastertest::Target> targets;
    for (std::size_t i = 0; i < isas.size(); ++i) targets.emplace_back(57, 43, 0xFF102030, 0.75f);
    const raster::Texture* textures[] = {nullptr, &keyed.texture, &odd.texture, &square.texture};
    std::mt19937 random(2024);
    for (int t = 0; t < 400; ++t) {
        const raster::DrawState s = randomState(random, textures);
        raster::ScreenVertex v[3];
        randomTriangle(random, v);
        for (std::size_t i = 0; i < isas.size(); ++i) {
            raster::forceIsa(isas[i]);
            rastertest::shadeScreenTriangle(s, targets[i], v[0], v[1], v[2]);
        }
    }
    for (std::size_t i = 1; i < isas.size(); ++i) {
        SCOPED_TRACE(rastertest::isaName(isas[i]));
        EXPECT_EQ(targets[i].color, targets[0].color);
        EXPECT_EQ(targets[i].depth, targets[0].depth);
    }
}

// The loops compiled for the usual states (depth LESSEQUAL with writes, all
// channels written, a power-of-two texture whose pitch is its width) must
// draw exactly what the general loop of the same stages draws. (The general
// stage forms have no loops of their own for them: they share these.)
TEST(PlainVariants, MatchTheGeneralLoopsBitForBit) {
    rastertest::IsaGuard guard;
    const Picture keyed = picture(32, 16, 32, true, 12), wide = picture(64, 4, 64, false, 13);
    const raster::Texture* textures[] = {nullptr, &keyed.texture, &wide.texture};
    std::mt19937 random(77);
    for (raster::Isa isa : rastertest::availableIsas()) {
        SCOPED_TRACE(rastertest::isaName(isa));
        raster::forceIsa(isa);
        rastertest::Target plain(57, 43, 0xFF102030, 0.75f), general(57, 43, 0xFF102030, 0.75f);
        int plainDraws = 0;
        for (int t = 0; t < 300; ++t) {
            raster::DrawState s = randomState(random, textures);
            // The usual states: LESSEQUAL with writes, every channel, SRCALPHA over
            // INVSRCALPHA, and one of the stage forms with loops of their own.
            s.cull = raster::Cull::None;
            s.colorOp = random() % 3 ? raster::StageOp::Modulate : raster::StageOp::SelectArg1;
            s.colorArg1 = s.colorOp == raster::StageOp::Modulate ? raster::StageArg::Texture : raster::StageArg::Diffuse;
            s.colorArg2 = raster::StageArg::Current;
            s.alphaOp = raster::StageOp::SelectArg1;
            const bool modulate = s.colorOp == raster::StageOp::Modulate;
            s.alphaArg1 = modulate && random() % 2 ? raster::StageArg::Texture : raster::StageArg::Diffuse;
            s.depthWrite = true, s.depthFunc = raster::Compare::LessEqual, s.colorWriteMask = 0xF;
            s.srcBlend = raster::BlendFactor::SrcAlpha, s.destBlend = raster::BlendFactor::InvSrcAlpha;
            raster::ScreenVertex v[3];
            randomTriangle(random, v);
            raster::Triangle tri;
            if (!raster::setupTriangle(v[0], v[1], v[2], s.cull, raster::Scissor{0, 0, 57, 43}, &tri)) continue;
            raster::PixelState ps;
            raster::resolvePixelState(s, s.depthTest, &ps);
            const unsigned variant = raster::shadeVariant(ps);
            ASSERT_NE(variant & raster::kShadePlain, 0u);
            ++plainDraws;
            std::vector<raster::Span> spans(43);
            const int count = raster::coverRows(tri, spans.data());
            auto shade = [&](unsigned which, rastertest::Target& target) {
                const raster::RasterTarget rt{target.color.data(), target.width,
                                              ps.depthTest ? target.depth.data() : nullptr,
                                              ps.depthTest ? target.width : 0};
                raster::shadeFunction(isa, which)(tri, ps, spans.data(), count, rt);
            };
            shade(variant, plain);
            shade(variant & ~raster::kShadePlain, general);
        }
        EXPECT_GT(plainDraws, 100);
        EXPECT_EQ(plain.color, general.color);
        EXPECT_EQ(plain.depth, general.depth);
    }
}

TEST(Allocation, AWarmedUpFrameAllocatesNothing) {
    rastertest::IsaGuard guard;
    for (raster::Isa isa : rastertest::availableIsas()) {
        SCOPED_TRACE(rastertest::isaName(isa));
        raster::forceIsa(isa);
        Scene scene(160, 120);
        rastertest::Target target(160, 120);
        std::vector<std::uint32_t> background(200 * 150, 0xFF808080);
        raster::Context context;
        auto frame = [&] {
            raster::stretchCopy(background.data(), 200, {0, 0, 199, 149}, target.color.data(), 160,
                                {0, 0, 160, 120});
            scene.draw(context, target, 1.0f);
        };
        const long start = allocations.load();
        frame();
        // The first frame sizes the scratch memory: the counter sees it.
        EXPECT_GT(allocations.load() - start, 0);
        const long before = allocations.load();
        frame();
        frame();
        EXPECT_EQ(allocations.load() - before, 0);
    }
}

}  // namespace
