// Clears and the point-sampled stretch copy: rectangles are right/bottom
// exclusive, clipped to the target, and the copy samples at destination
// pixel centres.
#include "raster/raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

TEST(Clear, ColourRectangleIsClippedAndExclusive) {
    struct Case {
        const char* name;
        raster::Rect rect;
        // The area that must change, half-open like rect. All zeros stand for no change, since no
        // x satisfies 0 <= x < 0.
        int left, top, right, bottom;  // what must change
    };
    const Case cases[] = {
        {"inside", {2, 1, 5, 3}, 2, 1, 5, 3},
        {"reaching past every side", {-4, -2, 40, 30}, 0, 0, 11, 7},
        {"empty", {3, 3, 3, 6}, 0, 0, 0, 0},
        {"inverted", {6, 4, 2, 1}, 0, 0, 0, 0},
        {"wholly outside", {20, 0, 30, 7}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Columns 11 and 12 are padding beyond the target's width. The loop below visits them too,
        // so a clear that ran to the pitch instead of the width would fail.
        std::vector<std::uint32_t> pixels(13 * 7, 0x11111111);  // pitch 13, width 11
        raster::clearColor({pixels.data(), 11, 7, 13}, c.rect, 0xFF336699);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x) {
                const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                EXPECT_EQ(pixels[std::size_t(y) * 13 + x], inside ? 0xFF336699u : 0x11111111u) << x << "," << y;
            }
    }
}

TEST(Clear, DepthValuesAreRoundedAndClamped) {
    struct Case {
        float z;
        std::uint16_t expected;
    };
    // A depth is z times 65535, rounded to nearest: 0.5 gives 32767.5 and so 32768, 0.25 gives
    // 16383.75 and so 16384. Values outside 0..1 take the nearer end, and NaN must give 0.
    const Case cases[] = {{1.0f, 65535}, {0.0f, 0}, {0.5f, 32768}, {0.25f, 16384}, {2.0f, 65535},
                          {-1.0f, 0},    {std::nanf(""), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        // The fill of 7 equals none of the expected depths, so both a missed pixel and a stray
        // write show.
        std::vector<std::uint16_t> depth(9 * 5, 7);
        raster::clearDepth({depth.data(), 9, 5, 9}, {1, 1, 8, 4}, c.z);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 9; ++x) {
                const bool inside = x >= 1 && x < 8 && y >= 1 && y < 4;
                EXPECT_EQ(depth[std::size_t(y) * 9 + x], inside ? c.expected : 7) << x << "," << y;
            }
    }
}

// Source pixels hold their own coordinates, so each destination pixel tells
// which source pixel it came from.
struct StretchCase {
    const char* name;
    // Size of the whole source image; its width is also the pitch handed to the copy.
    int srcW, srcH;
    raster::Rect src;
    int dstW, dstH;
    raster::Rect dst;
};

TEST(StretchCopy, SamplesAtDestinationCentres) {
    // In the 3x2 to 7x5 case the seven destination columns read source columns 1, 1, 2, 2, 2, 3,
    // 3. The third, for example, gives 2.5 * 3 / 7 = 1.07, hence 1 + 1 = 2.
    const StretchCase cases[] = {
        {"background 799x599 -> 792x566", 800, 600, {0, 0, 799, 599}, 792, 566, {0, 0, 792, 566}},
        {"enlarge 3x2 -> 7x5", 5, 4, {1, 1, 4, 3}, 9, 8, {1, 2, 8, 7}},
        {"shrink 9x7 -> 4x3", 10, 8, {0, 1, 9, 8}, 6, 5, {2, 1, 6, 4}},
        {"same size, offset", 6, 6, {1, 1, 5, 5}, 6, 6, {2, 0, 6, 4}},
        {"one column", 7, 3, {6, 0, 7, 3}, 5, 5, {0, 0, 5, 5}},
        // More runs than the copy keeps: mapped pixel by pixel.
        {"enlarge 50x3 -> 301x4", 52, 3, {2, 0, 52, 3}, 303, 4, {1, 0, 302, 4}},
        {"shrink 600x2 -> 251x2", 600, 2, {0, 0, 600, 2}, 251, 2, {0, 0, 251, 2}},
    };
    for (const StretchCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> src(std::size_t(c.srcW) * c.srcH);
        for (int y = 0; y < c.srcH; ++y)
            for (int x = 0; x < c.srcW; ++x) src[std::size_t(y) * c.srcW + x] = std::uint32_t(y << 16 | x);
        // Source rows stay below 600, so no source pixel can equal this fill and be mistaken for
        // an untouched one.
        std::vector<std::uint32_t> dst(std::size_t(c.dstW) * c.dstH, 0xDEADBEEF);
        raster::stretchCopy(src.data(), c.srcW, c.src, dst.data(), c.dstW, c.dst);
        const int sw = c.src.right - c.src.left, sh = c.src.bottom - c.src.top;
        const int dw = c.dst.right - c.dst.left, dh = c.dst.bottom - c.dst.top;
        for (int y = 0; y < c.dstH; ++y)
            for (int x = 0; x < c.dstW; ++x) {
                const std::uint32_t got = dst[std::size_t(y) * c.dstW + x];
                if (x < c.dst.left || x >= c.dst.right || y < c.dst.top || y >= c.dst.bottom) {
                    ASSERT_EQ(got, 0xDEADBEEFu) << x << "," << y;
                    continue;
                }
                // Multiplying before dividing keeps the product exact, so only the quotient is
                // rounded. For the last background column 791.5 * 799 / 792 is about 798.5, which
                // reads column 798.
                const int sx = c.src.left + int(std::floor((x - c.dst.left + 0.5) * sw / dw));
                const int sy = c.src.top + int(std::floor((y - c.dst.top + 0.5) * sh / dh));
                ASSERT_EQ(got, std::uint32_t(sy << 16 | sx)) << x << "," << y;
            }
    }
}

// Copied piece by piece through clip rectangles (bands, some reaching past
// the destination), a copy gives exactly the whole copy's pixels.
TEST(StretchCopy, ClippedPiecesMakeTheWholeCopy) {
    const StretchCase cases[] = {
        {"background 799x599 -> 792x566", 800, 600, {0, 0, 799, 599}, 792, 566, {0, 0, 792, 566}},
        {"enlarge 3x2 -> 70x50", 5, 4, {1, 1, 4, 3}, 90, 80, {1, 2, 71, 52}},
        {"shrink 90x70 -> 41x33", 100, 80, {0, 1, 90, 71}, 60, 50, {2, 1, 43, 34}},
    };
    for (const StretchCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> src(std::size_t(c.srcW) * c.srcH);
        // The multiplier is odd, so the products stay distinct modulo 2^32 and a sample from any
        // wrong source pixel changes the result.
        for (std::size_t i = 0; i < src.size(); ++i) src[i] = std::uint32_t(i * 2654435761u);
        // Both buffers start with the same fill, so the final comparison also catches a piece that
        // writes outside the destination rectangle.
        std::vector<std::uint32_t> whole(std::size_t(c.dstW) * c.dstH, 0x12345678), pieces = whole;
        raster::stretchCopy(src.data(), c.srcW, c.src, whole.data(), c.dstW, c.dst);
        // The 17x13 clip rectangles tile the target without overlap, from negative coordinates to
        // past its far sides. Both full rectangles are passed each time: the scale must come from
        // them and not from the clipped part, as many pieces begin in the middle of a repeated
        // source pixel.
        for (int ty = -16; ty < c.dstH + 16; ty += 13)
            for (int tx = -16; tx < c.dstW + 16; tx += 17)
                raster::stretchCopy(src.data(), c.srcW, c.src, pieces.data(), c.dstW, c.dst, {tx, ty, tx + 17, ty + 13});
        EXPECT_EQ(pieces, whole);
    }
}

TEST(StretchCopy, BackgroundNeverShowsTheExcludedColumnAndRow) {
    std::vector<std::uint32_t> src(800 * 600, 0);
    for (int y = 0; y < 600; ++y) src[std::size_t(y) * 800 + 799] = 0xFFFF0000;
    for (int x = 0; x < 800; ++x) src[std::size_t(599) * 800 + x] = 0xFFFF0000;
    // The fill is neither the background's 0 nor the border colour, so an unwritten pixel fails as
    // well.
    std::vector<std::uint32_t> dst(792 * 566, 1);
    raster::stretchCopy(src.data(), 800, {0, 0, 799, 599}, dst.data(), 792, {0, 0, 792, 566});
    for (std::uint32_t p : dst) ASSERT_EQ(p, 0u);
}

}  // namespace
