// The pixel half of the fixed-function pipeline, through draws and read-back:
// vertex fog, texture stage 0, point sampling, alpha test, depth, blending,
// culling and state that persists.
#include <ostream>
#include <string>

#include "draw_helpers.h"

namespace d3dtest {
namespace {

// D3DRS_FOGDENSITY, D3DRS_FOGSTART and D3DRS_FOGEND take a DWORD holding the bits of a float, so
// 1.0f must go in as 0x3F800000 and not as the integer 1. Copying through memcpy keeps the bits
// without breaking the aliasing rules.
std::uint32_t FloatBits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// A small device drawing without lighting, identity transforms, no culling.
class PixelTest : public DeviceTest {
protected:
    // The 16 x 16 target is assumed by the tests that do not resize: they read fixed pixels such
    // as (8, 8) or (2, 13), and the alpha test counts 16 * 16 covered pixels. If no device can be
    // made, the assertion in Resize fails here and the test body does not run.
    void SetUp() override {
        DeviceTest::SetUp();
        Resize(16, 16);
    }
    // The device goes before the base fixture is torn down, the reverse of SetUp. The pointer is
    // null when device creation failed.
    void TearDown() override {
        if (small != nullptr) small->Release();
        DeviceTest::TearDown();
    }
    // Replaces the device rather than resetting it, so textures, bindings and states belonging to
    // the old one are lost. A test that needs another size must call this before it creates or
    // sets anything. Lighting and counter-clockwise culling are both on by default in Direct3D 9.
    // With them off, the vertex colour reaches the pixel unchanged and either winding is drawn.
    void Resize(UINT width, UINT height) {
        if (small != nullptr) small->Release();
        small = MakeDevice(width, height);
        ASSERT_NE(small, nullptr);
        SetTransforms(small, Identity(), Identity(), Identity());
        small->SetRenderState(D3DRS_LIGHTING, FALSE);
        small->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }
    // Resets colour and depth together, over the whole target. The default z of 1 is the far end
    // of the depth range, so the next quad passes the less-or-equal test. Clearing colour alone
    // would leave the depth of the previous draw to reject farther ones.
    void Clear(DWORD color, float z = 1.0f) {
        small->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, z, 0);
    }
    // Result = source * a + destination * (1 - a), with a the alpha that leaves stage 0. Over
    // black this reduces to rgb * a, which several tests use to make alpha visible in the colour
    // channels.
    void Blend(bool on) {
        small->SetRenderState(D3DRS_ALPHABLENDENABLE, on);
        small->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        small->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    // Sets the exponential-squared mode only. The linear fog test sets its own states because it
    // needs another mode and a start and end instead of a density.
    void Fog(DWORD color, float density) {
        small->SetRenderState(D3DRS_FOGENABLE, TRUE);
        small->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_EXP2);
        small->SetRenderState(D3DRS_FOGCOLOR, color);
        small->SetRenderState(D3DRS_FOGDENSITY, FloatBits(density));
    }
    // A quad at camera distance z in front of the program's projection.
    HRESULT DrawAtDistance(float z, DWORD color, float x0 = -1, float x1 = 1, float y0 = -1,
                           float y1 = 1) {
        // World and view stay identity, so the vertex z is the camera depth itself. This
        // projection stays on the device after the call, in place of the identity one from Resize.
        small->SetTransform(D3DTS_PROJECTION, &projection);
        // x and y are multiplied by z so that the perspective divide cancels it: the quad covers
        // the same part of the screen at any distance. With z = 20 and x1 = 0.4 the right edge
        // lies at x = 8, and 8 / 20 gives 0.4 again.
        const ColorVertex a{x0 * z, y1 * z, z, color, 0, 0}, b{x1 * z, y1 * z, z, color, 0, 0};
        const ColorVertex c{x0 * z, y0 * z, z, color, 0, 0}, d{x1 * z, y0 * z, z, color, 0, 0};
        return DrawList<ColorVertex>(small, {a, b, d, a, d, c}, kColorFvf);
    }
    // Every pixel of the image differing from the background.
    static std::vector<std::uint32_t> Covered(const Image& image, DWORD background) {
        // Alpha is masked out of the comparison, so a pixel counts only if its red, green or blue
        // changed. Something drawn in the background's own colour would go unnoticed, hence the
        // bright shapes on black in the callers.
        std::vector<std::uint32_t> out;
        for (std::uint32_t c : image.pixels)
            if ((c & 0xFFFFFF) != (background & 0xFFFFFF)) out.push_back(c);
        return out;
    }

    // Owned by the fixture: Resize swaps it and TearDown releases it, so tests use it without
    // releasing it.
    IDirect3DDevice9* small = nullptr;
    const D3DMATRIX projection = ProgramProjection();
};

// ---- Fog ------------------------------------------------------------------------------------

struct FogCase {
    const char* name;
    // Camera depth, handed to DrawAtDistance as z.
    float distance;
    float density;
    // For distance 13 and density 0.02: 13 * 0.02 = 0.26, squared 0.0676, and exp(-0.0676) =
    // 0.93463. A factor of 1 means no fog, 0 means only the fog colour.
    double factor;  // documented value of exp(-(d * density)^2)
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failure
// messages instead of the raw bytes of the struct. The other case types below do the same.
void PrintTo(const FogCase& c, std::ostream* os) { *os << c.name; }

class FogTest : public PixelTest, public ::testing::WithParamInterface<FogCase> {};

// Red under white fog: red stays 255, green and blue rise to (1 - f).
TEST_P(FogTest, Exp2OnCameraDepth) {
    Clear(0xFF000000);
    Fog(0xFFFFFFFF, GetParam().density);
    ASSERT_EQ(DrawAtDistance(GetParam().distance, 0xFFFF0000), D3D_OK);
    const std::uint32_t c = Read(small).at(8, 8);
    // With f = 0.93463 the fog contributes 0.06537, about 17 of 255, to green and blue. Red is f *
    // 1 + (1 - f) * 1 = 1 whatever the factor, so a change in red would mean that the mix itself
    // is wrong.
    const int fogged = ToByte(1.0 - GetParam().factor);
    EXPECT_TRUE(RgbNear(c, 255, fogged, fogged));
}

// The factors run from almost clear to almost solid fog. The last case reaches exp(-9) through the
// density instead of the distance. The lambda turns each name into the test's suffix, so names
// must be unique and contain no spaces.
INSTANTIATE_TEST_SUITE_P(
    Factors, FogTest,
    ::testing::Values(FogCase{"KeyedCube", 13, 0.02f, 0.93463}, FogCase{"Twenty", 20, 0.02f, 0.85214},
                      FogCase{"TwentySix", 26, 0.02f, 0.76307}, FogCase{"Fifty", 50, 0.02f, 0.36788},
                      FogCase{"Hundred", 99, 0.02f, 0.01989},
                      FogCase{"DensestAtThree", 3, 1.0f, 0.00012}),
    [](const ::testing::TestParamInfo<FogCase>& info) { return std::string(info.param.name); });

// Linear vertex fog, f = (end - d) / (end - start) clamped to [0, 1], with
// start 10 and end 50, worked out by hand: red under white fog shows
// green and blue at 255 (1 - f).
TEST_F(PixelTest, LinearFogFromStartToEnd) {
    struct Case {
        float distance;
        int fogged;  // 255 (1 - f)
    };
    const Case cases[] = {
        {5, 0},      // before the start: f clamps to 1
        {12.5f, 16},  // f = 37.5 / 40 = 0.9375: 15.9
        {20, 64},     // f = 30 / 40 = 0.75: 63.75
        {35, 159},    // f = 15 / 40 = 0.375: 159.4
        {45, 223},    // f = 5 / 40 = 0.125: 223.1
        {60, 255},    // past the end: f clamps to 0
    };
    for (const Case& c : cases) {
        // All distances share one test body, so a failure message needs the distance to tell which
        // one went wrong.
        SCOPED_TRACE(c.distance);
        Clear(0xFF000000);
        small->SetRenderState(D3DRS_FOGENABLE, TRUE);
        small->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
        small->SetRenderState(D3DRS_FOGCOLOR, 0xFFFFFFFF);
        small->SetRenderState(D3DRS_FOGSTART, FloatBits(10.0f));
        small->SetRenderState(D3DRS_FOGEND, FloatBits(50.0f));
        ASSERT_EQ(DrawAtDistance(c.distance, 0xFFFF0000), D3D_OK);
        EXPECT_TRUE(RgbNear(Read(small).at(8, 8), 255, c.fogged, c.fogged));
    }
}

TEST_F(PixelTest, FogFollowsDepthNotDistance) {
    Clear(0xFF000000);
    // The far corner lies at (8, 3, 20), which is 21.7 from the eye. Fog by depth gives green and
    // blue 255 * 0.14786, about 38, on every covered pixel. Fog by true distance would reach about
    // 44 at that corner.
    Fog(0xFFFFFFFF, 0.02f);
    // Off to the side: distances from the eye run to 21.7, depth is 20 throughout.
    ASSERT_EQ(DrawAtDistance(20, 0xFFFF0000, 0.1f, 0.4f, -0.15f, 0.15f), D3D_OK);
    const auto covered = Covered(Read(small), 0xFF000000);
    // The loop below would pass on an empty list, so enough covered pixels are demanded first.
    ASSERT_GT(covered.size(), 6u);
    for (std::uint32_t c : covered) EXPECT_TRUE(RgbNear(c, 255, ToByte(1 - 0.85214), ToByte(1 - 0.85214)));
}

// Fog needs both the enable flag and a mode, and each half of this test removes one of them. At
// depth 50 the factor would be 0.36788, so fog wrongly applied would lift green and blue to about
// 161. The second quad lands at the same depth as the first without a clear between them, which
// works because equal depth passes.
TEST_F(PixelTest, FogIsOffUnlessEnabledWithAVertexMode) {
    Clear(0xFF000000);
    Fog(0xFFFFFFFF, 0.02f);
    small->SetRenderState(D3DRS_FOGENABLE, FALSE);
    DrawAtDistance(50, 0xFFFF0000);
    EXPECT_TRUE(RgbNear(Read(small).at(8, 8), 255, 0, 0, 0));
    small->SetRenderState(D3DRS_FOGENABLE, TRUE);
    small->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    DrawAtDistance(50, 0xFFFF0000);
    EXPECT_TRUE(RgbNear(Read(small).at(8, 8), 255, 0, 0, 0));
}

TEST_F(PixelTest, FogColourRgbOnlyItsAlphaIgnored) {
    // The two colours differ only in alpha, 0 and 255, and must give the same pixel. Red, for
    // example, is 0.36788 * 255 + 0.63212 * 32, about 114.
    for (DWORD fogColor : {0x00204080u, 0xFF204080u}) {
        Clear(0xFF000000);
        Fog(fogColor, 0.02f);
        DrawAtDistance(50, 0xFFFFFFFF);
        const double f = 0.36788;
        EXPECT_TRUE(RgbNear(Read(small).at(8, 8), ToByte(f + (1 - f) * 0x20 / 255.0),
                            ToByte(f + (1 - f) * 0x40 / 255.0), ToByte(f + (1 - f) * 0x80 / 255.0)))
            << std::hex << fogColor;
    }
}

TEST_F(PixelTest, FogBlendsAfterTexturingAndLeavesAlpha) {
    // The order shows in the numbers. Fog after texturing gives red 0.36788 * 0.502 + 0.63212,
    // about 208, and green about 161. Fog before texturing would scale everything by the grey
    // texel and give about 128 and 81.
    IDirect3DTexture9* grey = MakeTexture(small, 1, 1, {0xFF808080});
    ASSERT_NE(grey, nullptr);
    small->SetTexture(0, grey);
    Clear(0xFF000000);
    Fog(0xFFFFFFFF, 0.02f);
    DrawAtDistance(50, 0xFFFF0000);  // texture * diffuse = (0.502, 0, 0)
    const double f = 0.36788, t = 128 / 255.0;
    EXPECT_TRUE(RgbNear(Read(small).at(8, 8), ToByte(f * t + 1 - f), ToByte(1 - f), ToByte(1 - f)));

    // Alpha from the diffuse colour, untouched by the fog: blended over black
    // the fogged colour is scaled by 96/255.
    small->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    // By default stage 0 takes its alpha from the texture, and this texel is opaque, so the vertex
    // alpha would never reach the blend.
    small->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    Blend(true);
    Clear(0xFF000000);
    DrawAtDistance(50, 0x60FF0000);
    const double a = 96 / 255.0;
    EXPECT_TRUE(RgbNear(Read(small).at(8, 8), ToByte((f * t + 1 - f) * a), ToByte((1 - f) * a),
                        ToByte((1 - f) * a)));
    // A bound texture is also referenced by the device, so it is unbound first. The Release that
    // follows then gives up the test's own reference.
    small->SetTexture(0, nullptr);
    grey->Release();
}

// ---- Texture stage 0 ----------------------------------------------------------------------

struct Channels {
    // Each channel runs from 0 to 1, so a modulate is a plain product of two of them.
    double r, g, b, a;
};
// Splits a colour packed as ARGB from the high byte down: 0x80FF8040 gives alpha 128/255 = 0.502,
// red 1, green 0.502 and blue 0.251.
Channels Unpack(DWORD c) {
    return {((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
            (c >> 24) / 255.0};
}

// This and the diffuse colour are chosen so that the possible outputs differ. In bytes, the texel
// alone is (255, 128, 64), the diffuse alone (64, 192, 255) and their product about (64, 96, 64).
// The alphas are 128, 64 and about 32. Check that they stay apart before changing either constant.
constexpr DWORD kTexel = 0x80FF8040;    // alpha 128
constexpr DWORD kDiffuse = 0x4040C0FF;  // alpha 64

struct StageCase {
    const char* name;
    DWORD colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
    // False leaves stage 0 without a texture while its operations still name one.
    bool bound;
    D3DFORMAT format;
    // Expected output in terms of T (texel) and D (diffuse).
    enum Source { T, D, TD } rgb, alpha;
};
void PrintTo(const StageCase& c, std::ostream* os) { *os << c.name; }

class StageTest : public PixelTest, public ::testing::WithParamInterface<StageCase> {};

TEST_P(StageTest, CombinesTextureAndDiffuse) {
    const StageCase& c = GetParam();
    IDirect3DTexture9* texture = MakeTexture(small, 1, 1, {kTexel}, c.format);
    ASSERT_NE(texture, nullptr);
    // The texture is created even when the case leaves it unbound, so the cleanup at the end is
    // the same for all cases.
    small->SetTexture(0, c.bound ? texture : nullptr);
    small->SetTextureStageState(0, D3DTSS_COLOROP, c.colorOp);
    small->SetTextureStageState(0, D3DTSS_COLORARG1, c.colorArg1);
    small->SetTextureStageState(0, D3DTSS_COLORARG2, c.colorArg2);
    small->SetTextureStageState(0, D3DTSS_ALPHAOP, c.alphaOp);
    small->SetTextureStageState(0, D3DTSS_ALPHAARG1, c.alphaArg1);
    small->SetTextureStageState(0, D3DTSS_ALPHAARG2, c.alphaArg2);

    // The X8 format has no alpha and samples as opaque, so the expected texel alpha becomes 1
    // although the data written holds 0x80.
    const Channels t = Unpack(c.format == D3DFMT_X8R8G8B8 ? (kTexel | 0xFF000000) : kTexel);
    const Channels d = Unpack(kDiffuse);
    // Picks one channel of the expected output by pointer to member. For TD on alpha: 0.502 *
    // 0.251 = 0.126.
    auto pick = [&](StageCase::Source s, double Channels::*channel) {
        return s == StageCase::T ? t.*channel : s == StageCase::D ? d.*channel : t.*channel * d.*channel;
    };
    const double r = pick(c.rgb, &Channels::r), g = pick(c.rgb, &Channels::g), b = pick(c.rgb, &Channels::b);
    const double a = pick(c.alpha, &Channels::a);

    // Colour and alpha are checked by separate draws. The first, with blending off, shows rgb
    // alone. The second shows rgb * alpha, so a wrong alpha fails there even when the colour was
    // right. For the product colour and texel alpha, red goes from 64 to about 32.
    Clear(0xFF000000);
    DrawList<ColorVertex>(small, ScreenQuad(0.5f, kDiffuse), kColorFvf);
    EXPECT_TRUE(RgbNear(Read(small).at(5, 5), ToByte(r), ToByte(g), ToByte(b))) << "colour";
    Blend(true);  // over black: rgb * alpha shows the alpha
    Clear(0xFF000000);
    DrawList<ColorVertex>(small, ScreenQuad(0.5f, kDiffuse), kColorFvf);
    EXPECT_TRUE(RgbNear(Read(small).at(5, 5), ToByte(r * a), ToByte(g * a), ToByte(b * a))) << "alpha";
    small->SetTexture(0, nullptr);
    texture->Release();
}

// Shorthands for the table.
constexpr DWORD MOD = D3DTOP_MODULATE, SEL1 = D3DTOP_SELECTARG1, SEL2 = D3DTOP_SELECTARG2,
                OFF = D3DTOP_DISABLE, TEX = D3DTA_TEXTURE, DIF = D3DTA_DIFFUSE, CUR = D3DTA_CURRENT;

// In stage 0 D3DTA_CURRENT means the diffuse colour, which is why selecting it expects D. A stage
// whose colour operation reads a texture that is not bound acts as if disabled, so the diffuse
// colour and alpha pass through, even when the operation selects the texture. Turning the stage
// off gives the same result.
INSTANTIATE_TEST_SUITE_P(
    Operations, StageTest,
    ::testing::Values(
        StageCase{"KeyedCube", MOD, TEX, CUR, SEL1, TEX, CUR, true, D3DFMT_A8R8G8B8, StageCase::TD,
                  StageCase::T},
        StageCase{"Panel", MOD, TEX, CUR, SEL1, DIF, CUR, true, D3DFMT_A8R8G8B8, StageCase::TD,
                  StageCase::D},
        StageCase{"ModulateTextureDiffuse", MOD, TEX, DIF, SEL1, TEX, CUR, true, D3DFMT_A8R8G8B8,
                  StageCase::TD, StageCase::T},
        StageCase{"ModulateAlphaToo", MOD, TEX, CUR, MOD, TEX, DIF, true, D3DFMT_A8R8G8B8,
                  StageCase::TD, StageCase::TD},
        StageCase{"SelectTexture", SEL1, TEX, CUR, SEL1, TEX, CUR, true, D3DFMT_A8R8G8B8,
                  StageCase::T, StageCase::T},
        StageCase{"SelectDiffuse", SEL1, DIF, TEX, SEL1, DIF, TEX, true, D3DFMT_A8R8G8B8,
                  StageCase::D, StageCase::D},
        StageCase{"SelectSecondCurrent", SEL2, TEX, CUR, SEL2, TEX, CUR, true, D3DFMT_A8R8G8B8,
                  StageCase::D, StageCase::D},
        StageCase{"NoTextureEndsTheCascade", MOD, TEX, CUR, SEL1, TEX, CUR, false,
                  D3DFMT_A8R8G8B8, StageCase::D, StageCase::D},
        StageCase{"NoTextureSelectTexture", SEL1, TEX, CUR, SEL1, TEX, CUR, false,
                  D3DFMT_A8R8G8B8, StageCase::D, StageCase::D},
        StageCase{"StageDisabled", OFF, TEX, CUR, OFF, TEX, CUR, true, D3DFMT_A8R8G8B8,
                  StageCase::D, StageCase::D},
        StageCase{"TextureWithoutAlphaIsOpaque", MOD, TEX, CUR, SEL1, TEX, CUR, true,
                  D3DFMT_X8R8G8B8, StageCase::TD, StageCase::T}),
    [](const ::testing::TestParamInfo<StageCase>& info) { return std::string(info.param.name); });

// ---- Point sampling ---------------------------------------------------------------------

// A texture of n x n distinct texels drawn over 2n x 2n pixels with u and v
// running over two periods from half a texel in: pixel (x, y) shows texel
// (x mod n, y mod n) when sampling wraps and picks the nearest texel.
struct WrapCase {
    const char* name;
    // Width and height of the texture; the render target is made twice as large each way.
    UINT n;
    float start;  // u and v at the top-left corner, in whole periods
};
void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class WrapTest : public PixelTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(WrapTest, PointSamplesWithWrap) {
    const UINT n = GetParam().n;
    // Must come before MakeTexture, because it replaces the device that the texture is created on.
    Resize(2 * n, 2 * n);
    std::vector<std::uint32_t> texels(n * n);
    // Adds 1, 2 and 3 per texel to red, green and blue. The largest index is 15, giving 0x4F6E8D,
    // so no channel carries into the next, every texel is distinct and none is the black of the
    // clear.
    for (UINT i = 0; i < n * n; ++i) texels[i] = 0xFF000000u | (i * 0x10203u + 0x405060u);
    IDirect3DTexture9* texture = MakeTexture(small, n, n, texels);
    ASSERT_NE(texture, nullptr);
    small->SetTexture(0, texture);
    small->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Clear(0xFF000000);
    // The half texel puts each sample at a texel centre, away from the edges where rounding
    // decides. For n = 4 and start 0, pixel 5 has u = 5.5 / 4 = 1.375, whose fraction 0.375 * 4 =
    // 1.5 falls in texel 1 = 5 mod 4. No sampler state is set, so wrapping and point filtering are
    // the defaults of Direct3D 9.
    const float u0 = GetParam().start + 0.5f / float(n);
    DrawList<ColorVertex>(small, ScreenQuad(0.5f, 0xFFFFFFFF, u0, u0, u0 + 2, u0 + 2), kColorFvf);
    const Image image = Read(small);
    for (UINT y = 0; y < 2 * n; ++y)
        for (UINT x = 0; x < 2 * n; ++x)
            EXPECT_EQ(image.at(x, y) & 0xFFFFFF, texels[(y % n) * n + x % n] & 0xFFFFFF)
                << "pixel " << x << ", " << y;
    small->SetTexture(0, nullptr);
    texture->Release();
}

// Size 3 fails if wrapping is done by masking bits. The negative start fails if coordinates are
// truncated towards zero: u = -2.875 must wrap to 0.125. Starts have to be whole numbers, or the
// expected texel would shift.
INSTANTIATE_TEST_SUITE_P(Textures, WrapTest,
                         ::testing::Values(WrapCase{"PowerOfTwo", 4, 0.0f},
                                           WrapCase{"NotPowerOfTwo", 3, 0.0f},
                                           WrapCase{"NegativeCoordinates", 4, -3.0f},
                                           WrapCase{"FarCoordinates", 4, 64.0f}),
                         [](const ::testing::TestParamInfo<WrapCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(PixelTest, SamplesLevelZeroEvenWhenShrinking) {
    Resize(4, 4);
    IDirect3DTexture9* texture = nullptr;
    // Zero levels asks for the full chain, 16 down to 1, which is five levels.
    ASSERT_EQ(small->CreateTexture(16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
        IDirect3DSurface9* surface = nullptr;
        texture->GetSurfaceLevel(level, &surface);
        // Each texel of level 0 stores its own position, y in green and x in blue, so a wrong
        // pixel tells which texel was read. The smaller levels are solid magenta, which no level 0
        // texel can equal.
        FillSurface(surface, [level](UINT x, UINT y) {
            return level == 0 ? 0xFF000000u | (y << 8) | x : 0xFFFF00FFu;
        });
        // GetSurfaceLevel hands out a reference that the caller must give back.
        surface->Release();
    }
    small->SetTexture(0, texture);
    small->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Clear(0xFF000000);
    // Pixel i samples u = (4i + 0.5) / 16: texel 4i of level 0.
    const float h = 0.5f / 16;
    // Sixteen texels over four pixels is a step of four per pixel, where mipmapping would move to
    // a smaller level. Pixel (3, 2) must read texel (12, 8), which is 0x00080C.
    DrawList<ColorVertex>(small, ScreenQuad(0.5f, 0xFFFFFFFF, h, h, 1 + h, 1 + h), kColorFvf);
    const Image image = Read(small);
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x) EXPECT_EQ(image.at(x, y) & 0xFFFFFF, ((4 * y) << 8) | (4 * x));
    small->SetTexture(0, nullptr);
    texture->Release();
}

// ---- Alpha test ---------------------------------------------------------------------------

struct AlphaTestCase {
    const char* name;
    // Despite its name this is an argument source: it goes to D3DTSS_ALPHAARG1, while the
    // operation stays at select-first-argument.
    DWORD alphaOp;  // the alpha comes from the texel or from the diffuse colour
    std::uint32_t alpha;
    bool passes;
};
void PrintTo(const AlphaTestCase& c, std::ostream* os) { *os << c.name; }

class AlphaTestTest : public PixelTest, public ::testing::WithParamInterface<AlphaTestCase> {};

TEST_P(AlphaTestTest, GreaterEqualNinetySix) {
    const AlphaTestCase& c = GetParam();
    const bool fromTexture = c.alphaOp == D3DTA_TEXTURE;
    // The tested alpha goes into one source and the other is held at 255. If the stage read the
    // wrong source, the cases that must fail would pass the test and cover the target.
    IDirect3DTexture9* texture =
        MakeTexture(small, 1, 1, {fromTexture ? (c.alpha << 24) | 0x00FFFFFF : 0xFFFFFFFF});
    ASSERT_NE(texture, nullptr);
    small->SetTexture(0, texture);
    small->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    small->SetTextureStageState(0, D3DTSS_ALPHAARG1, c.alphaOp);
    small->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    small->SetRenderState(D3DRS_ALPHAREF, 96);
    small->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    Clear(0xFF000000);
    const DWORD diffuse = fromTexture ? 0xFFFFFFFF : (c.alpha << 24) | 0x00FFFFFF;
    DrawList<ColorVertex>(small, ScreenQuad(0.5f, diffuse), kColorFvf);
    const auto covered = Covered(Read(small), 0xFF000000);
    // All or nothing: the quad has one alpha throughout, and its colour is white so that any pixel
    // let through differs from black. Blending is off, so a low alpha cannot darken it.
    EXPECT_EQ(covered.size(), c.passes ? 16u * 16u : 0u);
    small->SetTexture(0, nullptr);
    texture->Release();
}

// The reference itself must pass and the value one below must not, from both sources. 0x60 is 96
// and 0x5F is 95.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, AlphaTestTest,
    ::testing::Values(AlphaTestCase{"TexelAtReference", D3DTA_TEXTURE, 96, true},
                      AlphaTestCase{"TexelJustBelow", D3DTA_TEXTURE, 95, false},
                      AlphaTestCase{"KeyedTexel", D3DTA_TEXTURE, 0, false},
                      AlphaTestCase{"OpaqueTexel", D3DTA_TEXTURE, 255, true},
                      AlphaTestCase{"PanelVertexAlpha", D3DTA_DIFFUSE, 0x60, true},
                      AlphaTestCase{"VertexJustBelow", D3DTA_DIFFUSE, 0x5F, false}),
    [](const ::testing::TestParamInfo<AlphaTestCase>& info) { return std::string(info.param.name); });

// ---- Depth ----------------------------------------------------------------------------------

// Two full-screen quads, first then second; the colour left shows which won.
struct DepthCase {
    const char* name;
    // Depths of the two quads in the order drawn; smaller is nearer.
    float first, second;
    DWORD zenable;
    bool secondWins;
};
void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

class DepthTest : public PixelTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(DepthTest, LessEqualOnSixteenBits) {
    const DepthCase& c = GetParam();
    small->SetRenderState(D3DRS_ZENABLE, c.zenable);
    Clear(0xFF000000);
    // The comparison function is never set, so the default less-or-equal is what decides.
    DrawList<ColorVertex>(small, ScreenQuad(c.first, 0xFFFF0000), kColorFvf);
    DrawList<ColorVertex>(small, ScreenQuad(c.second, 0xFF00FF00), kColorFvf);
    EXPECT_EQ(Read(small).at(7, 9) & 0xFFFFFF, c.secondWins ? 0x00FF00u : 0xFF0000u);
}

// One step of a 16-bit depth buffer is 1 / 65535, about 1.5e-5. An offset of 2e-6 is about an
// eighth of a step and is stored as the same value, so the later quad wins. An offset of 2 / 65535
// is two whole steps and stays distinct however the values are rounded.
INSTANTIATE_TEST_SUITE_P(
    Orders, DepthTest,
    ::testing::Values(DepthCase{"NearerSecond", 0.6f, 0.3f, D3DZB_TRUE, true},
                      DepthCase{"FartherSecond", 0.3f, 0.6f, D3DZB_TRUE, false},
                      DepthCase{"EqualDepthLaterWins", 0.5f, 0.5f, D3DZB_TRUE, true},
                      DepthCase{"WithinOneStepCountsAsEqual", 0.5f, 0.5f + 2e-6f, D3DZB_TRUE, true},
                      DepthCase{"OneStepFartherLoses", 0.5f, 0.5f + 2.0f / 65535, D3DZB_TRUE, false},
                      DepthCase{"NoDepthTestLastDrawnWins", 0.3f, 0.6f, D3DZB_FALSE, true}),
    [](const ::testing::TestParamInfo<DepthCase>& info) { return std::string(info.param.name); });

// A near quad drawn in a way that must not write depth, then a far one that
// shows only if the depth buffer still holds the clear value.
TEST_F(PixelTest, NoDepthWriteWithoutTheTestOrWhenTheAlphaTestFails) {
    // The quad at 0.8 passes against the clear value 1 but not against a stored 0.2. The lambda
    // turns the depth test on and the alpha test off itself, which also resets them for the next
    // block. It writes colour and depth of its own, so each block has to start with Clear.
    auto farQuadShows = [this] {
        small->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        small->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        DrawList<ColorVertex>(small, ScreenQuad(0.8f, 0xFF00FF00), kColorFvf);
        return (Read(small).at(3, 3) & 0xFFFFFF) == 0x00FF00u;
    };
    Clear(0xFF000000);
    small->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    DrawList<ColorVertex>(small, ScreenQuad(0.2f, 0xFFFF0000), kColorFvf);
    // Confirms that the near quad really was drawn. Otherwise the depth check after it would pass
    // for a quad that never appeared.
    EXPECT_EQ(Read(small).at(3, 3) & 0xFFFFFF, 0xFF0000u) << "drawn without the test";
    EXPECT_TRUE(farQuadShows()) << "ZENABLE FALSE wrote depth";

    Clear(0xFF000000);
    small->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    small->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    small->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    small->SetRenderState(D3DRS_ALPHAREF, 96);
    small->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    // Alpha 0x10 is 16, below the reference of 96, so every pixel of this quad is rejected.
    DrawList<ColorVertex>(small, ScreenQuad(0.2f, 0x10FF0000), kColorFvf);
    EXPECT_TRUE(farQuadShows()) << "a pixel failing the alpha test wrote depth";

    Clear(0xFF000000);
    small->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    DrawList<ColorVertex>(small, ScreenQuad(0.2f, 0xFFFF0000), kColorFvf);
    // Restored before the probe, so the flag applies to the near quad alone.
    small->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    EXPECT_TRUE(farQuadShows()) << "ZWRITEENABLE FALSE wrote depth";

    Clear(0xFF000000);
    // The control case: with default states the probe must fail, which shows that it can detect a
    // depth write at all.
    DrawList<ColorVertex>(small, ScreenQuad(0.2f, 0xFFFF0000), kColorFvf);
    EXPECT_FALSE(farQuadShows()) << "an ordinary draw must write depth";
}

TEST_F(PixelTest, TranslucentPixelsWriteDepthToo) {
    Clear(0xFF000000);
    Blend(true);
    // Leaves red at 255 * 96 / 255 = 96 and depth at 0.2, so the opaque green quad behind is
    // rejected. If blended pixels skipped the depth write, green would replace the red.
    DrawList<ColorVertex>(small, ScreenQuad(0.2f, 0x60FF0000), kColorFvf);
    DrawList<ColorVertex>(small, ScreenQuad(0.8f, 0xFF00FF00), kColorFvf);
    EXPECT_TRUE(RgbNear(Read(small).at(4, 4), 96, 0, 0));
}

// ---- Blending -------------------------------------------------------------------------------

class BlendTest : public PixelTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(BlendTest, SourceAlphaOverInverseSourceAlpha) {
    const std::uint32_t alpha = GetParam();
    const DWORD dst = 0xFF2040C0, src = (alpha << 24) | 0x00F08010;
    Clear(dst);
    small->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    small->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    Blend(true);
    DrawList<ColorVertex>(small, ScreenQuad(0.5f, src), kColorFvf);
    const double a = alpha / 255.0;
    // For alpha 0x60, a = 0.376 and red is 240 * 0.376 + 32 * 0.624, about 110. Alpha 0 must leave
    // the background and 255 must leave the source.
    auto mix = [a](int s, int d) { return ToByte((s * a + d * (1 - a)) / 255.0); };
    EXPECT_TRUE(RgbNear(Read(small).at(2, 13), mix(0xF0, 0x20), mix(0x80, 0x40), mix(0x10, 0xC0)));
}

INSTANTIATE_TEST_SUITE_P(Alphas, BlendTest, ::testing::Values(0u, 0x60u, 0x80u, 0xFFu),
                         [](const ::testing::TestParamInfo<std::uint32_t>& info) {
                             return "Alpha" + std::to_string(info.param);
                         });

TEST_F(PixelTest, BlendingOffWritesTheSourceWhateverItsAlpha) {
    Clear(0xFF2040C0);
    small->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    small->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    // Blending is off by default and is not touched here. With it on, alpha 16 would leave the
    // pixel close to the background.
    DrawList<ColorVertex>(small, ScreenQuad(0.5f, 0x10F08010), kColorFvf);
    EXPECT_EQ(Read(small).at(1, 1) & 0xFFFFFF, 0xF08010u);
}

// ---- Culling ----------------------------------------------------------------------------------

struct CullCase {
    const char* name;
    // The mode names the winding that is removed, not the one kept: D3DCULL_CCW leaves clockwise
    // triangles visible.
    DWORD mode;
    bool clockwiseDrawn, counterClockwiseDrawn;
};
void PrintTo(const CullCase& c, std::ostream* os) { *os << c.name; }

class CullTest : public PixelTest, public ::testing::WithParamInterface<CullCase> {};

TEST_P(CullTest, ByScreenWinding) {
    small->SetRenderState(D3DRS_CULLMODE, GetParam().mode);
    // Top-left, bottom-right, bottom-left: clockwise on screen.
    const ColorVertex tl{-1, 1, 0.5f, 0xFFFF0000, 0, 0}, br{1, -1, 0.5f, 0xFFFF0000, 0, 0},
        bl{-1, -1, 0.5f, 0xFFFF0000, 0, 0};
    Clear(0xFF000000);
    // Both draws use the same three corners, and only their order changes. The clear between them
    // keeps pixels of the first triangle from being counted for the second.
    DrawList<ColorVertex>(small, {tl, br, bl}, kColorFvf);
    EXPECT_EQ(Covered(Read(small), 0xFF000000).empty(), !GetParam().clockwiseDrawn);
    Clear(0xFF000000);
    DrawList<ColorVertex>(small, {tl, bl, br}, kColorFvf);
    EXPECT_EQ(Covered(Read(small), 0xFF000000).empty(), !GetParam().counterClockwiseDrawn);
}

INSTANTIATE_TEST_SUITE_P(Modes, CullTest,
                         ::testing::Values(CullCase{"CounterClockwise", D3DCULL_CCW, true, false},
                                           CullCase{"Clockwise", D3DCULL_CW, false, true},
                                           CullCase{"None", D3DCULL_NONE, true, true}),
                         [](const ::testing::TestParamInfo<CullCase>& info) {
                             return std::string(info.param.name);
                         });

// The program's cube with one colour per face, seen by the program's camera.
TEST_F(PixelTest, ProgramCubeShowsOuterFacesUnderCounterClockwiseCulling) {
    const float h = 0.5f;
    // Six vertices per face, in the order of faceColor, so that index / 6 gives the colour: vertex
    // 13 belongs to face 2, the blue back. Each face is clockwise when seen from outside;
    // reversing one would change which cull mode shows it.
    const float pos[36][3] = {
        {-h, h, -h}, {h, -h, -h}, {-h, -h, -h}, {-h, h, -h}, {h, h, -h},   {h, -h, -h},   // front
        {h, h, -h},  {h, -h, h},  {h, -h, -h},  {h, h, -h},  {h, h, h},    {h, -h, h},    // right
        {h, h, h},   {-h, -h, h}, {h, -h, h},   {h, h, h},   {-h, h, h},   {-h, -h, h},   // back
        {-h, h, h},  {-h, -h, -h}, {-h, -h, h}, {-h, h, h},  {-h, h, -h},  {-h, -h, -h},  // left
        {-h, h, -h}, {-h, h, h},  {h, h, -h},   {-h, h, h},  {h, h, h},    {h, h, -h},    // top
        {-h, -h, -h}, {h, -h, -h}, {-h, -h, h}, {h, -h, -h}, {h, -h, h},   {-h, -h, h}};  // bottom
    const DWORD faceColor[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    std::vector<ColorVertex> cube;
    for (int i = 0; i < 36; ++i) cube.push_back({pos[i][0], pos[i][1], pos[i][2], faceColor[i / 6], 0, 0});
    // The two translations add up to 13, so the front face lies at depth 12.5 and the back face at
    // 13.5.
    SetTransforms(small, Translation(0, 0, 1), Translation(0, 0, 12), ProgramProjection());
    // Removing clockwise triangles takes away the red front face and shows the inside of the blue
    // back. With no culling both are drawn and the depth test keeps the nearer red, although blue
    // comes later.
    const struct {
        DWORD mode;
        DWORD centre;
    } expectations[] = {{D3DCULL_CCW, 0xFF0000}, {D3DCULL_CW, 0x0000FF}, {D3DCULL_NONE, 0xFF0000}};
    for (const auto& e : expectations) {
        small->SetRenderState(D3DRS_CULLMODE, e.mode);
        Clear(0xFF000000);
        ASSERT_EQ(DrawList<ColorVertex>(small, cube, kColorFvf), D3D_OK);
        EXPECT_EQ(Read(small).at(8, 8) & 0xFFFFFF, e.centre) << "cull mode " << e.mode;
    }
}

// ---- State persistence ------------------------------------------------------------------------

TEST_F(PixelTest, StateSetOnceHoldsAcrossDrawsScenesAndPresents) {
    IDirect3DTexture9* texture = MakeTexture(small, 1, 1, {0x80808080});
    small->SetTexture(0, texture);
    small->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    Blend(true);
    IDirect3DVertexBuffer9* buffer = nullptr;
    const auto quad = ScreenQuad(0.5f, 0x80FFFFFF);
    ASSERT_EQ(small->CreateVertexBuffer(UINT(quad.size() * sizeof(ColorVertex)), 0, kColorFvf,
                                        D3DPOOL_DEFAULT, &buffer, nullptr),
              D3D_OK);
    void* data = nullptr;
    // An offset and size of zero lock the whole buffer.
    buffer->Lock(0, 0, &data, 0);
    std::memcpy(data, quad.data(), quad.size() * sizeof(ColorVertex));
    buffer->Unlock();
    // Stream, vertex format, texture, stage and blend states are set once, before the loop.
    // Setting any of them again inside it would defeat the test.
    small->SetStreamSource(0, buffer, 0, sizeof(ColorVertex));
    small->SetFVF(kColorFvf);
    std::vector<std::uint32_t> frames;
    for (int frame = 0; frame < 3; ++frame) {
        Clear(0xFF000000);
        ASSERT_EQ(small->BeginScene(), D3D_OK);
        ASSERT_EQ(small->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        small->EndScene();
        // Read before Present, because depending on the swap effect Direct3D 9 need not keep the
        // back buffer's contents afterwards.
        frames.push_back(Read(small).at(6, 6));
        ASSERT_EQ(small->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    // Texel 0.5 times white diffuse, blended at the texel's alpha 0.5 over black.
    for (std::uint32_t c : frames) EXPECT_TRUE(RgbNear(c, 64, 64, 64));
    buffer->Release();
    small->SetTexture(0, nullptr);
    texture->Release();
}

}  // namespace
}  // namespace d3dtest
