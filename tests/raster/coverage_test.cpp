// Coverage: the top-left fill rule, D3D9 pixel centres, culling by screen
// winding, and the incremental row walker against the exact reference.
#include "raster/pipeline.h"
#include "raster_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Division rounding towards minus infinity; d > 0.
std::int64_t floorDiv(std::int64_t n, std::int64_t d) {
    std::int64_t q = n / d;
    if ((n % d) != 0 && n < 0) --q;
    return q;
}

// The reference for the incremental walker: the pixels [*x0, *x1) of row y
// inside all three edges, solved exactly with integer division per row.
bool spanOfRow(const raster::Triangle& tri, int y, int* x0, int* x1) {
    std::int64_t lo = tri.minX, hi = tri.maxX;
    const std::int64_t rowY = std::int64_t(y) * raster::kSubpixelScale;
    for (int e = 0; e < 3; ++e) {
        // Along the row E(x) = A*256*x + K; solve E(x) >= 0 for integer x.
        const std::int64_t k = tri.edgeB[e] * rowY + tri.edgeC[e];
        const std::int64_t step = tri.edgeA[e] * raster::kSubpixelScale;
        if (step > 0) {
            const std::int64_t first = -floorDiv(k, step);  // ceil(-k / step)
            if (first > lo) lo = first;
        } else if (step < 0) {
            const std::int64_t last = floorDiv(k, -step);
            if (last < hi) hi = last;
        } else if (k < 0) {
            return false;
        }
    }
    if (lo > hi) return false;
    *x0 = int(lo);
    *x1 = int(hi) + 1;
    return true;
}

// Pixels a triangle covers, through setup and the incremental walker.
std::vector<std::pair<int, int>> covered(ScreenVertex a, ScreenVertex b, ScreenVertex c) {
    raster::Triangle tri;
    std::vector<std::pair<int, int>> pixels;
    if (!raster::setupTriangle(a, b, c, raster::Cull::None, kScissor, &tri)) return pixels;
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
                                   screen(coordinate(random), coordinate(random)), raster::Cull::None, kScissor, &tri))
            continue;
        std::vector<raster::Span> spans(std::size_t(tri.maxY - tri.minY + 1));
        const int count = raster::coverRows(tri, spans.data());
        int next = 0;
        for (int y = tri.minY; y <= tri.maxY; ++y) {
            int x0, x1;
            if (!spanOfRow(tri, y, &x0, &x1)) continue;
            ASSERT_LT(next, count);
            EXPECT_EQ(spans[next].y, y);
            EXPECT_EQ(spans[next].x0, x0);
            EXPECT_EQ(spans[next].x1, x1);
            ++next;
        }
        EXPECT_EQ(next, count);
    }
}

// A band's spans are the whole triangle's spans cut to the band, each still
// carrying its row's origin (where the pixel loop evaluates the attributes).
TEST(FillRule, TileSpansAreTheWholeSpansCut) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-20.0f, 84.0f);
    std::uniform_int_distribution<int> edge(-4, 70);
    for (int round = 0; round < 1000; ++round) {
        SCOPED_TRACE(round);
        raster::Triangle tri;
        if (!raster::setupTriangle(screen(coordinate(random), coordinate(random)),
                                   screen(coordinate(random), coordinate(random)),
                                   screen(coordinate(random), coordinate(random)), raster::Cull::None, kScissor, &tri))
            continue;
        std::vector<raster::Span> whole(64), cut(64);
        const int wholeCount = raster::coverRows(tri, whole.data());
        int left = edge(random), top = edge(random);
        const int right = left + 1 + edge(random) % 40, bottom = top + 1 + edge(random) % 40;
        cut.resize(std::size_t(std::max(bottom - top, 0)));
        const int count = raster::coverRows(tri, left, top, right, bottom, cut.data());
        std::vector<raster::Span> expected;
        for (int i = 0; i < wholeCount; ++i) {
            const raster::Span& s = whole[std::size_t(i)];
            const int x0 = std::max(s.x0, left), x1 = std::min(s.x1, right);
            EXPECT_EQ(s.origin, s.x0);
            if (s.y >= top && s.y < bottom && x0 < x1) expected.push_back({s.y, x0, x1, s.x0});
        }
        ASSERT_EQ(count, int(expected.size()));
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(cut[std::size_t(i)].y, expected[std::size_t(i)].y);
            EXPECT_EQ(cut[std::size_t(i)].x0, expected[std::size_t(i)].x0);
            EXPECT_EQ(cut[std::size_t(i)].x1, expected[std::size_t(i)].x1);
            EXPECT_EQ(cut[std::size_t(i)].origin, expected[std::size_t(i)].origin);
        }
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
        const char* name;
        raster::Cull cull;
        bool clockwiseDrawn, counterClockwiseDrawn;
    };
    const Case cases[] = {{"none", raster::Cull::None, true, true},
                          {"clockwise", raster::Cull::Clockwise, false, true},
                          {"counter-clockwise", raster::Cull::CounterClockwise, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool clockwise : {true, false}) {
            Target target(8, 8);
            raster::Context context;
            raster::DrawState state = rastertest::screenState(target);
            state.cull = c.cull;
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
