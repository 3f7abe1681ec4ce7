// The SIMD pixel loops against the scalar reference: the same scenes drawn
// through every instruction set the CPU has must give the same colour and
// depth bits. Also: a warmed-up frame allocates nothing.
#include "common/demo_scene.h"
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

using tools::DemoScene;
using tools::Picture;
using tools::randomPicture;

// The demo-like scene with the edge cases, at once on the target.
void drawScene(const DemoScene& scene, raster::Context& context, rastertest::Target& target, float time) {
    tools::RasterCommands commands(context, target.colorTarget(), target.depthTarget());
    scene.draw(commands, time);
}

TEST(IsaEquivalence, DemoLikeScenesMatchTheScalarReferenceBitForBit) {
    const std::vector<raster::Isa> isas = rastertest::availableIsas();
    ASSERT_EQ(isas.front(), raster::Isa::Scalar);
    if (isas.size() == 1) GTEST_SKIP() << "no SIMD path on this CPU";
    rastertest::IsaGuard guard;
    // Odd sizes so spans end anywhere within a vector. The demo's frame alone
    // keeps the depth of its own draws, which the edge cases clear.
    for (const auto& [width, height] : {std::pair<int, int>{203, 141}, std::pair<int, int>{64, 37}}) {
        for (bool edgeCases : {false, true}) {
            SCOPED_TRACE(edgeCases ? "with the edge cases" : "the demo's frame alone");
            const DemoScene scene(width, height, edgeCases);
            for (float time : {0.0f, 0.7f, 2.3f}) {
                SCOPED_TRACE(time);
                raster::Context context;
                raster::forceIsa(raster::Isa::Scalar);
                rastertest::Target reference(width, height);
                drawScene(scene, context, reference, time);
                for (std::size_t i = 1; i < isas.size(); ++i) {
                    SCOPED_TRACE(rastertest::isaName(isas[i]));
                    raster::forceIsa(isas[i]);
                    rastertest::Target target(width, height);
                    drawScene(scene, context, target, time);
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
    const Picture keyed = randomPicture(32, 16, 40, true, 9), odd = randomPicture(13, 7, 13, false, 10);
    const Picture square = randomPicture(16, 8, 16, true, 11);  // power of two, pitch = width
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
    const Picture keyed = randomPicture(32, 16, 32, true, 12), wide = randomPicture(64, 4, 64, false, 13);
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
        const DemoScene scene(160, 120, true);
        rastertest::Target target(160, 120);
        raster::Context context;
        auto frame = [&] { drawScene(scene, context, target, 1.0f); };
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
