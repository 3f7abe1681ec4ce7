// World, view and projection matrices, the spot light and the material, as
// the device receives them.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "scene/scene.h"
#include "settings/settings.h"
#include "test_support.h"

namespace {

using system_test::DeviceTest;
using system_test::Point;
using system_test::transform;

// A quarter turn in radians, rounded to float. Its sine is 1 but its cosine is a tiny value rather
// than 0, so the turned points below are compared with a tolerance.
const float kHalfPi = 1.57079633f;

// Takes one-based row and column, as in the Direct3D names _11 to _44, and shifts both to the
// zero-based array: element(p, 4, 3) reads m[3][2].
float element(const D3DMATRIX& m, int row, int column) { return m.m[row - 1][column - 1]; }

// Every element of m against rows given as 16 values.
void expectMatrix(const D3DMATRIX& m, const std::vector<float>& rows, float tolerance, const std::string& what) {
    // The list is row by row and must hold 16 values, because it is indexed unchecked: m43 is r =
    // 3, c = 2 and so entry 14. The message adds 1 to both indices to print the one-based name.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(m.m[r][c], rows[std::size_t(r * 4 + c)], tolerance) << what << ": m" << r + 1 << c + 1;
}

// Filled by position in the table below, so the order of the members matters. The nine args follow
// the parameter order of SetWorldTransform.
struct WorldCase {
    const char* what;
    float args[9];  // rotation X, Y, Z, translation X, Y, Z, scale X, Y, Z
    Point in;
    Point out;
};
// Shown in place of a byte dump when a case fails.
void PrintTo(const WorldCase& c, std::ostream* os) { *os << c.what; }

class WorldTransformTest : public DeviceTest, public ::testing::WithParamInterface<WorldCase> {};

// Runs one table row through SetWorldTransform and judges the recorded matrix by where it sends a
// point, so a wrong order of factors shows up as a wrong position.
TEST_P(WorldTransformTest, ScalesThenTurnsAboutXYZThenMoves) {
    const WorldCase& c = GetParam();
    const float* a = c.args;
    SetWorldTransform(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    // Fatal, because the next lines index entry 0. It also requires that a single call to the
    // device carries the combined matrix.
    ASSERT_EQ(device->transforms.size(), 1u);
    EXPECT_EQ(device->transforms[0].first, D3DTS_WORLD);
    const Point p = transform(device->transforms[0].second, c.in);
    EXPECT_NEAR(p.x, c.out.x, 1e-5f) << c.what;
    EXPECT_NEAR(p.y, c.out.y, 1e-5f) << c.what;
    EXPECT_NEAR(p.z, c.out.z, 1e-5f) << c.what;
}

// The inputs are chosen so that another order gives another point. Scale then move takes 0.5 to
// 0.5 * 2 + 5 = 6, while move then scale would give 11. X then Y takes (0,1,0) to (0,0,1) and on
// to (1,0,0), while Y first would leave it alone and end at (0,0,1). With scale (1,5,3), z = 1
// grows to 3 before the turn puts it on X; scaling after the turn would give 1.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, WorldTransformTest,
    ::testing::Values(
        WorldCase{"scale before translation", {0, 0, 0, 5, 0, 0, 2, 2, 2}, {0.5f, 0.5f, 0.5f}, {6, 1, 1}},
        WorldCase{"quarter turn about X", {kHalfPi, 0, 0, 0, 0, 0, 1, 1, 1}, {0, 1, 0}, {0, 0, 1}},
        WorldCase{"quarter turn about Y", {0, kHalfPi, 0, 0, 0, 0, 1, 1, 1}, {0, 0, 1}, {1, 0, 0}},
        WorldCase{"quarter turn about Z", {0, 0, kHalfPi, 0, 0, 0, 1, 1, 1}, {1, 0, 0}, {0, 1, 0}},
        WorldCase{"X turns before Y", {kHalfPi, kHalfPi, 0, 0, 0, 0, 1, 1, 1}, {0, 1, 0}, {1, 0, 0}},
        WorldCase{"Y turns before Z", {0, kHalfPi, kHalfPi, 0, 0, 0, 1, 1, 1}, {0, 0, 1}, {0, 1, 0}},
        WorldCase{"scale along the object's own axes", {0, kHalfPi, 0, 0, 0, 0, 1, 5, 3}, {0, 0, 1}, {3, 0, 0}},
        WorldCase{"translation neither scaled nor turned",
                  {kHalfPi, kHalfPi, kHalfPi, -4, 1, 14, 2, 2, 2},
                  {0, 0, 0},
                  {-4, 1, 14}}),
    [](const ::testing::TestParamInfo<WorldCase>& info) { return system_test::testName(info.param.what); });

using TransformsTest = DeviceTest;

// Uses zero angles, where sine and cosine are exact, so the tolerance can be zero and any rounding
// left in the product fails.
TEST_F(TransformsTest, NeutralWorldTransformIsExactlyTheIdentity) {
    SetWorldTransform(0, 0, 0, 0, 0, 0, 1, 1, 1);
    ASSERT_EQ(device->transforms.size(), 1u);
    expectMatrix(device->transforms[0].second, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0.0f, "identity");
}

// Drives SetupCamera through the two global settings it depends on here, the camera's z and the z
// it looks at, and compares whole matrices.
TEST_F(TransformsTest, ViewFollowsTheCameraAndItsDirection) {
    struct ViewCase {
        float cameraZ, lookAtZ;
        std::vector<float> rows;
    };
    // The fourth row holds minus the camera position measured along the view axes. Looking towards
    // +z from -12 gives 12. Looking back flips the x and z axes, so the same camera gives -(-12 *
    // -1) = -12, and one at 15.2 gives 15.2.
    const ViewCase cases[] = {
        {-12.0f, 100.0f, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 12, 1}},     // at start
        {-12.0f, -100.0f, {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, -12, 1}},  // turned by Space
        {15.2f, -100.0f, {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 15.2f, 1}}, // beyond the gate, looking back
        {3.0f, 100.0f, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -3, 1}},
    };
    for (const ViewCase& c : cases) {
        DemoSettings.cameraZ = c.cameraZ;
        DemoSettings.lookAtZ = c.lookAtZ;
        // Drops what the previous case recorded; otherwise the count of one below would fail from
        // the second case on.
        device->clearLog();
        SetupCamera();
        ASSERT_EQ(device->transforms.size(), 1u);
        EXPECT_EQ(device->transforms[0].first, D3DTS_VIEW);
        expectMatrix(device->transforms[0].second, c.rows, 1e-6f,
                     "camera " + std::to_string(c.cameraZ) + " looking at " + std::to_string(c.lookAtZ));
    }
    // At start an object at z = 1 stands 13 units in front of the camera.
    DemoSettings.cameraZ = -12.0f;
    DemoSettings.lookAtZ = 100.0f;
    device->clearLog();
    SetupCamera();
    // Traced through the first matrix above: z = 1 * 1 + 12 = 13.
    EXPECT_FLOAT_EQ(transform(device->transforms[0].second, {0, 0, 1}).z, 13.0f);
}

TEST_F(TransformsTest, ProjectionHasA45DegreeFieldOfViewAndSquareAspect) {
    SetupProjection();
    ASSERT_EQ(device->transforms.size(), 1u);
    EXPECT_EQ(device->transforms[0].first, D3DTS_PROJECTION);
    const D3DMATRIX& p = device->transforms[0].second;
    // The scale for a 45 degree field of view is the cotangent of half of it, 22.5 degrees, which
    // is exactly 1 + sqrt(2), about 2.41421. A square aspect uses it for both x and y.
    const float cot = 1.0f + std::sqrt(2.0f);
    // With near plane 1 and far plane 100, m33 is 100 / (100 - 1) and m43 is minus the near
    // distance times that. The 1 in m34 copies view z into w for the perspective divide.
    expectMatrix(p, {cot, 0, 0, 0, 0, cot, 0, 0, 0, 0, 100.0f / 99.0f, 1, 0, 0, -100.0f / 99.0f, 0}, 2e-6f,
                 "projection");
    // Depth 0 at the near plane, 1 at the far plane.
    EXPECT_NEAR(element(p, 3, 3) * 1.0f + element(p, 4, 3), 0.0f, 1e-6f);
    // At z = 100 the sum is (10000 - 100) / 99 = 100, and dividing by w = 100 gives 1. The near
    // plane check needs no division because w is 1 there.
    EXPECT_NEAR((element(p, 3, 3) * 100.0f + element(p, 4, 3)) / 100.0f, 1.0f, 1e-6f);
}

TEST_F(TransformsTest, LightAndMaterialCarryTheSettings) {
    // The three material values differ from each other, so swapped colour channels would be
    // caught.
    DemoSettings.lightPosition = 3.4f;
    DemoSettings.lightAmbient = 0.25f;
    DemoSettings.materialAmbientRed = 0.1f;
    DemoSettings.materialAmbientGreen = 0.2f;
    DemoSettings.materialAmbientBlue = 0.3f;
    // Both states are tried with a cleared log, so the light and material checked after the loop
    // come from the second pass alone.
    for (int enabled : {0, 1}) {
        DemoSettings.lightEnabled = enabled;
        device->clearLog();
        SetupLightAndMaterial();
        // Compares the whole call list, so an extra, missing or reordered call fails. The light is
        // set and switched at the same index, 0.
        EXPECT_EQ(device->calls, (std::vector<std::string>{"SetLight(0)", "LightEnable(0," + std::to_string(enabled) + ")",
                                                            "SetMaterial()"}));
    }
    ASSERT_EQ(device->lights.size(), 1u);
    const D3DLIGHT9& l = device->lights[0];
    EXPECT_EQ(l.Type, D3DLIGHT_SPOT);
    const float diffuse[] = {l.Diffuse.r, l.Diffuse.g, l.Diffuse.b, l.Diffuse.a};
    const float specular[] = {l.Specular.r, l.Specular.g, l.Specular.b, l.Specular.a};
    const float ambient[] = {l.Ambient.r, l.Ambient.g, l.Ambient.b, l.Ambient.a};
    // The one ambient setting goes to red, green and blue alike, while alpha stays 0.
    const float expectedDiffuse[] = {1, 1, 1, 0}, expectedAmbient[] = {0.25f, 0.25f, 0.25f, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(diffuse[i], expectedDiffuse[i]) << "light diffuse " << i;
        EXPECT_EQ(specular[i], 0.0f) << "light specular " << i;
        EXPECT_EQ(ambient[i], expectedAmbient[i]) << "light ambient " << i;
    }
    // A single setting places the light on both x and y. The direction (-1, -1, 0) then points
    // from (3.4, 3.4, 0) back through the origin.
    EXPECT_EQ(l.Position.x, 3.4f);
    EXPECT_EQ(l.Position.y, 3.4f);
    EXPECT_EQ(l.Position.z, 0.0f);
    EXPECT_EQ(l.Direction.x, -1.0f);
    EXPECT_EQ(l.Direction.y, -1.0f);
    EXPECT_EQ(l.Direction.z, 0.0f);
    EXPECT_EQ(l.Range, 50.0f);
    EXPECT_EQ(l.Falloff, 1.0f);
    // Attenuation is 1 / (a0 + a1 * d + a2 * d * d), so 1, 0, 0 keeps full strength at every
    // distance d within the range.
    EXPECT_EQ(l.Attenuation0, 1.0f);
    EXPECT_EQ(l.Attenuation1, 0.0f);
    EXPECT_EQ(l.Attenuation2, 0.0f);
    // The inner and outer cone angles in radians. Direct3D wants Theta between 0 and Phi, and Phi
    // no larger than pi.
    EXPECT_EQ(l.Theta, 1.0f);
    EXPECT_EQ(l.Phi, 2.0f);

    ASSERT_EQ(device->materials.size(), 1u);
    const D3DMATERIAL9& m = device->materials[0];
    // Must stay in the same order as the rows of expected, since one index walks both.
    const D3DCOLORVALUE* colours[] = {&m.Diffuse, &m.Ambient, &m.Specular, &m.Emissive};
    const float expected[4][4] = {{1, 1, 1, 1}, {0.1f, 0.2f, 0.3f, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    for (int c = 0; c < 4; ++c) {
        const float got[] = {colours[c]->r, colours[c]->g, colours[c]->b, colours[c]->a};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], expected[c][i]) << "material colour " << c << " component " << i;
    }
    EXPECT_EQ(m.Power, 0.0f);
}

}  // namespace
