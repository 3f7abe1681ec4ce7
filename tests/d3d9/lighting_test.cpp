// Fixed-function lighting with one light, read back from drawn pixels.
//
// Each case draws one flat-shaded triangle whose first vertex is the vertex
// under test, so every covered pixel carries that vertex's lit colour. The
// expected colours come from the documented equations, evaluated here in
// double precision, and from the worked numbers of this scene.
#include <optional>
#include <ostream>
#include <string>

#include "draw_helpers.h"

namespace d3dtest {
namespace {

constexpr DWORD kBackground = 0xFF01FE02;  // a colour no lit grey can take
// Both sides of the back buffer of the extra device. Draw needs only a handful of covered pixels,
// so a small target is enough to read back after each draw.
constexpr UINT kSize = 64;

struct Vec {
    double x, y, z;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(Vec v) { return std::sqrt(Dot(v, v)); }
Vec Scale(Vec v, double s) { return {v.x * s, v.y * s, v.z * s}; }
Vec Normalize(Vec v) { return Scale(v, 1.0 / Length(v)); }

// Points are row vectors, so the translation sits in the fourth row of the matrix and is added
// here. The w component is not computed, which suits the affine world and view matrices passed in
// but would be wrong for a projection.
Vec TransformPoint(const D3DMATRIX& m, Vec p) {
    return {p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41,
            p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
            p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43};
}
// Leaves out the fourth row, because moving the scene must not turn a direction. The result keeps
// the scale of the matrix, so callers normalize it where they need unit length, and Draw uses that
// length to measure the scale of an axis.
Vec TransformDirection(const D3DMATRIX& m, Vec d) {
    return {d.x * m._11 + d.y * m._21 + d.z * m._31, d.x * m._12 + d.y * m._22 + d.z * m._32,
            d.x * m._13 + d.y * m._23 + d.z * m._33};
}

// n * transpose(inverse(A)) for the 3x3 part A of m: the cofactors of A
// divided by its determinant.
Vec TransformNormal(const D3DMATRIX& m, Vec n) {
    // The matrix must be invertible, since the cofactors are divided by its determinant below. For
    // the scale (1, 5, 1) the determinant is 5 and the cofactor on the y axis is 1, so the normal
    // (0, 1, 0) becomes (0, 0.2, 0).
    const double a[3][3] = {{m._11, m._12, m._13}, {m._21, m._22, m._23}, {m._31, m._32, m._33}};
    double cof[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Taking the other two rows and columns in cyclic order gives each cofactor its sign
            // without a separate factor of -1. For i = 0, j = 1 the result is a[1][2] * a[2][0] -
            // a[1][0] * a[2][2], which is the negated minor.
            const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            cof[i][j] = a[i1][j1] * a[i2][j2] - a[i1][j2] * a[i2][j1];
        }
    const double det = a[0][0] * cof[0][0] + a[0][1] * cof[0][1] + a[0][2] * cof[0][2];
    const double in[3] = {n.x, n.y, n.z};
    double out[3] = {0, 0, 0};
    // The input index runs over the rows of the cofactor matrix. Swapping i and j in cof would
    // apply the plain inverse instead, which differs as soon as the matrix both rotates and scales
    // unevenly.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) out[j] += in[i] * cof[i][j] / det;
    return {out[0], out[1], out[2]};
}

// With row vectors the left matrix acts first, so Multiply(world, view) takes a point from object
// space to view space. The arguments are copied because D3DX works on its own matrix type.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DXMATRIX r;
    D3DXMATRIX aa(a), bb(b);
    D3DXMatrixMultiply(&r, &aa, &bb);
    return r;
}

struct Rgba {
    double r, g, b, a;
};
Rgba FromColor(const D3DCOLORVALUE& c) { return {c.r, c.g, c.b, c.a}; }
// Splits a packed ARGB colour into channels from 0 to 1. For example 0x60FF8040 gives red 1, green
// 128/255 = 0.502, blue 64/255 = 0.251 and alpha 96/255 = 0.376.
Rgba FromArgb(DWORD c) {
    return {((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
            (c >> 24) / 255.0};
}

// Everything one case sets up.
struct Scene {
    D3DMATRIX world = Identity();
    // Puts the camera 30 units in front of the world origin, so the positions used with this view,
    // from z = -12 to z = 14, lie at depths 18 to 44.
    D3DMATRIX view = Translation(0, 0, 30);
    Vec position{0, 0, 1};  // object space, the vertex under test
    Vec normal{0, 0, -1};
    // Decides the vertex format in Draw as well as the colour source in Expected, so an empty
    // value means the vertices carry no colour at all, not that they are black.
    std::optional<DWORD> vertexColor;  // FVF 0x152 when set, 0x112 otherwise
    D3DMATERIAL9 material{};
    D3DLIGHT9 light{};
    bool lightEnabled = true;
    // Without a vertex colour this source falls back to the material, so cases that set only the
    // material need not change it.
    DWORD diffuseSource = D3DMCS_COLOR1;
    DWORD ambientSource = D3DMCS_MATERIAL;
    DWORD emissiveSource = D3DMCS_MATERIAL;
    BOOL colorVertex = TRUE;
    BOOL normalizeNormals = FALSE;
    DWORD globalAmbient = 0;
};

// The program's spot light and material.
Scene ProgramScene() {
    // The material and light start zeroed, so the emissive colour and the two distance attenuation
    // terms stay 0. With Attenuation0 at 1 the light does not weaken with distance unless a case
    // asks for it.
    Scene s;
    s.light.Type = D3DLIGHT_SPOT;
    s.light.Diffuse = {1, 1, 1, 0};
    s.light.Ambient = {0.4f, 0.4f, 0.4f, 0};
    s.light.Position = {15, 15, 0};
    // Not of unit length; Expected normalizes it before measuring the angle to the vertex.
    s.light.Direction = {-1, -1, 0};
    s.light.Range = 50;
    s.light.Falloff = 1;
    s.light.Attenuation0 = 1;
    // Theta and Phi are the full angles of the inner and outer cone in radians. Their halves, 0.5
    // and 1, are what the angle off the axis is compared with.
    s.light.Theta = 1;
    s.light.Phi = 2;
    s.material.Diffuse = {1, 1, 1, 1};
    s.material.Ambient = {1, 1, 1, 1};
    return s;
}

// The documented vertex colour equations, for one light.
Rgba Expected(const Scene& s) {
    // All lighting vectors are taken to view space. The vertex goes through world and view, while
    // the light, already given in world space, goes through the view alone.
    const D3DMATRIX wv = Multiply(s.world, s.view);
    const Vec v = TransformPoint(wv, s.position);
    Vec n = TransformNormal(wv, s.normal);
    // Runs only on request. Otherwise a scale in the world matrix stays in the length of the
    // normal and changes the diffuse term.
    if (s.normalizeNormals) n = Normalize(n);
    const std::optional<Rgba> vertex =
        s.vertexColor ? std::optional<Rgba>(FromArgb(*s.vertexColor)) : std::nullopt;
    // The vertex colour counts only if colour vertices are on, the source names it and the vertex
    // has one; in the other cases the material is used.
    auto source = [&](DWORD which, const D3DCOLORVALUE& material) {
        if (s.colorVertex && which == D3DMCS_COLOR1 && vertex) return *vertex;
        return FromColor(material);
    };
    const Rgba cd = source(s.diffuseSource, s.material.Diffuse);
    const Rgba ca = source(s.ambientSource, s.material.Ambient);
    const Rgba ce = source(s.emissiveSource, s.material.Emissive);
    const Rgba ga = FromArgb(s.globalAmbient);
    double amb = 0, dif = 0;  // the light is white or grey: one value per channel suffices
    // The global ambient is there from the start, so it reaches the result even when the light is
    // off or out of range.
    Rgba ambient{ga.r, ga.g, ga.b, 0}, diffuse{0, 0, 0, 0};
    if (s.lightEnabled) {
        const D3DLIGHT9& l = s.light;
        const Vec lp = TransformPoint(s.view, {l.Position.x, l.Position.y, l.Position.z});
        const double d = Length(lp - v);
        // Beyond its range the light adds neither ambient nor diffuse. A vertex exactly at the
        // limit is still lit, which RangeIncludesItsOwnLimit checks.
        if (d <= l.Range) {
            const Vec ldir = Normalize(lp - v);
            const double atten = 1.0 / (l.Attenuation0 + l.Attenuation1 * d + l.Attenuation2 * d * d);
            // The light's direction points away from the light but ldir points towards it, so the
            // axis is reversed. The dot product is then 1 for a vertex on the axis and falls as
            // the vertex moves off it.
            const Vec axis = Scale(
                Normalize(TransformDirection(s.view, {l.Direction.x, l.Direction.y, l.Direction.z})),
                -1.0);
            const double rho = Dot(axis, ldir);
            // For the program's light these are cos 0.5 = 0.87758 and cos 1 = 0.54030. The inner
            // cosine is the larger one, so a larger rho means nearer to the axis.
            const double ci = std::cos(l.Theta / 2.0), co = std::cos(l.Phi / 2.0);
            double spot = 1;
            if (l.Type == D3DLIGHT_SPOT) {
                // Both ends are tested before the ramp, so std::pow sees only a positive base;
                // below the outer cone the base would be negative, and a falloff such as 0.5 would
                // give NaN.
                spot = rho > ci ? 1.0 : rho <= co ? 0.0 : std::pow((rho - co) / (ci - co), l.Falloff);
            }
            amb = atten * spot;
            // The clamp keeps a face turned away from the light from taking brightness off the
            // ambient term. The cone and the attenuation scale ambient and diffuse alike.
            dif = atten * spot * std::fmax(0.0, Dot(n, ldir));
            ambient = {ga.r + amb * l.Ambient.r, ga.g + amb * l.Ambient.g, ga.b + amb * l.Ambient.b, 0};
            diffuse = {dif * l.Diffuse.r, dif * l.Diffuse.g, dif * l.Diffuse.b, 0};
        }
    }
    auto clamp = [](double x) { return std::fmin(1.0, std::fmax(0.0, x)); };
    // Clamping comes after the sum, separately for each channel, so one channel can saturate while
    // the others keep their value. Alpha is taken from the diffuse source alone; no light or
    // ambient alpha enters it.
    return {clamp(ce.r + ca.r * ambient.r + cd.r * diffuse.r),
            clamp(ce.g + ca.g * ambient.g + cd.g * diffuse.g),
            clamp(ce.b + ca.b * ambient.b + cd.b * diffuse.b), clamp(cd.a)};
}

class LightingTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // A second device on the base fixture's window and Direct3D object. It belongs to this
        // class and must be given back in TearDown.
        small = MakeDevice(kSize, kSize);
        ASSERT_NE(small, nullptr);
    }
    void TearDown() override {
        // Must come before the base TearDown, which expects no Direct3D object to be left alive.
        // The null check covers a set-up that failed before the device was made.
        if (small != nullptr) small->Release();
        DeviceTest::TearDown();
    }

    // Draws the scene's triangle and returns the colour of its pixels, which
    // must all be equal (flat shading). With blend set, the triangle is
    // blended (source alpha) over a white background.
    std::uint32_t Draw(const Scene& s, bool blend = false) {
        IDirect3DDevice9* d = small;
        const DWORD background = blend ? 0xFFFFFFFF : kBackground;
        // Tests may draw several times on one device, so colour and depth are cleared each time.
        // Old depth could otherwise reject the new triangle, and old pixels would be counted as
        // covered.
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0);
        SetTransforms(d, s.world, s.view, ProgramProjection());
        // Flat shading takes the colour of the first vertex for the whole triangle. Lighting
        // itself is not switched on here because it is on by default in a new Direct3D 9 device.
        d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
        // Keeps the triangle visible whichever way the world matrix turns it.
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, s.diffuseSource);
        d->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, s.ambientSource);
        d->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, s.emissiveSource);
        d->SetRenderState(D3DRS_COLORVERTEX, s.colorVertex);
        d->SetRenderState(D3DRS_NORMALIZENORMALS, s.normalizeNormals);
        d->SetRenderState(D3DRS_AMBIENT, s.globalAmbient);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // Draw configures light 0 only and leaves the other lights as the caller set them, which
        // the test of the default light depends on.
        d->SetLight(0, &s.light);
        d->LightEnable(0, s.lightEnabled);
        d->SetMaterial(&s.material);
        // Vertex 0 is the one under test; the others only give the triangle
        // an area on screen (its size in object space shrinks with the scale).
        const double sx = Length(TransformDirection(s.world, {1, 0, 0}));
        // Dividing by the scale of each axis gives edges 4 units long in the world. With y
        // stretched 5 times, ay is 0.8 in object space and 0.8 * 5 = 4 after the transform.
        const double sy = Length(TransformDirection(s.world, {0, 1, 0}));
        const float ax = float(4.0 / sx), ay = float(4.0 / sy);
        const Vec p = s.position;
        const float x = float(p.x), y = float(p.y), z = float(p.z);
        const float nx = float(s.normal.x), ny = float(s.normal.y), nz = float(s.normal.z);
        HRESULT hr;
        // The two branches differ only in the vertex format. All three vertices share normal and
        // colour; the second and third lie at other positions and would be lit differently, but
        // flat shading ignores their colours.
        if (s.vertexColor) {
            const DWORD c = *s.vertexColor;
            hr = DrawList<LitColorVertex>(d,
                                          {{x, y, z, nx, ny, nz, c, 0, 0},
                                           {x + ax, y, z, nx, ny, nz, c, 0, 0},
                                           {x, y - ay, z, nx, ny, nz, c, 0, 0}},
                                          kLitColorFvf);
        } else {
            hr = DrawList<LitVertex>(d,
                                     {{x, y, z, nx, ny, nz, 0, 0},
                                      {x + ax, y, z, nx, ny, nz, 0, 0},
                                      {x, y - ay, z, nx, ny, nz, 0, 0}},
                                     kLitFvf);
        }
        EXPECT_EQ(hr, D3D_OK);
        const Image image = Read(d);
        std::optional<std::uint32_t> color;
        int covered = 0;
        for (std::uint32_t c : image.pixels) {
            // Alpha is masked out on both sides, so only red, green and blue decide what counts as
            // covered. A triangle of exactly the background colour would not be seen, so blended
            // cases must not come out white.
            if ((c & 0xFFFFFF) == (background & 0xFFFFFF)) continue;
            ++covered;
            // The first covered pixel sets the colour that all later ones are compared with.
            if (!color) color = c;
            EXPECT_EQ(c & 0xFFFFFF, *color & 0xFFFFFF) << "flat shading gives one colour";
        }
        // Catches a triangle that is off screen or clipped, for which there would be no lit colour
        // to judge and the background would be returned.
        EXPECT_GT(covered, 4) << "the triangle must cover some pixels";
        return color.value_or(background);
    }

    IDirect3DDevice9* small = nullptr;
};

// ---- The worked numbers ------------------------------------------------------------------

// With only the light's ambient term, a white ambient material and d <= Range,
// the pixel is the spot factor itself. In the band between the cones the
// factor is the ramp raised to the falloff: the rows with a falloff other
// than 1 take the ramp of the row of the same place (0.87263 on the far
// axis, 0.91928 far left, 0.97867 behind the gate) to that power, by hand.
struct SpotCase {
    // Becomes the last part of the test's name, so it must be unique in the list and hold only
    // letters, digits and underscores.
    const char* name;
    Vec world;
    double spot;
    float falloff = 1;
};
// GoogleTest finds this by argument type and prints the name in its messages instead of the raw
// bytes of the struct.
void PrintTo(const SpotCase& c, std::ostream* os) { *os << c.name; }

class SpotFactorTest : public LightingTest, public ::testing::WithParamInterface<SpotCase> {};

TEST_P(SpotFactorTest, ScalesTheLightsAmbient) {
    Scene s = ProgramScene();
    s.light.Diffuse = {0, 0, 0, 0};
    s.light.Ambient = {1, 1, 1, 0};
    // The world matrix is the identity here, so the object-space position is also the world
    // position.
    s.position = GetParam().world;
    s.light.Falloff = GetParam().falloff;
    const std::uint32_t c = Draw(s);
    const int expected = ToByte(GetParam().spot);
    EXPECT_TRUE(RgbNear(c, expected, expected, expected));
}

// For FarAxis the vector to the light is (15, 15, -14), of length 25.4165, and its part along the
// axis is 21.2132, so rho = 0.83462. The ramp is (0.83462 - 0.54030) / (0.87758 - 0.54030) =
// 0.87263. At the cube centre rho is 0.99889, inside the inner cone, so the factor is 1.
INSTANTIATE_TEST_SUITE_P(Scene, SpotFactorTest,
                         ::testing::Values(SpotCase{"KeyedCubeCentre", {0, 0, 1}, 1.0},
                                           SpotCase{"FarAxis", {0, 0, 14}, 0.87263},
                                           SpotCase{"FarLeft", {-4, 1, 14}, 0.91928},
                                           SpotCase{"BehindTheGate", {0, 0, -12}, 0.97867},
                                           SpotCase{"FarAxisFalloffTwo", {0, 0, 14}, 0.76148, 2},  // 0.87263^2
                                           SpotCase{"FarAxisFalloffHalf", {0, 0, 14}, 0.93415, 0.5f},  // sqrt
                                           SpotCase{"FarLeftFalloffThree", {-4, 1, 14}, 0.77686, 3},  // 0.91928^3
                                           SpotCase{"BehindTheGateFalloffThree", {0, 0, -12}, 0.93736, 3}),
                         [](const ::testing::TestParamInfo<SpotCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(LightingTest, KeyedCubeFrontCornerIsMostlyAmbient) {
    Scene s = ProgramScene();  // keyed cube at z = 1, unrotated: front face at z = 0.5
    // Moves the camera closer without changing the result, since light and vertex shift together.
    s.view = Translation(0, 0, 12);
    s.position = {-0.5, 0.5, 0.5};
    s.normal = {0, 0, -1};
    const std::uint32_t c = Draw(s);
    // The vector to the light is (15.5, 14.5, -0.5), of length 21.231. The front face gets a
    // diffuse part of only 0.5 / 21.231 = 0.0236, which is added to the ambient 0.4.
    EXPECT_TRUE(RgbNear(c, ToByte(0.4236), ToByte(0.4236), ToByte(0.4236)));
}

TEST_F(LightingTest, NormalsAreNotRenormalisedAfterScaling) {
    Scene s = ProgramScene();
    s.light.Ambient = {0, 0, 0, 0};
    // At the origin, scaling the world does not move the vertex, so distance and cone stay the
    // same and only the length of the normal can change the result.
    s.position = {0, 0, 0};
    // The small z part keeps the diffuse term just below full, at about 0.990, or red near 252.
    // The doubled scale should then give about 126; a saturated value could hide a difference.
    s.normal = Normalize({1, 1, -0.2});  // towards the light
    const int unscaled = Red(Draw(s));
    D3DXMATRIX scale;
    D3DXMatrixScaling(&scale, 2, 2, 2);
    s.world = scale;
    const int doubled = Red(Draw(s));
    s.normalizeNormals = TRUE;
    const int renormalised = Red(Draw(s));
    EXPECT_GT(unscaled, 150);
    EXPECT_NEAR(doubled, unscaled / 2.0, 1.0) << "a scale of 2 halves the normal";
    EXPECT_NEAR(renormalised, unscaled, 1.0);
}

// ---- The equations, case by case ------------------------------------------------------------

struct LightCase {
    const char* name;
    // A plain function pointer, so the lambdas in the list must not capture anything. It is
    // applied after the test has set its position and normal and may override both.
    void (*change)(Scene*);
};
void PrintTo(const LightCase& c, std::ostream* os) { *os << c.name; }

class LightEquationTest : public LightingTest, public ::testing::WithParamInterface<LightCase> {};

TEST_P(LightEquationTest, MatchesTheDocumentedEquations) {
    Scene s = ProgramScene();
    // From here the light is 21.26 away and inside the inner cone, and the diffuse factor with
    // this normal is 0.721. Cases that change neither the geometry nor the light build on these
    // numbers.
    s.position = {-1, 1, 0};
    s.normal = Normalize({1, 0.5, -1});
    GetParam().change(&s);
    const Rgba e = Expected(s);
    const std::uint32_t c = Draw(s);
    // The device's pixel is compared with the equations evaluated on the same scene, so a case
    // needs no expected numbers of its own.
    EXPECT_TRUE(RgbNear(c, ToByte(e.r), ToByte(e.g), ToByte(e.b)))
        << "expected (" << e.r << ", " << e.g << ", " << e.b << ")";
}

D3DMATRIX ScalingMatrix(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixScaling(&m, x, y, z);
    return m;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LightEquationTest,
    ::testing::Values(
        LightCase{"ProgramDefaults", [](Scene*) {}},
        LightCase{"MaterialDiffuseWithoutVertexColour",
                  [](Scene* s) { s->material.Diffuse = {0.5f, 0.25f, 1, 1}; }},
        LightCase{"VertexColourIsTheDiffuseSource",
                  [](Scene* s) {
                      s->vertexColor = 0x60FF8040;
                      // A black material makes the result depend on the vertex colour: if the
                      // material were used, only the ambient 0.4 would be left.
                      s->material.Diffuse = {0, 0, 0, 1};
                  }},
        LightCase{"MaterialSourceIgnoresVertexColour",
                  [](Scene* s) {
                      s->vertexColor = 0xFF00FF00;
                      s->diffuseSource = D3DMCS_MATERIAL;
                      s->material.Diffuse = {1, 0, 0, 1};
                  }},
        LightCase{"AmbientFromVertexColour",
                  [](Scene* s) {
                      s->vertexColor = 0xFF2080FF;
                      s->ambientSource = D3DMCS_COLOR1;
                      s->light.Ambient = {1, 1, 1, 0};
                  }},
        LightCase{"ColorVertexOffUsesTheMaterial",
                  [](Scene* s) {
                      s->vertexColor = 0xFF00FF00;
                      s->colorVertex = FALSE;
                      s->material.Diffuse = {0.2f, 0.4f, 0.6f, 1};
                  }},
        LightCase{"EmissiveAddsToEverything",
                  [](Scene* s) { s->material.Emissive = {0.1f, 0.2f, 0.3f, 0}; }},
        LightCase{"GlobalAmbientScaledByMaterialAmbient",
                  [](Scene* s) {
                      s->globalAmbient = 0x00402000;
                      s->material.Ambient = {0.5f, 1, 1, 1};
                  }},
        LightCase{"ColouredMaterialAmbient",
                  [](Scene* s) { s->material.Ambient = {0, 0.5f, 1, 1}; }},
        LightCase{"PillarTopFaceStretchedFiveTimes",
                  [](Scene* s) {
                      // The normal shrinks to 0.2 and is not renormalized. The vertex lands at (0,
                      // 2.5, 0), where the direction to the light has a y part of 0.640, so
                      // diffuse is 0.128 and the total with ambient is 0.528.
                      s->world = ScalingMatrix(1, 5, 1);
                      s->position = {0, 0.5, 0};
                      s->normal = {0, 1, 0};
                  }},
        LightCase{"RotatedAndMovedWorld",
                  [](Scene* s) {
                      D3DXMATRIX r, t;
                      D3DXMatrixRotationY(&r, 0.7f);
                      D3DXMatrixTranslation(&t, 2, -1, 3);
                      // The rotation is the left factor, so the object turns about its own origin
                      // before it is moved.
                      s->world = Multiply(r, t);
                  }},
        LightCase{"BeyondTheRangeNothingAtAll", [](Scene* s) { s->light.Range = 10; }},
        LightCase{"AttenuationWithDistance",
                  [](Scene* s) {
                      // At a distance of 21.26 the divisor is 1 + 1.063 + 0.452 = 2.515, so both
                      // light terms fall to about 0.40 of their value.
                      s->light.Attenuation1 = 0.05f;
                      s->light.Attenuation2 = 0.001f;
                  }},
        LightCase{"FalloffShapesTheRamp",
                  [](Scene* s) {
                      s->position = {0, 0, 14};  // in the band between the cones
                      s->light.Falloff = 2;
                  }},
        LightCase{"OutsideTheOuterConeNothingAtAll",
                  [](Scene* s) {
                      s->position = {-1, 5, 0};  // 0.23 rad off the axis
                      // The outer half angle becomes 0.2, less than the 0.23 of the vertex, so the
                      // cone factor is 0 and removes the ambient of the light too.
                      s->light.Theta = 0.2f;
                      s->light.Phi = 0.4f;
                  }},
        LightCase{"FacingAwayKeepsTheAmbient", [](Scene* s) { s->normal = {-1, 0, 0}; }},
        LightCase{"SaturatesPerChannel",
                  [](Scene* s) {
                      s->light.Ambient = {0.9f, 0.9f, 0.9f, 0};
                      // Red saturates, green is 0.09 + 0.721 = 0.811 and blue keeps the diffuse
                      // 0.721 alone.
                      s->material.Ambient = {1, 0.1f, 0, 1};
                  }},
        LightCase{"PointLightHasNoCone",
                  [](Scene* s) {
                      s->light.Type = D3DLIGHT_POINT;
                      // The vertex is about 0.067 rad off the axis, between the half angles 0.05
                      // and 0.1. A spot light would scale it to about 0.74, so applying the cone
                      // by mistake would show.
                      s->light.Theta = 0.1f;
                      s->light.Phi = 0.2f;
                  }},
        LightCase{"DisabledLightGivesBlack", [](Scene* s) { s->lightEnabled = false; }}),
    [](const ::testing::TestParamInfo<LightCase>& info) { return std::string(info.param.name); });

TEST_F(LightingTest, RangeIncludesItsOwnLimit) {
    Scene s = ProgramScene();
    // Whole numbers on one axis keep the distance exactly 20 after the view is applied, so the
    // comparison at the limit is not blurred by rounding.
    s.light.Position = {0, 0, -20};
    s.light.Direction = {0, 0, 1};
    s.light.Ambient = {1, 1, 1, 0};
    s.light.Diffuse = {0, 0, 0, 0};
    s.position = {0, 0, 0};  // exactly 20 from the light
    s.light.Range = 20;
    EXPECT_TRUE(RgbNear(Draw(s), 255, 255, 255, 0));
    s.light.Range = 19.99f;
    EXPECT_TRUE(RgbNear(Draw(s), 0, 0, 0, 0));
}

TEST_F(LightingTest, DiffuseLightWithNormalTowardsItIsFull) {
    Scene s = ProgramScene();
    s.light.Ambient = {0, 0, 0, 0};
    s.position = {0, 0, 0};
    s.normal = Normalize({1, 1, 0});  // straight at the light on its axis: rho = 1
    EXPECT_TRUE(RgbNear(Draw(s), 255, 255, 255));
}

TEST_F(LightingTest, AnEnabledLightNeverSetIsAWhiteDirectionalLight) {
    Scene s = ProgramScene();
    IDirect3DDevice9* d = small;
    s.lightEnabled = false;  // light 0 off; light 3 is used instead
    // Removes the ambient term, so the white pixel can only come from diffuse light.
    s.material.Ambient = {0, 0, 0, 1};
    s.normal = {0, 0, -1};  // against the default direction (0, 0, 1)
    // Enabling an index that was never set makes Direct3D create a default light there:
    // directional, white diffuse, shining along +z. The normal faces it directly, so the diffuse
    // factor is 1.
    d->LightEnable(3, TRUE);
    EXPECT_TRUE(RgbNear(Draw(s), 255, 255, 255));
    d->LightEnable(3, FALSE);
}

// ---- Alpha of the lit colour ------------------------------------------------------------

struct AlphaCase {
    const char* name;
    std::optional<DWORD> vertexColor;
    bool lightEnabled;
    double alpha;
};
void PrintTo(const AlphaCase& c, std::ostream* os) { *os << c.name; }

class LitAlphaTest : public LightingTest, public ::testing::WithParamInterface<AlphaCase> {};

// Blended over white with source alpha: out = lit * a + (1 - a).
TEST_P(LitAlphaTest, ComesFromTheDiffuseSourceOnly) {
    Scene s = ProgramScene();
    s.position = {-1, 1, 0};
    s.vertexColor = GetParam().vertexColor;
    s.lightEnabled = GetParam().lightEnabled;
    // Set to a value that differs from each expected alpha, so a device that mixed it in would
    // give another blend.
    s.light.Diffuse.a = 0.5f;  // light alpha plays no part
    s.light.Ambient.a = 0.5f;
    // The normal is at right angles to the light here, so a lit case is just the ambient 0.4. With
    // alpha 96/255 = 0.376 the blend over white gives 0.4 * 0.376 + 0.624 = 0.774.
    const Rgba lit = Expected(s);
    const double a = GetParam().alpha;
    const std::uint32_t c = Draw(s, /*blend=*/true);
    EXPECT_TRUE(RgbNear(c, ToByte(lit.r * a + 1 - a), ToByte(lit.g * a + 1 - a),
                        ToByte(lit.b * a + 1 - a)));
}

INSTANTIATE_TEST_SUITE_P(
    Sources, LitAlphaTest,
    ::testing::Values(AlphaCase{"CubeMaterialIsOpaque", std::nullopt, true, 1.0},
                      AlphaCase{"PanelVertexAlpha", DWORD(0x60FFFFFF), true, 96 / 255.0},
                      AlphaCase{"PanelUnlitKeepsItsAlpha", DWORD(0x60FFFFFF), false, 96 / 255.0},
                      AlphaCase{"CubeUnlitStaysOpaque", std::nullopt, false, 1.0}),
    [](const ::testing::TestParamInfo<AlphaCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace d3dtest
