// The SIMD pixel loops against the scalar reference: the program's frames
// drawn through every instruction set the CPU has must give the same colour
// and depth bits. Also: a warmed-up frame allocates nothing.
#include "common/recorded_scene.h"
#include "edge_cases.h"
#include "raster/raster.h"
#include "raster_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <random>

// The vector lane sets built into this program without extra flags (the
// AVX2 one needs its own; the scene comparisons cover it).
#if defined(__SSE2__)
#include "raster/lanes/simd_sse2.h"
#endif
#if defined(__aarch64__) && defined(__ARM_NEON)
#include "raster/lanes/simd_neon.h"
#endif
#if defined(__wasm_simd128__)
#include "raster/lanes/simd_wasm.h"
#include "raster/pixel_impl.h"
#endif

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
// The no-throw form too (the program's start-up, run to record its frames,
// uses it): every form that the delete below frees must come from malloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using rastertest::EdgeCases;
using rastertest::Picture;
using rastertest::randomPicture;
using tools::RecordedFrame;

// A recorded frame of the program, with the edge cases over it or not, at
// once on the target.
void drawScene(const RecordedFrame& recorded, const EdgeCases* edgeCases, raster::Context& context,
               rastertest::Target& target) {
    tools::RasterCommands commands(context, target.colorTarget(), target.depthTarget());
    recorded.replay(commands);
    if (edgeCases) edgeCases->draw(commands, recorded, recorded.clockMs / 1000.0f);
}

// The recorder's own check: a recorded frame drawn again gives the picture
// the program's device presented, whatever the targets held before.
TEST(RecordedFrames, GiveTheProgramsPictures) {
    const std::vector<RecordedFrame>& frames = tools::programFrames();
    ASSERT_EQ(frames.size(), 3u);
    for (const RecordedFrame& recorded : frames) {
        SCOPED_TRACE(recorded.frameNumber);
        ASSERT_GT(recorded.width, 0);
        rastertest::Target target(recorded.width, recorded.height, 0xFF123456, 0.25f);
        raster::Context context;
        drawScene(recorded, nullptr, context, target);
        EXPECT_TRUE(target.color == recorded.picture);
    }
    // The animation moved, though the welcome sign hides it in the first
    // two; the last draws the cubes over the sign.
    EXPECT_FALSE(frames[0].picture == frames[2].picture);
}

TEST(IsaEquivalence, TheProgramsFramesMatchTheScalarReferenceBitForBit) {
    const std::vector<raster::Isa> isas = rastertest::availableIsas();
    ASSERT_EQ(isas.front(), raster::Isa::Scalar);
    if (isas.size() == 1) GTEST_SKIP() << "no SIMD path on this CPU";
    rastertest::IsaGuard guard;
    // At the program's size only: its turning cubes and panels end spans
    // anywhere within a vector, as the odd target sizes once made them. The
    // program's frame alone keeps the depth of its own draws, which the
    // edge cases clear.
    const EdgeCases edgeCases;
    for (const RecordedFrame& recorded : tools::programFrames()) {
        SCOPED_TRACE(recorded.frameNumber);
        const int width = recorded.width, height = recorded.height;
        for (bool withEdgeCases : {false, true}) {
            SCOPED_TRACE(withEdgeCases ? "with the edge cases" : "the program's frame alone");
            const EdgeCases* extra = withEdgeCases ? &edgeCases : nullptr;
            raster::Context context;
            raster::forceIsa(raster::Isa::Scalar);
            rastertest::Target reference(width, height);
            drawScene(recorded, extra, context, reference);
            for (std::size_t i = 1; i < isas.size(); ++i) {
                SCOPED_TRACE(rastertest::isaName(isas[i]));
                raster::forceIsa(isas[i]);
                rastertest::Target target(width, height);
                drawScene(recorded, extra, context, target);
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

// The lane operations one by one against the scalar reference, on the values
// where instruction sets disagree by themselves: NaN, infinities, the edges
// of the int32 range, halfway cases, signed zeros, denormals, channels and
// depths out of range. The pixel loops rely on exactly these semantics.
#if defined(__SSE2__) || (defined(__aarch64__) && defined(__ARM_NEON)) || defined(__wasm_simd128__)
template <class S>
class LaneOperations : public ::testing::Test {};

using VectorLaneSets = ::testing::Types<
#if defined(__SSE2__)
    raster::simd_sse2::Lanes
#elif defined(__aarch64__) && defined(__ARM_NEON)
    raster::simd_neon::Lanes
#elif defined(__wasm_simd128__)
    raster::simd_wasm::Lanes
#endif
    >;

template <class S>
typename S::F loadFloats(const float* values) {
    static_assert(sizeof(typename S::F) == sizeof(float) * S::kWidth, "one float per lane");
    typename S::F f;
    std::memcpy(&f, values, sizeof(f));
    return f;
}
template <class S>
std::array<std::uint32_t, S::kWidth> floatBits(typename S::F f) {
    std::array<std::uint32_t, S::kWidth> bits;
    std::memcpy(bits.data(), &f, sizeof(f));
    return bits;
}
template <class S>
typename S::I loadInts(const std::int32_t* values) {
    return S::loadColor(reinterpret_cast<const std::uint32_t*>(values));
}
template <class S>
std::array<std::int32_t, S::kWidth> ints(typename S::I i) {
    std::array<std::uint32_t, S::kWidth> bits;
    S::storeColor(bits.data(), i);
    std::array<std::int32_t, S::kWidth> out;
    std::memcpy(out.data(), bits.data(), sizeof(out));
    return out;
}
std::uint32_t bitsOf(float x) {
    std::uint32_t b;
    std::memcpy(&b, &x, 4);
    return b;
}

TYPED_TEST_SUITE(LaneOperations, VectorLaneSets);

TYPED_TEST(LaneOperations, FloatConversionsAndMinMaxMatchTheScalarReference) {
    using S = TypeParam;
    using R = raster::simd_scalar::Lanes;
    constexpr int W = S::kWidth;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float denormal = std::numeric_limits<float>::denorm_min();
    std::vector<float> values = {nan, -nan, inf, -inf, 2147483648.0f, 2147483520.0f, -2147483648.0f,
                                 -2147483904.0f, 4e9f, -4e9f, 0.5f, 1.5f, 2.5f, -0.5f, -1.5f, -2.5f,
                                 0.49999997f, -0.49999997f, 0.0f, -0.0f, denormal, -denormal, 3.7f, -3.7f,
                                 -1.0f, 255.5f, 65535.49f, 8388609.0f, -8388609.0f, 1073741824.5f};
    while (values.size() % W) values.push_back(0.25f);
    // Each value against each other one (both operand orders) for min and max.
    for (std::size_t i = 0; i < values.size(); i += W) {
        const typename S::F a = loadFloats<S>(&values[i]);
        const auto truncated = ints<S>(S::truncate(a)), rounded = ints<S>(S::roundToInt(a));
        const auto floored = ints<S>(S::floorToInt(a));
        for (int lane = 0; lane < W; ++lane) {
            const float x = values[i + lane];
            SCOPED_TRACE(x);
            EXPECT_EQ(truncated[lane], R::truncate({x}).v);
            EXPECT_EQ(rounded[lane], R::roundToInt({x}).v);
            EXPECT_EQ(floored[lane], R::floorToInt({x}).v);
        }
        for (std::size_t j = 0; j < values.size(); ++j) {
            const typename S::F b = S::splat(values[j]);
            const auto low = floatBits<S>(S::min(a, b)), high = floatBits<S>(S::max(a, b));
            for (int lane = 0; lane < W; ++lane) {
                const float x = values[i + lane], y = values[j];
                SCOPED_TRACE(::testing::Message() << x << " and " << y);
                EXPECT_EQ(low[lane], bitsOf(R::min({x}, {y}).v));
                EXPECT_EQ(high[lane], bitsOf(R::max({x}, {y}).v));
            }
        }
    }
}

#if defined(__wasm_simd128__)
// The shortcuts the WebAssembly lane set takes for the pixel loops'
// roundings (the clamped depth and alpha, the colour channels) against its
// general forms.
TYPED_TEST(LaneOperations, RoundingShortcutsMatchTheGeneralConversions) {
    using S = TypeParam;
    using Fast = raster::Rounding<S>;
    constexpr int W = S::kWidth;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Within +-2^22: halfway cases, both ends, and the depth and alpha ranges.
    std::vector<float> small = {0.0f, -0.0f, 0.5f, 1.5f, 2.5f, -0.5f, -2.5f, 0.49999997f, 254.5f, 255.5f,
                                65534.5f, 65535.0f, 4194303.5f, -4194303.5f, 4194304.0f, -4194304.0f, 1e-30f, 3.75f};
    while (small.size() % W) small.push_back(0.25f);
    for (std::size_t i = 0; i < small.size(); i += W) {
        const typename S::F a = loadFloats<S>(&small[i]);
        const auto fast = ints<S>(Fast::small(a)), general = ints<S>(S::roundToInt(a));
        for (int lane = 0; lane < W; ++lane) EXPECT_EQ(fast[lane], general[lane]) << small[i + lane];
    }
    // Channels anywhere: out of range, NaN, infinities, around 0 and 255.
    std::vector<float> channels = {nan, -nan, inf, -inf, 2147483648.0f, 2147483520.0f, -2147483648.0f, 4e9f,
                                   -4e9f, -0.5f, -0.6f, -1.0f, 0.5f, 1.5f, 127.5f, 128.5f, 254.5f, 254.50002f,
                                   255.0f, 255.49998f, 255.5f, 256.0f, 1e7f, 3.7f};
    while (channels.size() % W) channels.push_back(0.25f);
    for (std::size_t i = 0; i < channels.size(); i += W) {
        const typename S::F a = loadFloats<S>(&channels[i]);
        // The channels rotated, so each value meets the others in a pixel.
        std::vector<float> other(W);
        for (int lane = 0; lane < W; ++lane) other[lane] = channels[(i + lane + 7) % channels.size()];
        const typename S::F b = loadFloats<S>(other.data());
        const typename S::I alpha = S::splatI(200);
        const auto fast = ints<S>(Fast::packColor(a, b, a, alpha));
        const auto general = ints<S>(S::packColor(S::roundToInt(a), S::roundToInt(b), S::roundToInt(a), alpha));
        for (int lane = 0; lane < W; ++lane)
            EXPECT_EQ(fast[lane], general[lane]) << channels[i + lane] << " and " << other[lane];
    }
}
#endif

TYPED_TEST(LaneOperations, IntegerOperationsMatchTheScalarReference) {
    using S = TypeParam;
    using R = raster::simd_scalar::Lanes;
    constexpr int W = S::kWidth;
    std::vector<std::int32_t> values = {INT32_MIN, INT32_MIN + 1, -65536, -256, -1, 0, 1, 127, 128, 255, 256,
                                        32767, 32768, 65535, 65536, 16777217, 0x7FFFFF80, INT32_MAX};
    while (values.size() % W) values.push_back(7);
    for (std::size_t i = 0; i < values.size(); i += W) {
        const typename S::I a = loadInts<S>(&values[i]);
        const auto asFloat = floatBits<S>(S::toFloat(a));
        const auto shifted = ints<S>(S::shiftRight(a, 24)), shifted1 = ints<S>(S::shiftRight(a, 1));
        // The channels rotated across the four inputs of the pack.
        std::vector<std::int32_t> rotated(W);
        for (int lane = 0; lane < W; ++lane) rotated[lane] = values[(i + lane + 5) % values.size()];
        const typename S::I b = loadInts<S>(rotated.data());
        const auto packed = ints<S>(S::packColor(a, b, S::splatI(300), S::splatI(-3)));
        const auto packed2 = ints<S>(S::packColor(b, S::splatI(128), a, S::splatI(255)));
        const auto above = ints<S>(S::greater(a, b));
        for (int lane = 0; lane < W; ++lane) {
            const std::int32_t x = values[i + lane], y = rotated[lane];
            SCOPED_TRACE(::testing::Message() << x << " and " << y);
            EXPECT_EQ(asFloat[lane], bitsOf(R::toFloat({x}).v));
            EXPECT_EQ(shifted[lane], R::shiftRight({x}, 24).v);
            EXPECT_EQ(shifted1[lane], R::shiftRight({x}, 1).v);
            EXPECT_EQ(packed[lane], R::packColor({x}, {y}, {300}, {-3}).v);
            EXPECT_EQ(packed2[lane], R::packColor({y}, {128}, {x}, {255}).v);
            EXPECT_EQ(above[lane], R::greater({x}, {y}).v);
        }
    }
}

TYPED_TEST(LaneOperations, DepthMasksAndGathersMatchTheScalarReference) {
    using S = TypeParam;
    constexpr int W = S::kWidth;
    // Depths round-trip through the 16-bit buffer over the whole range.
    std::vector<std::uint16_t> depths(W), back(W);
    for (int lane = 0; lane < W; ++lane) depths[lane] = std::uint16_t(lane == 0 ? 65535 : lane * 21845 / (W - 1) + 1);
    S::storeDepth(back.data(), S::loadDepth(depths.data()));
    EXPECT_EQ(back, depths);
    // any and all on every mask of the lanes.
    for (int bits = 0; bits < (1 << W); ++bits) {
        std::vector<std::int32_t> mask(W);
        for (int lane = 0; lane < W; ++lane) mask[lane] = (bits >> lane) & 1 ? -1 : 0;
        const typename S::I m = loadInts<S>(mask.data());
        EXPECT_EQ(S::any(m), bits != 0) << bits;
        EXPECT_EQ(S::all(m), bits == (1 << W) - 1) << bits;
        const auto picked = ints<S>(S::select(m, S::splatI(11), S::iotaI()));
        const auto notMasked = ints<S>(S::andNot(m, S::splatI(0x5A)));
        for (int lane = 0; lane < W; ++lane) {
            EXPECT_EQ(picked[lane], mask[lane] ? 11 : lane);
            EXPECT_EQ(notMasked[lane], mask[lane] ? 0 : 0x5A);
        }
    }
    // Gathers with a pitch and with a shifted pitch read the same texels.
    std::vector<std::uint32_t> texels(8 * 16);
    for (std::size_t t = 0; t < texels.size(); ++t) texels[t] = std::uint32_t(t * 2654435761u);
    std::vector<std::int32_t> columns(W), rows(W);
    for (int lane = 0; lane < W; ++lane) columns[lane] = (lane * 5 + 3) % 16, rows[lane] = (lane * 3 + 1) % 8;
    const typename S::I c = loadInts<S>(columns.data()), r = loadInts<S>(rows.data());
    const auto gathered = ints<S>(S::gather(texels.data(), c, r, 16));
    const auto shiftedGather = ints<S>(S::gatherShifted(texels.data(), c, r, S::splatI(4)));
    for (int lane = 0; lane < W; ++lane) {
        EXPECT_EQ(std::uint32_t(gathered[lane]), texels[std::size_t(rows[lane]) * 16 + columns[lane]]);
        EXPECT_EQ(shiftedGather[lane], gathered[lane]);
    }
}
#endif

TEST(Allocation, AWarmedUpFrameAllocatesNothing) {
    rastertest::IsaGuard guard;
    const RecordedFrame& recorded = tools::programFrames()[1];
    const EdgeCases edgeCases;
    for (raster::Isa isa : rastertest::availableIsas()) {
        SCOPED_TRACE(rastertest::isaName(isa));
        raster::forceIsa(isa);
        rastertest::Target target(recorded.width, recorded.height);
        raster::Context context;
        auto frame = [&] { drawScene(recorded, &edgeCases, context, target); };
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
