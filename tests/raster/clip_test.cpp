// Homogeneous clipping: which planes cut, how many vertices remain, and that
// attributes are interpolated with the same parameter as the position.
#include "raster/pipeline.h"
#include "raster_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using raster::ClipVertex;

// Only the position and r vary between tests; the remaining attributes are constants.
ClipVertex cv(float x, float y, float z, float w, float r = 0) { return {x, y, z, w, r, 0, 0, 1, 0, 0, 1}; }

struct ClipCase {
    const char* name;
    ClipVertex tri[3];
    // Size of the clipped polygon; 0 means that nothing of the triangle is left.
    int verticesAfter;
};

// Cutting off one corner replaces it with two intersections, so 3 vertices become 4; cutting off
// two leaves 3. Near and far each removing a different corner give 5. In the w = 0 case the first
// vertex fails z <= w, and its edges are cut three quarters along, where z and w are both 0.5.
const ClipCase kClipCases[] = {
    {"inside", {cv(0, 0, .5f, 1), cv(.5f, 0, .5f, 1), cv(0, .5f, .5f, 1)}, 3},
    {"one vertex in front of the near plane", {cv(0, 0, -1, 1), cv(.5f, 0, .5f, 1), cv(0, .5f, .5f, 1)}, 4},
    {"two vertices in front of the near plane", {cv(0, 0, -1, 1), cv(.5f, 0, -1, 1), cv(0, .5f, .5f, 1)}, 3},
    {"one vertex past the far plane", {cv(0, 0, 2, 1), cv(.5f, 0, .5f, 1), cv(0, .5f, .5f, 1)}, 4},
    {"crosses w = 0 (behind the eye)", {cv(0, 0, .5f, -1), cv(.5f, 0, .5f, 1), cv(0, .5f, .5f, 1)}, 4},
    {"all behind the near plane", {cv(0, 0, -1, 1), cv(.5f, 0, -2, 1), cv(0, .5f, -.1f, 1)}, 0},
    {"all beyond the guard band in +x", {cv(2, 0, .5f, 1), cv(3, 0, .5f, 1), cv(2, .5f, .5f, 1)}, 0},
    {"contains the whole guard square", {cv(-10, -10, .5f, 1), cv(10, -10, .5f, 1), cv(0, 10, .5f, 1)}, 4},
    {"cut by near and far planes", {cv(0, 0, -1, 1), cv(.5f, 0, 2, 1), cv(0, .5f, .5f, 1)}, 5},
};

TEST(Clip, VertexCountAndPlanesPerCase) {
    for (const ClipCase& c : kClipCases) {
        SCOPED_TRACE(c.name);
        raster::ClipPolygon polygon;
        raster::clipTriangle(c.tri[0], c.tri[1], c.tri[2], 1.0f, &polygon);
        EXPECT_EQ(polygon.count, c.verticesAfter);
        for (int i = 0; i < polygon.count; ++i) {
            const ClipVertex& v = polygon.v[i];
            // Intersections are rounded, so the planes get a tolerance that grows with w. The
            // check on w itself has none, because the perspective division needs it above zero.
            const float eps = 1e-5f * (1 + std::abs(v.w));
            EXPECT_GE(v.z, -eps);
            EXPECT_LE(v.z, v.w + eps);
            EXPECT_LE(std::abs(v.x), v.w + eps);
            EXPECT_LE(std::abs(v.y), v.w + eps);
            EXPECT_GT(v.w, 0.0f);
        }
    }
}

TEST(Clip, AttributesFollowThePositionParameter) {
    // z goes from -1 to 1 along the first edge: the near plane cuts it halfway.
    raster::ClipPolygon polygon;
    // The cut at t = 0.5 gives x = 0.25 and r = 0.5. The edge to the third vertex is cut at z = 0
    // as well, but at y = 0.25, so the test on y selects the first edge. The two vertices with z =
    // w lie on the far plane and are kept.
    raster::clipTriangle(cv(0, 0, -1, 1, 0.0f), cv(0.5f, 0, 1, 1, 1.0f), cv(0, 0.5f, 1, 1, 1.0f), 1.0f, &polygon);
    ASSERT_EQ(polygon.count, 4);
    bool found = false;
    for (int i = 0; i < polygon.count; ++i)
        if (polygon.v[i].z == 0.0f && polygon.v[i].y == 0.0f) {
            EXPECT_FLOAT_EQ(polygon.v[i].x, 0.25f);
            EXPECT_FLOAT_EQ(polygon.v[i].r, 0.5f);
            found = true;
        }
    // Without this, a polygon with no matching vertex would pass with nothing compared.
    EXPECT_TRUE(found);
}

TEST(Clip, SharedEdgeIsCutAtTheSamePointFromBothSides) {
    const ClipVertex a = cv(-0.3f, 0.1f, -0.7f, 1.3f, 0.2f), b = cv(0.4f, -0.2f, 0.9f, 1.1f, 0.9f);
    raster::ClipPolygon first, second;
    raster::clipTriangle(a, b, cv(0.5f, 0.5f, 0.5f, 1), 1.0f, &first);
    raster::clipTriangle(b, a, cv(-0.5f, -0.5f, 0.5f, 1), 1.0f, &second);
    // Takes the first vertex exactly on the near plane. Both calls name the shared edge first, so
    // its cut is expected before the one on the edge to the third vertex.
    auto onNear = [](const raster::ClipPolygon& p) {
        for (int i = 0; i < p.count; ++i)
            if (p.v[i].z == 0.0f) return p.v[i];
        return cv(9, 9, 9, 9);
    };
    const ClipVertex p = onNear(first), q = onNear(second);
    // Compared exactly, not within a tolerance: neighbouring triangles walk the edge in opposite
    // directions, and even a last-bit difference between their cuts could open a crack or cover a
    // pixel twice.
    EXPECT_EQ(p.x, q.x);
    EXPECT_EQ(p.y, q.y);
    EXPECT_EQ(p.w, q.w);
    EXPECT_EQ(p.r, q.r);
}

// A triangle reaching a million units past the screen is cut by the guard
// band; the part on screen must match the exact half-plane of its edge.
TEST(Clip, HugeTriangleKeepsItsEdgeExact) {
    rastertest::Target target(32, 32);
    raster::Context context;
    const raster::DrawState state = rastertest::screenState(target);
    // Edge through screen points (3.3, 0) and (19.3, 32): x = 3.3 + 0.5*y.
    const float far = 1.0e6f;
    // p0 and p1 both lie on the tested edge and p2 far to its right, so the other two edges pass
    // nowhere near the screen.
    const auto p0 = rastertest::at(target, 3.3f - 0.5f * far, -far);
    const auto p1 = rastertest::at(target, 3.3f + 0.5f * far, far);
    const auto p2 = rastertest::at(target, far, -far);
    ASSERT_EQ(rastertest::draw(context, state, target, {p0, p1, p2}), raster::Result::Ok);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // The edge's x always ends in .3 or .8 on these rows, so no pixel centre falls on it
            // and the fill rule plays no part. Row 0 starts at column 4, row 2 (x = 4.3) at column
            // 5.
            const bool inside = float(x) > 3.3f + 0.5f * float(y);
            EXPECT_EQ(target.at(x, y) == 0xFFFFFFFF, inside) << x << "," << y;
        }
}

}  // namespace
