// The pixel half of the fixed-function pipeline, through draws and read-back:
// vertex fog, texture stage 0, point sampling, alpha test, depth, blending,
// culling and state that persists.
#include <ostream>
#include <string>

#include "draw_helpers.h"

namespace d3dtest {
namespace {

std::uint32_t FloatBits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// A small device drawing without lighting, identity transforms, no culling.
class PixelTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        Resize(16, 16);
    }
    void TearDown() override {
        if (small != nullptr) small->Release();
        DeviceTest::TearDown();
    }
    void Resize(UINT width, UINT height) {
        if (small != nullptr) small->Release();
        small = MakeDevice(width, height);
        ASSERT_NE(small, nullptr);
        SetTransforms(small, Identity(), Identity(), Identity());
        small->SetRenderState(D3DRS_LIGHTING, FALSE);
        small->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }
    void Clear(DWORD color, float z = 1.0f) {
        small->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, z, 0);
    }
    void Blend(bool on) {
        small->SetRenderState(D3DRS_ALPHABLENDENABLE, on);
        small->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        small->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    void Fog(DWORD color, float density) {
        small->SetRenderState(D3DRS_FOGENABLE, TRUE);
        small->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_EXP2);
        small->SetRenderState(D3DRS_FOGCOLOR, color);
        small->SetRenderState(D3DRS_FOGDENSITY, FloatBits(density));
    }
    // A quad at camera distance z in front of the program's projection.
    HRESULT DrawAtDistance(float z, DWORD color, float x0 = -1, float x1 = 1, float y0 = -1,
                           float y1 = 1) {
        small->SetTransform(D3DTS_PROJECTION, &projection);
        const ColorVertex a{x0 * z, y1 * z, z, color, 0, 0}, b{x1 * z, y1 * z, z, color, 0, 0};
        const ColorVertex c{x0 * z, y0 * z, z, color, 0, 0}, d{x1 * z, y0 * z, z, color, 0, 0};
        return DrawList<ColorVertex>(small, {a, b, d, a, d, c}, kColorFvf);
    }
    // Every pixel of the image differing from the background.
    static std::vector<std::uint32_t> Covered(const Image& image, DWORD background) {
        std::vector<std::uint32_t> out;
        for (std::uint32_t c : image.pixels)
            if ((c & 0xFFFFFF) != (background & 0xFFFFFF)) out.push_back(c);
        return out;
    }

    IDirect3DDevice9* small = nullptr;
    const D3DMATRIX projection = ProgramProjection();
};

// ---- Fog ------------------------------------------------------------------------------------

struct FogCase {
    const char* name;
    float distance;
    float density;
    double factor;  // documented value of exp(-(d * density)^2)
};
void PrintTo(const FogCase& c, std::ostream* os) { *os << c.name; }

class FogTest : public PixelTest, public ::testing::WithParamInterface<FogCase> {};

// Red under white fog: red stays 255, green and blue rise to (1 - f).
TEST_P(FogTest, Exp2OnCameraDepth) {
    Clear(0xFF000000);
    Fog(0xFFFFFFFF, GetParam().density);
    ASSERT_EQ(DrawAtDistance(GetParam().distance, 0xFFFF0000), D3D_OK);
    const std::uint32_t c = Read(small).at(8, 8);
    const int fogged = ToByte(1.0 - GetParam().factor);
    EXPECT_TRUE(RgbNear(c, 255, fogged, fogged));
}

INSTANTIATE_TEST_SUITE_P(
    Factors, FogTest,
    ::testing::Values(FogCase{"KeyedCube", 13, 0.02f, 0.93463}, FogCase{"Twenty", 20, 0.02f, 0.85214},
                      FogCase{"TwentySix", 26, 0.02f, 0.76307}, FogCase{"Fifty", 50, 0.02f, 0.36788},
                      FogCase{"Hundred", 99, 0.02f, 0.01989},
                      FogCase{"DensestAtThree", 3, 1.0f, 0.00012}),
    [](const ::testing::TestParamInfo<FogCase>& info) { return std::string(info.param.name); });

TEST_F(PixelTest, FogFollowsDepthNotDistance) {
    Clear(0xFF000000);
    Fog(0xFFFFFFFF, 0.02f);
    // Off to the side: distances from the eye run to 21.7, depth is 20 throughout.
    ASSERT_EQ(DrawAtDistance(20, 0xFFFF0000, 0.1f, 0.4f, -0.15f, 0.15f), D3D_OK);
    const auto covered = Covered(Read(small), 0xFF000000);
    ASSERT_GT(covered.size(), 6u);
    for (std::uint32_t c : covered) EXPECT_TRUE(RgbNear(c, 255, ToByte(1 - 0.85214), ToByte(1 - 0.85214)));
}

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
    small->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    Blend(true);
    Clear(0xFF000000);
    DrawAtDistance(50, 0x60FF0000);
    const double a = 96 / 255.0;
    EXPECT_TRUE(RgbNear(Read(small).at(8, 8), ToByte((f * t + 1 - f) * a), ToByte((1 - f) * a),
                        ToByte((1 - f) * a)));
    small->SetTexture(0, nullptr);
    grey->Release();
}

// ---- Texture stage 0 ----------------------------------------------------------------------

struct Channels {
    double r, g, b, a;
};
Channels Unpack(DWORD c) {
    return {((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
            (c >> 24) / 255.0};
}

constexpr DWORD kTexel = 0x80FF8040;    // alpha 128
constexpr DWORD kDiffuse = 0x4040C0FF;  // alpha 64

struct StageCase {
    const char* name;
    DWORD colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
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
    small->SetTexture(0, c.bound ? texture : nullptr);
    small->SetTextureStageState(0, D3DTSS_COLOROP, c.colorOp);
    small->SetTextureStageState(0, D3DTSS_COLORARG1, c.colorArg1);
    small->SetTextureStageState(0, D3DTSS_COLORARG2, c.colorArg2);
    small->SetTextureStageState(0, D3DTSS_ALPHAOP, c.alphaOp);
    small->SetTextureStageState(0, D3DTSS_ALPHAARG1, c.alphaArg1);
    small->SetTextureStageState(0, D3DTSS_ALPHAARG2, c.alphaArg2);

    const Channels t = Unpack(c.format == D3DFMT_X8R8G8B8 ? (kTexel | 0xFF000000) : kTexel);
    const Channels d = Unpack(kDiffuse);
    auto pick = [&](StageCase::Source s, double Channels::*channel) {
        return s == StageCase::T ? t.*channel : s == StageCase::D ? d.*channel : t.*channel * d.*channel;
    };
    const double r = pick(c.rgb, &Channels::r), g = pick(c.rgb, &Channels::g), b = pick(c.rgb, &Channels::b);
    const double a = pick(c.alpha, &Channels::a);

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

}  // namespace
}  // namespace d3dtest
