// Picture operations behind the loaders: area resampling against a direct
// two-dimensional reference, point sampling, mip halving and power-of-two
// rounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "d3dx/image.h"

namespace {

using image::Image;

Image picture(int w, int h, std::vector<std::uint32_t> pixels) {
    Image img;
    img.width = w;
    img.height = h;
    img.pixels = std::move(pixels);
    return img;
}

Image randomPicture(int w, int h, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> px(std::size_t(w) * std::size_t(h));
    for (auto& p : px) p = rng();
    return picture(w, h, std::move(px));
}

// The area filter written the plain way: each destination pixel is the
// average of the source pixels under it, weighted by the overlapping area in
// both directions at once, rounded to nearest with halves up. Only the source
// pixels that can overlap are visited, so that pictures of a real size can be
// checked too.
Image areaReference(const Image& src, int dw, int dh) {
    const std::uint64_t sw = std::uint64_t(src.width), sh = std::uint64_t(src.height);
    auto overlap = [](std::uint64_t i, std::uint64_t j, std::uint64_t s, std::uint64_t d) {
        // Destination pixel i covers [i*s, (i+1)*s), source pixel j [j*d, (j+1)*d).
        const std::uint64_t lo = std::max(i * s, j * d), hi = std::min((i + 1) * s, (j + 1) * d);
        return hi > lo ? hi - lo : 0;
    };
    // Source pixels whose interval meets destination pixel i's.
    auto under = [](std::uint64_t i, std::uint64_t s, std::uint64_t d) {
        return std::pair{i * s / d, std::min(s, ((i + 1) * s + d - 1) / d)};
    };
    Image out = picture(dw, dh, std::vector<std::uint32_t>(std::size_t(dw) * std::size_t(dh)));
    for (int y = 0; y < dh; ++y) {
        const auto [j0, j1] = under(std::uint64_t(y), sh, std::uint64_t(dh));
        for (int x = 0; x < dw; ++x) {
            const auto [i0, i1] = under(std::uint64_t(x), sw, std::uint64_t(dw));
            std::uint64_t sum[4] = {0, 0, 0, 0};
            for (std::uint64_t j = j0; j < j1; ++j) {
                const std::uint64_t wy = overlap(std::uint64_t(y), j, sh, std::uint64_t(dh));
                if (wy == 0) continue;
                for (std::uint64_t i = i0; i < i1; ++i) {
                    const std::uint64_t w = wy * overlap(std::uint64_t(x), i, sw, std::uint64_t(dw));
                    const std::uint32_t v = src.pixels[j * sw + i];
                    for (int c = 0; c < 4; ++c) sum[c] += w * ((v >> (24 - 8 * c)) & 0xFF);
                }
            }
            const std::uint64_t total = sw * sh;
            std::uint32_t v = 0;
            for (int c = 0; c < 4; ++c) v |= std::uint32_t((sum[c] + total / 2) / total) << (24 - 8 * c);
            out.pixels[std::size_t(y) * std::size_t(dw) + std::size_t(x)] = v;
        }
    }
    return out;
}

struct SizeCase {
    int sw, sh, dw, dh;
};
// Shown by ctest and on failure in place of a byte dump.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh; }
std::string sizeName(const ::testing::TestParamInfo<SizeCase>& info) {
    const SizeCase& c = info.param;
    return std::to_string(c.sw) + "x" + std::to_string(c.sh) + "_to_" + std::to_string(c.dw) + "x" +
           std::to_string(c.dh);
}

class TriangleResample : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TriangleResample, MatchesTheDirectAreaAverage) {
    const SizeCase c = GetParam();
    const Image src = randomPicture(c.sw, c.sh, std::uint32_t(c.sw * 131 + c.sh * 7 + c.dw));
    Image out;
    image::resampleTriangle(src, c.dw, c.dh, &out);
    ASSERT_EQ(out.width, c.dw);
    ASSERT_EQ(out.height, c.dh);
    EXPECT_EQ(out.pixels, areaReference(src, c.dw, c.dh).pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TriangleResample,
    ::testing::Values(SizeCase{3, 1, 2, 1},     // shrink by a non-integer ratio
                      SizeCase{1, 1, 4, 3},     // one pixel fills everything
                      SizeCase{5, 3, 8, 4},     // the loader's power-of-two growth
                      SizeCase{7, 7, 2, 3},     // shrink unevenly
                      SizeCase{1, 9, 4, 1},     // grow one way, shrink the other
                      SizeCase{13, 11, 16, 16}, // many rows shared between destination rows
                      SizeCase{40, 30, 8, 6}),  // many source rows per destination row
    sizeName);

// Destination rows inside a larger buffer, as a locked surface's: rows
// `pitch` apart, with a guard value in every pixel outside them.
struct PitchedRows {
    static constexpr std::uint32_t kGuard = 0x5EC0DE5Eu;
    int width, height, pitch;
    std::vector<std::uint32_t> buffer;
    PitchedRows(int w, int h) : width(w), height(h), pitch(w + 3),
        buffer(std::size_t(pitch) * std::size_t(h + 1), kGuard) {}
    image::PixelRows rows() { return {buffer.data() + pitch, width, height, pitch}; }
    std::vector<std::uint32_t> inside() const {
        std::vector<std::uint32_t> px;
        for (int y = 0; y < height; ++y) {
            const auto row = buffer.begin() + std::ptrdiff_t(y + 1) * pitch;
            px.insert(px.end(), row, row + width);
        }
        return px;
    }
    bool guardsKept() const {
        std::size_t kept = 0;
        for (std::uint32_t v : buffer) kept += v == kGuard;
        return kept == buffer.size() - std::size_t(width) * std::size_t(height) || width * height == 0;
    }
};

// Filtering from rows into rows, as the loaders do straight into a locked
// surface: exactly the reference's pixels, nothing written outside the
// rows. The sizes cover growth and shrinking at random ratios, the
// background's 640x480 into 800x600, and pictures on both sides of 2^22
// pixels, where the exact division changes its method; white pictures give
// the largest sums.
TEST(TriangleResampleRows, MatchTheReferenceAtAnySize) {
    struct Case {
        int sw, sh, dw, dh;
        bool white;
    };
    std::vector<Case> cases = {
        {640, 480, 800, 600, false}, {640, 480, 800, 600, true}, {2048, 2048, 37, 29, false},
        {2048, 2048, 5, 3, true},    {2049, 2048, 33, 40, false}, {2049, 2048, 7, 9, true},
        {1, 1, 9, 7, true},          {300, 1, 7, 2, false},
    };
    std::mt19937 rng(21);
    for (int i = 0; i < 40; ++i) {
        std::uniform_int_distribution<int> side(1, 70);
        cases.push_back({side(rng), side(rng), side(rng), side(rng), false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.dw) + "x" +
                     std::to_string(c.dh) + (c.white ? " white" : ""));
        Image src = randomPicture(c.sw, c.sh, std::uint32_t(c.sw * 7 + c.dh));
        if (c.white) std::fill(src.pixels.begin(), src.pixels.end(), 0xFFFFFFFFu);
        PitchedRows dst(c.dw, c.dh);
        image::ImageRows rows(src);
        ASSERT_TRUE(image::resampleTriangle(rows, dst.rows()));
        EXPECT_EQ(dst.inside(), areaReference(src, c.dw, c.dh).pixels);
        EXPECT_TRUE(dst.guardsKept());
    }
}

TEST(ResampleRows, PointSamplingAndBadSizesIntoRows) {
    const Image src = randomPicture(7, 5, 4);
    PitchedRows dst(3, 4);
    image::ImageRows rows(src);
    ASSERT_TRUE(image::resamplePoint(rows, dst.rows()));
    std::vector<std::uint32_t> expected;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 3; ++x) expected.push_back(src.pixels[std::size_t((2 * y + 1) * 5 / 8 * 7 + (2 * x + 1) * 7 / 6)]);
    }
    EXPECT_EQ(dst.inside(), expected);
    EXPECT_TRUE(dst.guardsKept());

    // A destination without rows, or with a side out of range, is refused untouched.
    PitchedRows untouched(2, 2);
    for (auto [w, h] : {std::pair{0, 2}, std::pair{2, -1}, std::pair{(1 << 24) + 1, 1}}) {
        image::PixelRows bad = untouched.rows();
        bad.width = w;
        bad.height = h;
        EXPECT_FALSE(image::resampleTriangle(rows, bad));
        EXPECT_FALSE(image::resamplePoint(rows, bad));
    }
    image::PixelRows none = untouched.rows();
    none.pixels = nullptr;
    EXPECT_FALSE(image::resampleTriangle(rows, none));
    EXPECT_EQ(untouched.inside(), std::vector<std::uint32_t>(4, PitchedRows::kGuard));
}

TEST(TriangleResampleValues, WeighsByAreaAndFiltersAlpha) {
    // 3 -> 2: each destination pixel is two thirds of its outer pixel and one
    // third of the middle one. A keyed (transparent black) pixel darkens and
    // thins its neighbours.
    Image out;
    image::resampleTriangle(picture(3, 1, {0xFF000000, 0xFF5A5A5A, 0x00000000}), 2, 1, &out);
    EXPECT_EQ(out.pixels, (std::vector<std::uint32_t>{0xFF1E1E1E, 0x551E1E1E}));
}

TEST(TriangleResampleValues, SameSizeCopiesAndBadSizesGiveAnEmptyPicture) {
    const Image src = randomPicture(4, 3, 1);
    Image out;
    image::resampleTriangle(src, 4, 3, &out);
    EXPECT_EQ(out.pixels, src.pixels);

    for (auto [w, h] : {std::pair{0, 4}, std::pair{4, -1}, std::pair{1 << 25, 1}}) {
        Image o = picture(1, 1, {7});
        image::resampleTriangle(src, w, h, &o);
        EXPECT_EQ(o.width, 0);
        EXPECT_EQ(o.height, 0);
        EXPECT_TRUE(o.pixels.empty());
        o = picture(1, 1, {7});
        image::resamplePoint(src, w, h, &o);
        EXPECT_TRUE(o.pixels.empty());
    }
    // A picture whose pixel count does not match its sides is not read.
    Image broken = picture(4, 4, {1, 2, 3});
    image::resampleTriangle(broken, 2, 2, &out);
    EXPECT_TRUE(out.pixels.empty());
}

TEST(PointResample, TakesThePixelUnderEachDestinationCentre) {
    Image out;
    image::resamplePoint(picture(4, 1, {10, 11, 12, 13}), 2, 1, &out);
    EXPECT_EQ(out.pixels, (std::vector<std::uint32_t>{11, 13}));
    image::resamplePoint(picture(2, 2, {1, 2, 3, 4}), 3, 3, &out);
    EXPECT_EQ(out.pixels, (std::vector<std::uint32_t>{1, 2, 2, 3, 4, 4, 3, 4, 4}));
}

TEST(HalveBox, AveragesBlocksDownToOnePixel) {
    // 4x2 -> 2x1: two 2x2 blocks, rounded to nearest (halves up).
    Image out;
    image::halveBox(picture(4, 2, {0x00000000, 0x04040404, 0xFF000000, 0xFF0000FF,
                                   0x01010101, 0x01010101, 0xFF000000, 0xFF0000FF}),
                    &out);
    EXPECT_EQ(out.width, 2);
    EXPECT_EQ(out.height, 1);
    EXPECT_EQ(out.pixels, (std::vector<std::uint32_t>{0x02020202, 0xFF000080}));

    // A one-pixel-thin side halves the other one with 1x2 blocks.
    image::halveBox(picture(1, 4, {0, 2, 0xFF, 0xFF}), &out);
    EXPECT_EQ(out.pixels, (std::vector<std::uint32_t>{1, 0xFF}));

    // The chain of an 8x2 picture: 4x1, 2x1, 1x1, then 1x1 again.
    Image level = randomPicture(8, 2, 3);
    const int expected[][2] = {{4, 1}, {2, 1}, {1, 1}, {1, 1}};
    for (const auto& e : expected) {
        Image next;
        image::halveBox(level, &next);
        EXPECT_EQ(next.width, e[0]);
        EXPECT_EQ(next.height, e[1]);
        EXPECT_EQ(next.pixels.size(), std::size_t(e[0] * e[1]));
        level = next;
    }
}

TEST(HalveBox, RowsIntoRowsAsFromOneLockedLevelToTheNext) {
    for (auto [w, h] : {std::pair{9, 6}, std::pair{1, 5}, std::pair{6, 1}, std::pair{1, 1}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const Image src = randomPicture(w, h, std::uint32_t(w * 3 + h));
        Image expected;
        image::halveBox(src, &expected);
        // The source in a pitched buffer too, with guards that must not be read into the result.
        PitchedRows source(w, h);
        const image::PixelRows in = source.rows();
        for (int y = 0; y < h; ++y) std::copy_n(src.pixels.begin() + std::ptrdiff_t(y) * w, w, in.row(y));
        PitchedRows dst(expected.width, expected.height);
        image::halveBox(image::ConstPixelRows{in.pixels, in.width, in.height, in.pitch}, dst.rows());
        EXPECT_EQ(dst.inside(), expected.pixels);
        EXPECT_TRUE(dst.guardsKept());
    }
}

TEST(RoundUpPow2, Table) {
    const std::uint32_t cases[][2] = {{0, 1},       {1, 1},        {2, 2},         {3, 4},
                                      {60, 64},     {100, 128},    {256, 256},     {600, 1024},
                                      {800, 1024},  {16385, 32768}, {0x80000000u, 0x80000000u},
                                      {0x80000001u, 0x80000000u}, {0xFFFFFFFFu, 0x80000000u}};
    for (const auto& c : cases) EXPECT_EQ(image::roundUpPow2(c[0]), c[1]) << c[0];
}

}  // namespace
