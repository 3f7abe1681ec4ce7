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
// both directions at once, rounded to nearest with halves up.
Image areaReference(const Image& src, int dw, int dh) {
    const std::uint64_t sw = std::uint64_t(src.width), sh = std::uint64_t(src.height);
    auto overlap = [](std::uint64_t i, std::uint64_t j, std::uint64_t s, std::uint64_t d) {
        // Destination pixel i covers [i*s, (i+1)*s), source pixel j [j*d, (j+1)*d).
        const std::uint64_t lo = std::max(i * s, j * d), hi = std::min((i + 1) * s, (j + 1) * d);
        return hi > lo ? hi - lo : 0;
    };
    Image out = picture(dw, dh, std::vector<std::uint32_t>(std::size_t(dw) * std::size_t(dh)));
    for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) {
            std::uint64_t sum[4] = {0, 0, 0, 0};
            for (std::uint64_t j = 0; j < sh; ++j) {
                const std::uint64_t wy = overlap(std::uint64_t(y), j, sh, std::uint64_t(dh));
                if (wy == 0) continue;
                for (std::uint64_t i = 0; i < sw; ++i) {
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

TEST(RoundUpPow2, Table) {
    const std::uint32_t cases[][2] = {{0, 1},       {1, 1},        {2, 2},         {3, 4},
                                      {60, 64},     {100, 128},    {256, 256},     {600, 1024},
                                      {800, 1024},  {16385, 32768}, {0x80000000u, 0x80000000u},
                                      {0x80000001u, 0x80000000u}, {0xFFFFFFFFu, 0x80000000u}};
    for (const auto& c : cases) EXPECT_EQ(image::roundUpPow2(c[0]), c[1]) << c[0];
}

}  // namespace
