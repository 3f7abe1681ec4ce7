// The per-pixel pipeline: texture stage 0, fog, alpha test, depth, blending,
// and perspective-correct interpolation. Every test runs on each instruction
// set the CPU has, so a SIMD path that drifts from the rules fails here.
#include "raster/pipeline.h"
#include "raster_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>

namespace {

using raster::Color;
using rastertest::screenVertex;
using rastertest::Target;

class PixelPipeline : public ::testing::TestWithParam<raster::Isa> {
protected:
    void SetUp() override { raster::forceIsa(GetParam()); }
    rastertest::IsaGuard guard;
};

std::string isaParamName(const ::testing::TestParamInfo<raster::Isa>& info) {
    return rastertest::isaName(info.param);
}

// A state with only per-pixel defaults changed: no culling, stage 0 as given.
raster::DrawState pixelState() {
    raster::DrawState s;
    s.cull = raster::Cull::None;
    return s;
}

// Diffuse colour and alpha only, blended SRCALPHA over INVSRCALPHA.
raster::DrawState diffuseOverState() {
    raster::DrawState s = pixelState();
    s.colorOp = s.alphaOp = raster::StageOp::SelectArg1;
    s.colorArg1 = s.alphaArg1 = raster::StageArg::Diffuse;
    s.blend = true;
    s.srcBlend = raster::BlendFactor::SrcAlpha;
    s.destBlend = raster::BlendFactor::InvSrcAlpha;
    return s;
}

// Covers the whole target with two triangles of constant attributes.
void fill(const raster::DrawState& state, Target& target, Color c, float z = 0.5f, float u = 0.5f, float v = 0.5f,
          float fog = 1.0f) {
    const float w = float(target.width), h = float(target.height);
    auto p = [&](float x, float y) { return screenVertex(x, y, z, 1.0f, c, u, v, fog); };
    rastertest::shadeScreenTriangle(state, target, p(-1, -1), p(w, -1), p(w, h));
    rastertest::shadeScreenTriangle(state, target, p(-1, -1), p(w, h), p(-1, h));
}

// One texel 0x80 40 80 10 (a r g b) and diffuse (1, 0.6, 0.2, 0.75): every
// expected channel lies well away from a rounding tie.
TEST_P(PixelPipeline, TextureStageOperations) {
    const std::uint32_t texel = 0x80408010;
    const raster::Texture texture{&texel, 1, 1, 1, true};
    const raster::Texture opaque{&texel, 1, 1, 1, false};
    const Color diffuse{1.0f, 0.6f, 0.2f, 0.75f};
    struct Case {
        const char* name;
        raster::StageOp colorOp;
        raster::StageArg colorArg1;
        raster::StageOp alphaOp;
        raster::StageArg alphaArg1;
        const raster::Texture* texture;
        std::uint32_t expected;
    };
    using Op = raster::StageOp;
    using Arg = raster::StageArg;
    const Case cases[] = {
        {"modulate, alpha from the texture", Op::Modulate, Arg::Texture, Op::SelectArg1, Arg::Texture, &texture,
         0x80404D03},
        {"modulate, alpha from the diffuse colour", Op::Modulate, Arg::Texture, Op::SelectArg1, Arg::Diffuse,
         &texture, 0xBF404D03},
        {"modulate, alpha from current (the diffuse)", Op::Modulate, Arg::Texture, Op::SelectArg1, Arg::Current,
         &texture, 0xBF404D03},
        {"select the texture", Op::SelectArg1, Arg::Texture, Op::SelectArg1, Arg::Texture, &texture, 0x80408010},
        {"select the diffuse colour", Op::SelectArg1, Arg::Diffuse, Op::SelectArg1, Arg::Diffuse, &texture,
         0xBFFF9933},
        {"texture without alpha reads alpha 255", Op::SelectArg1, Arg::Texture, Op::SelectArg1, Arg::Texture,
         &opaque, 0xFF408010},
        {"no texture ends the cascade: diffuse rgba", Op::Modulate, Arg::Texture, Op::SelectArg1, Arg::Texture,
         nullptr, 0xBFFF9933},
        {"colour operation disabled: diffuse rgba", Op::Disable, Arg::Texture, Op::SelectArg1, Arg::Texture,
         &texture, 0xBFFF9933},
        {"a texture factor argument reads white", Op::SelectArg1, Arg::One, Op::SelectArg1, Arg::Diffuse,
         &texture, 0xBFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target target(9, 3);
        raster::DrawState state = pixelState();
        state.colorOp = c.colorOp;
        state.colorArg1 = c.colorArg1;
        state.colorArg2 = raster::StageArg::Current;
        state.alphaOp = c.alphaOp;
        state.alphaArg1 = c.alphaArg1;
        state.texture = c.texture;
        fill(state, target, diffuse);
        for (int y = 0; y < target.height; ++y)
            for (int x = 0; x < target.width; ++x) EXPECT_EQ(target.at(x, y), c.expected) << x << "," << y;
    }
}

// Fog blends rgb towards the fog colour after texturing and leaves alpha
// alone; the alpha test and blending then see the unfogged alpha.
TEST_P(PixelPipeline, FogBlendsColourOnlyAfterTheStage) {
    Target target(12, 2, 0xFF000000);
    raster::DrawState state = pixelState();
    state.colorOp = state.alphaOp = raster::StageOp::SelectArg1;
    state.colorArg1 = state.alphaArg1 = raster::StageArg::Diffuse;
    state.fog = raster::FogMode::Exp2;
    state.fogColor = 0x00FFFFFF;  // fog colour alpha is ignored
    // f = 0.25: rgb = 0.25*c + 0.75*white.
    fill(state, target, {0.0f, 0.2f, 1.0f, 0.4f}, 0.5f, 0, 0, 0.25f);
    EXPECT_EQ(target.at(5, 1), 0x66BFCCFFu);  // alpha 0.4 -> 102, rgb 191, 204, 255

    // Translucent and fogged: the fogged colour is what gets blended.
    Target blended(12, 2, 0xFF000000);
    state.alphaTest = true;
    state.alphaFunc = raster::Compare::GreaterEqual;
    state.alphaRef = 96;
    state.blend = true;
    state.srcBlend = raster::BlendFactor::SrcAlpha;
    state.destBlend = raster::BlendFactor::InvSrcAlpha;
    state.fogColor = 0xFF000000 | 0x00FF00;  // green fog
    fill(state, blended, {1.0f, 0.0f, 0.0f, 96.0f / 255.0f}, 0.5f, 0, 0, 0.5f);
    // src = (0.5, 0.5, 0) with alpha 96/255 over black.
    const std::uint32_t out = blended.at(3, 0);
    EXPECT_EQ(rastertest::channel(out, 16), 48);
    EXPECT_EQ(rastertest::channel(out, 8), 48);
    EXPECT_EQ(rastertest::channel(out, 0), 0);
}

// SRCALPHA / INVSRCALPHA on every channel, alpha included.
TEST_P(PixelPipeline, SourceAlphaBlending) {
    Target target(10, 3, 0xFF204060);
    raster::DrawState state = diffuseOverState();
    fill(state, target, {1, 1, 1, 96.0f / 255.0f});
    const double a = 96.0 / 255.0;
    auto mix = [a](double src, double dst) { return int(std::lround((src * a + dst * (1 - a)) * 255.0)); };
    const std::uint32_t expected = std::uint32_t(mix(a, 1.0)) << 24 | std::uint32_t(mix(1, 0x20 / 255.0)) << 16 |
                                   std::uint32_t(mix(1, 0x40 / 255.0)) << 8 | std::uint32_t(mix(1, 0x60 / 255.0));
    for (int x = 0; x < target.width; ++x) EXPECT_EQ(target.at(x, 1), expected) << x;
}

// Alpha test in 8 bits with the depth rules: a rejected pixel writes neither
// colour nor depth; ZENABLE off neither tests nor writes depth; LESSEQUAL
// lets an equal depth through.
TEST_P(PixelPipeline, AlphaTestAndDepthRules) {
    const std::uint16_t kStored = 32768;
    const float stored = 32768.0f / 65535.0f;
    struct Case {
        const char* name;
        bool depthTest;
        float z;
        int alpha;  // 0..255, tested against 96 with GREATEREQUAL
        bool colourWritten;
        std::uint16_t depthAfter;
    };
    const Case cases[] = {
        {"nearer, alpha 96 passes", true, 0.25f, 96, true, 16384},
        {"nearer, alpha 95 fails: nothing written", true, 0.25f, 95, false, kStored},
        {"farther: rejected", true, 0.75f, 255, false, kStored},
        {"equal depth passes", true, stored, 255, true, kStored},
        {"less than one 16-bit step behind compares equal", true, 32768.4f / 65535.0f, 255, true, kStored},
        {"one 16-bit step behind is rejected", true, 32769.0f / 65535.0f, 255, false, kStored},
        {"z disabled: drawn, depth untouched", false, 0.75f, 255, true, kStored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target target(9, 2, 0xFF000000);
        std::fill(target.depth.begin(), target.depth.end(), kStored);
        raster::DrawState state = pixelState();
        state.colorOp = state.alphaOp = raster::StageOp::SelectArg1;
        state.colorArg1 = state.alphaArg1 = raster::StageArg::Diffuse;
        state.alphaTest = true;
        state.alphaFunc = raster::Compare::GreaterEqual;
        state.alphaRef = 96;
        state.depthTest = c.depthTest;
        const float w = float(target.width), h = float(target.height);
        const Color colour{1, 1, 1, float(c.alpha) / 255.0f};
        auto p = [&](float x, float y) { return screenVertex(x, y, c.z, 1.0f, colour); };
        rastertest::shadeScreenTriangle(state, target, p(-1, -1), p(w, -1), p(w, h));
        rastertest::shadeScreenTriangle(state, target, p(-1, -1), p(w, h), p(-1, h));
        for (int x = 0; x < target.width; ++x) {
            EXPECT_EQ(target.at(x, 1) != 0xFF000000u, c.colourWritten) << x;
            EXPECT_EQ(target.depthAt(x, 1), c.depthAfter) << x;
        }
    }
}

// Two quadrilaterals' worth of triangles blended at half alpha over black:
// every covered pixel is blended exactly once (no seams, no double blending
// on shared edges, whatever the span tails of the vector loop do).
TEST_P(PixelPipeline, SharedEdgesBlendOnce) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> jitter(-6.0f, 6.0f);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        Target target(48, 40, 0xFF000000);
        raster::DrawState state = diffuseOverState();
        state.depthTest = false;
        const Color half{1, 1, 1, 0.5f};
        auto p = [&](float x, float y) { return screenVertex(x, y, 0.5f, 1.0f, half); };
        const raster::ScreenVertex q[4] = {p(6 + jitter(random), 6 + jitter(random)),
                                           p(40 + jitter(random), 6 + jitter(random)),
                                           p(40 + jitter(random), 32 + jitter(random)),
                                           p(6 + jitter(random), 32 + jitter(random))};
        const raster::ScreenVertex hub = p(float(20 + round % 7), float(18 + round % 5));
        for (int i = 0; i < 4; ++i) rastertest::shadeScreenTriangle(state, target, q[i], q[(i + 1) % 4], hub);
        // The same quadrilateral drawn opaque as two triangles marks the area.
        Target mask(48, 40, 0xFF000000);
        raster::DrawState opaque = state;
        opaque.blend = false;
        rastertest::shadeScreenTriangle(opaque, mask, q[0], q[1], q[2], false);
        rastertest::shadeScreenTriangle(opaque, mask, q[0], q[2], q[3], false);
        for (int y = 0; y < target.height; ++y)
            for (int x = 0; x < target.width; ++x) {
                const bool inside = mask.at(x, y) != 0xFF000000u;
                const int red = rastertest::channel(target.at(x, y), 16);
                EXPECT_EQ(red, inside ? 128 : 0) << x << "," << y;
            }
    }
}

// Attributes along a span of a quadrilateral whose right side is four times
// as deep: u, the diffuse colour and the fog factor must all follow
// value*rhw / rhw, not a screen-linear ramp (which is off by up to 45%).
TEST_P(PixelPipeline, AttributesArePerspectiveCorrect) {
    std::vector<std::uint32_t> ramp(256);
    for (int i = 0; i < 256; ++i) ramp[std::size_t(i)] = 0xFFFFFF00u | std::uint32_t(i);
    const raster::Texture texture{ramp.data(), 256, 1, 256, true};
    raster::DrawState state = pixelState();
    state.colorOp = raster::StageOp::Modulate;  // texel (blue = column) times diffuse (red and green ramps)
    state.alphaOp = raster::StageOp::SelectArg1;
    state.alphaArg1 = raster::StageArg::Texture;
    state.texture = &texture;
    state.fog = raster::FogMode::Exp2;
    state.fogColor = 0;  // black: fog scales rgb by f
    Target target(64, 8);
    // Left: w = 1, u = 0, red 0, f = 1. Right: w = 4, u = 0.999, red 1, f = 0.
    // The texels are white but for blue; green stays 1, so green = 255 f
    // and red = 255 f r.
    const Color left{0, 1, 1, 1}, right{1, 1, 1, 1};
    const raster::ScreenVertex a = screenVertex(-0.5f, -0.5f, 0.5f, 1.0f, left, 0.0f, 0, 1.0f);
    const raster::ScreenVertex b = screenVertex(63.5f, -0.5f, 0.5f, 4.0f, right, 0.999f, 0, 0.0f);
    const raster::ScreenVertex c = screenVertex(63.5f, 7.5f, 0.5f, 4.0f, right, 0.999f, 0, 0.0f);
    const raster::ScreenVertex d = screenVertex(-0.5f, 7.5f, 0.5f, 1.0f, left, 0.0f, 0, 1.0f);
    rastertest::shadeScreenTriangle(state, target, a, b, c, false);
    rastertest::shadeScreenTriangle(state, target, a, c, d, false);
    for (int x = 0; x < 64; ++x) {
        SCOPED_TRACE(x);
        const double t = (x + 0.5) / 64.0;  // screen fraction from left to right
        const double rhw = (1 - t) * 1.0 + t * 0.25;
        const double s = t * 0.25 / rhw;  // the attribute parameter, perspective-correct
        const double u = s * 0.999, red = s, fog = 1 - s;
        const std::uint32_t pixel = target.at(x, 4);
        // Blue is the texel column scaled by green (1) and the fog factor.
        const int column = int(std::floor(u * 256));
        EXPECT_NEAR(rastertest::channel(pixel, 0), column * fog, 1.5);
        EXPECT_NEAR(rastertest::channel(pixel, 8), 255 * fog, 1.0);
        EXPECT_NEAR(rastertest::channel(pixel, 16), 255 * fog * red, 1.0);
    }
}

// The destination colour factors, worked out by hand from
// out = src * Fs + dst * Fd per channel (alpha included), DESTCOLOR being
// (Rd, Gd, Bd, Ad) and INVDESTCOLOR (1 - Rd, ..., 1 - Ad), clamped to 1:
// src 0x99 4D FF B3 (r g b a) over dst 0x33 66 CC 40. One step of
// tolerance for the rounding of the products; no expected value lies
// within 0.2 of a tie.
TEST_P(PixelPipeline, DestinationColourBlendFactors) {
    using F = raster::BlendFactor;
    struct Case {
        const char* name;
        F src, dest;
        int r, g, b, a;
    };
    const Case cases[] = {
        // 0.6 + 0.2 * 0.2, 0.302 + 0.4 * 0.4, 1 + 0.8 * 0.8 -> 1, 0.702 + 0.251 * 0.251
        {"ONE + DESTCOLOR", F::One, F::DestColor, 163, 118, 255, 195},
        // 0.6 * 0.2, 0.302 * 0.4, 1 * 0.8, 0.702 * 0.251
        {"DESTCOLOR + ZERO", F::DestColor, F::Zero, 31, 31, 204, 45},
        // 0.6 * 0.8, 0.302 * 0.6, 1 * 0.2, 0.702 * 0.749
        {"INVDESTCOLOR + ZERO", F::InvDestColor, F::Zero, 122, 46, 51, 134},
        // 0.6 + 0.2 * 0.8, 0.302 + 0.4 * 0.6, 1 + ... -> 1, 0.702 + 0.251 * 0.749
        {"ONE + INVDESTCOLOR", F::One, F::InvDestColor, 194, 138, 255, 227},
        // 0.2 * 0.2, 0.4 * 0.4, 0.8 * 0.8, 0.251 * 0.251
        {"ZERO + DESTCOLOR", F::Zero, F::DestColor, 10, 41, 163, 16},
        // 0.6 * 0.2 + 0.2 * 0.8, 0.302 * 0.4 + 0.4 * 0.6, 0.8 + 0.8 * 0.2, 0.702 * 0.251 + 0.251 * 0.749
        {"DESTCOLOR + INVDESTCOLOR", F::DestColor, F::InvDestColor, 71, 92, 245, 93},
    };
    const Color source{0x99 / 255.0f, 0x4D / 255.0f, 1.0f, 0xB3 / 255.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target target(11, 3, 0x403366CC);
        raster::DrawState state = diffuseOverState();
        state.srcBlend = c.src;
        state.destBlend = c.dest;
        fill(state, target, source);
        const std::uint32_t out = target.at(6, 1);
        EXPECT_NEAR(rastertest::channel(out, 16), c.r, 1);
        EXPECT_NEAR(rastertest::channel(out, 8), c.g, 1);
        EXPECT_NEAR(rastertest::channel(out, 0), c.b, 1);
        EXPECT_NEAR(rastertest::channel(out, 24), c.a, 1);
    }
}

// Every compare function at exactly equal values, and one step either side,
// for the depth test (new depth against the stored 16 bits) and the alpha
// test (alpha in 8 bits against the reference): at equal values LESS,
// GREATER and NOTEQUAL fail, LESSEQUAL, EQUAL and GREATEREQUAL pass.
TEST_P(PixelPipeline, CompareFunctionsAtEqualValues) {
    using C = raster::Compare;
    struct Case {
        C func;
        int offset;  // the new value minus the stored depth or the reference
        bool passes;
    };
    const Case cases[] = {
        {C::Less, 0, false},        {C::Less, -1, true},          {C::Less, 1, false},
        {C::Greater, 0, false},     {C::Greater, 1, true},        {C::Greater, -1, false},
        {C::LessEqual, 0, true},    {C::LessEqual, 1, false},     {C::Equal, 0, true},
        {C::Equal, 1, false},       {C::GreaterEqual, 0, true},   {C::GreaterEqual, -1, false},
        {C::NotEqual, 0, false},    {C::NotEqual, 1, true},
    };
    constexpr int kStored = 32768, kRef = 96;
    for (const bool alpha : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(alpha ? "alpha test " : "depth test ") + std::to_string(int(c.func)) +
                         " offset " + std::to_string(c.offset));
            Target target(9, 2, 0xFF000000);
            std::fill(target.depth.begin(), target.depth.end(), std::uint16_t(kStored));
            raster::DrawState state = pixelState();
            state.colorOp = state.alphaOp = raster::StageOp::SelectArg1;
            state.colorArg1 = state.alphaArg1 = raster::StageArg::Diffuse;
            float z = float(kStored) / 65535.0f, a = 1.0f;
            if (alpha) {
                state.depthTest = false;
                state.alphaTest = true;
                state.alphaFunc = c.func;
                state.alphaRef = kRef;
                a = float(kRef + c.offset) / 255.0f;
            } else {
                state.depthFunc = c.func;
                z = float(kStored + c.offset) / 65535.0f;
            }
            fill(state, target, {1, 1, 1, a}, z);
            for (int x = 0; x < target.width; ++x) EXPECT_EQ(target.at(x, 1) != 0xFF000000u, c.passes) << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Isas, PixelPipeline, ::testing::ValuesIn(rastertest::availableIsas()), isaParamName);

// Point sampling with wrap: column floor(frac(u) * width), row 0 at the top.
TEST(Sampling, PointSampleWithWrap) {
    // 4 x 2 texels (and a 3 x 2 one), each holding its column and row.
    std::uint32_t texels[2 * 5];
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) texels[y * 5 + x] = std::uint32_t(0xFF000000 | y << 8 | x);
    const raster::Texture pow2{texels, 4, 2, 5, true};
    const raster::Texture odd{texels, 3, 2, 5, true};
    struct Case {
        const char* name;
        const raster::Texture* texture;
        float u, v;
        int column, row;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"origin", &pow2, 0.0f, 0.0f, 0, 0},
        {"just below 1", &pow2, 0.999f, 0.999f, 3, 1},
        {"1 wraps to 0", &pow2, 1.0f, 1.0f, 0, 0},
        {"texel edges", &pow2, 0.25f, 0.5f, 1, 1},
        {"negative wraps", &pow2, -0.25f, -0.25f, 3, 1},
        {"several periods", &pow2, 2.6f, -1.4f, 2, 1},
        {"NaN reads texel 0", &pow2, nan, nan, 0, 0},
        {"huge reads texel 0", &pow2, 1e20f, -1e20f, 0, 0},
        {"odd width", &odd, 0.5f, 0.0f, 1, 0},
        {"odd width near 1", &odd, 0.9999f, 0.0f, 2, 0},
        {"odd width wraps", &odd, -0.1f, 0.0f, 2, 0},
        {"odd width NaN", &odd, nan, 0.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t t = rastertest::sampleTexel(*c.texture, c.u, c.v);
        EXPECT_EQ(int(t & 0xFF), c.column);
        EXPECT_EQ(int((t >> 8) & 0xFF), c.row);
    }
    const raster::Texture noAlpha{texels, 4, 2, 5, false};
    EXPECT_EQ(rastertest::sampleTexel(noAlpha, 0, 0) >> 24, 0xFFu);
}

}  // namespace
