// Coverage: the top-left fill rule, D3D9 pixel centres, culling by screen
// winding, and the incremental row walker against the exact reference.
#include "raster/pipeline.h"
#include "raster_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <utility>

namespace {

using raster::ScreenVertex;
using rastertest::Target;

ScreenVertex screen(float x, float y) {
    ScreenVertex v{};
    v.x = x;
    v.y = y;
    v.z = 0.5f;
    v.rhw = 1.0f;
    return v;
}

const raster::Scissor kScissor{0, 0, 64, 64};

// Pixels a triangle covers, through setup and the incremental walker.
std::vector<std::pair<int, int>> covered(ScreenVertex a, ScreenVertex b, ScreenVertex c) {
    raster::Triangle tri;
    std::vector<std::pair<int, int>> pixels;
    if (!raster::setupTriangle(a, b, c, 1, kScissor, &tri)) return pixels;
    std::vector<raster::Span> spans(std::size_t(tri.maxY - tri.minY + 1));
    const int count = raster::coverRows(tri, spans.data());
    for (int i = 0; i < count; ++i)
        for (int x = spans[i].x0; x < spans[i].x1; ++x) pixels.push_back({x, spans[i].y});
    return pixels;
}

TEST(FillRule, SquareSplitOnItsDiagonalGivesFifteenAndTen) {
    const auto upper = covered(screen(0, 0), screen(5, 0), screen(5, 5));
    const auto lower = covered(screen(0, 0), screen(5, 5), screen(0, 5));
    EXPECT_EQ(upper.size(), 15u);
    EXPECT_EQ(lower.size(), 10u);
    std::set<std::pair<int, int>> all(upper.begin(), upper.end());
    all.insert(lower.begin(), lower.end());
    EXPECT_EQ(all.size(), 25u);  // disjoint, and together columns and rows 0..4
    for (const auto& p : all) {
        EXPECT_GE(p.first, 0);
        EXPECT_LE(p.first, 4);
        EXPECT_GE(p.second, 0);
        EXPECT_LE(p.second, 4);
    }
}

// A fan around any interior point tiles the quadrilateral: every pixel is
// covered at most once, and exactly the pixels of a two-triangle split.
TEST(FillRule, FanAroundRandomInteriorPointCoversEachPixelOnce) {
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> corner(-3.0f, 6.0f);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        // A convex quadrilateral around (20, 20), corners jittered.
        const ScreenVertex q[4] = {screen(8 + corner(random), 8 + corner(random)),
                                   screen(32 + corner(random), 8 + corner(random)),
                                   screen(32 + corner(random), 32 + corner(random)),
                                   screen(8 + corner(random), 32 + corner(random))};
        // Half the hubs sit exactly on a pixel centre, where ties are decided by the rule.
        std::uniform_real_distribution<float> inner(16.0f, 24.0f);
        float hx = inner(random), hy = inner(random);
        if (round % 2 == 0) hx = float(int(hx)), hy = float(int(hy));
        const ScreenVertex hub = screen(hx, hy);

        std::map<std::pair<int, int>, int> counts;
        for (int i = 0; i < 4; ++i)
            for (const auto& p : covered(q[i], q[(i + 1) % 4], hub)) ++counts[p];
        std::set<std::pair<int, int>> split;
        for (const auto& p : covered(q[0], q[1], q[2])) split.insert(p);
        for (const auto& p : covered(q[0], q[2], q[3])) EXPECT_TRUE(split.insert(p).second);
        for (const auto& [pixel, count] : counts) EXPECT_EQ(count, 1) << pixel.first << "," << pixel.second;
        EXPECT_EQ(counts.size(), split.size());
        for (const auto& p : split) EXPECT_EQ(counts.count(p), 1u);
    }
}

TEST(FillRule, IncrementalWalkerMatchesExactSpans) {
    std::mt19937 random(99);
    std::uniform_real_distribution<float> coordinate(-20.0f, 84.0f);
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE(round);
        raster::Triangle tri;
        if (!raster::setupTriangle(screen(coordinate(random), coordinate(random)),
                                   screen(coordinate(random), coordinate(random)),
                                   screen(coordinate(random), coordinate(random)), 1, kScissor, &tri))
            continue;
        std::vector<raster::Span> spans(std::size_t(tri.maxY - tri.minY + 1));
        const int count = raster::coverRows(tri, spans.data());
        int next = 0;
        for (int y = tri.minY; y <= tri.maxY; ++y) {
            int x0, x1;
            if (!raster::spanOfRow(tri, y, &x0, &x1)) continue;
            ASSERT_LT(next, count);
            EXPECT_EQ(spans[next].y, y);
            EXPECT_EQ(spans[next].x0, x0);
            EXPECT_EQ(spans[next].x1, x1);
            ++next;
        }
        EXPECT_EQ(next, count);
    }
}

// Pixel centres sit at integer screen coordinates: a rectangle from
// (0.5, 0.5) to (3.5, 2.5) covers columns 1..3 of rows 1..2 and nothing else.
TEST(PixelCentres, RectangleCoversExactlyTheCentresInside) {
    Target target(8, 8);
    raster::Context context;
    const raster::DrawState state = rastertest::screenState(target);
    ASSERT_EQ(rastertest::draw(context, state, target,
                               {rastertest::at(target, 0.5f, 0.5f), rastertest::at(target, 3.5f, 2.5f),
                                rastertest::at(target, 0.5f, 2.5f), rastertest::at(target, 0.5f, 0.5f),
                                rastertest::at(target, 3.5f, 0.5f), rastertest::at(target, 3.5f, 2.5f)}),
              raster::Result::Ok);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 1 && x <= 3 && y >= 1 && y <= 2;
            EXPECT_EQ(target.at(x, y), inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
        }
}

TEST(Culling, ModesRemoveByScreenWinding) {
    struct Case {
        std::uint32_t cullMode;
        bool clockwiseDrawn, counterClockwiseDrawn;
    };
    const Case cases[] = {{1, true, true}, {2, false, true}, {3, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cullMode);
        for (bool clockwise : {true, false}) {
            Target target(8, 8);
            raster::Context context;
            raster::DrawState state = rastertest::screenState(target);
            state.cullMode = c.cullMode;
            // Top-left, top-right, bottom-left is clockwise on the y-down screen.
            auto a = rastertest::at(target, 0, 0), b = rastertest::at(target, 8, 0), d = rastertest::at(target, 0, 8);
            if (!clockwise) std::swap(b, d);
            rastertest::draw(context, state, target, {a, b, d});
            const bool drawn = target.at(1, 1) == 0xFFFFFFFF;
            EXPECT_EQ(drawn, clockwise ? c.clockwiseDrawn : c.counterClockwiseDrawn) << "clockwise " << clockwise;
        }
    }
}

}  // namespace
