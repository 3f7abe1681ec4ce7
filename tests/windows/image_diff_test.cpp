// The comparison behind the check of the Windows build: what counts as
// agreeing, what the mask leaves out, and the refusals.
#include "image_diff.h"

#include <gtest/gtest.h>

namespace {

using imagediff::Figures;
using imagediff::Image;

// One colour everywhere, so a test spells out only the pixels it changes afterwards. The cast
// makes the size product a size_t: 4 by 1 gives 12 bytes.
Image Filled(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Image i;
    i.width = w;
    i.height = h;
    i.rgb.resize(static_cast<std::size_t>(w) * h * 3);
    for (std::size_t p = 0; p < i.rgb.size(); p += 3) {
        i.rgb[p] = r;
        i.rgb[p + 1] = g;
        i.rgb[p + 2] = b;
    }
    return i;
}

// The index counts pixels row by row, not bytes: index 2 writes bytes 6 to 8. It is not checked,
// so it must stay below width times height.
void SetPixel(Image* i, int index, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    i->rgb[3 * index] = r;
    i->rgb[3 * index + 1] = g;
    i->rgb[3 * index + 2] = b;
}

TEST(ImageDiffTest, CountsIdenticalWithinToleranceAndTheLargestChannelDifference) {
    const Image a = Filled(4, 1, 100, 100, 100);
    Image b = a;
    SetPixel(&b, 1, 106, 100, 94);  // at the tolerance in two channels: within
    SetPixel(&b, 2, 100, 107, 100);  // one channel past it
    SetPixel(&b, 3, 0, 100, 100);    // far off
    Figures f;
    std::string error;
    ASSERT_TRUE(imagediff::compare(a, b, nullptr, 6, &f, &error)) << error;
    EXPECT_EQ(f.compared, 4u);
    EXPECT_EQ(f.masked, 0u);
    EXPECT_EQ(f.identical, 1u);
    // Pixels 0 and 1: an identical pixel also counts as within the tolerance, so the two figures
    // overlap.
    EXPECT_EQ(f.within, 2u);
    // From the red of pixel 3, 100 against 0: pixels beyond the tolerance still feed the maximum.
    EXPECT_EQ(f.largest, 100);
    EXPECT_DOUBLE_EQ(imagediff::percent(f.within, f.compared), 50.0);
}

TEST(ImageDiffTest, TheMaskLeavesOutItsBlackPixelsOnly) {
    const Image a = Filled(3, 1, 10, 10, 10);
    Image b = Filled(3, 1, 200, 200, 200);
    Image mask = Filled(3, 1, 0, 0, 0);
    SetPixel(&mask, 2, 0, 0, 1);  // nearly black still counts
    SetPixel(&b, 2, 10, 10, 10);
    Figures f;
    std::string error;
    ASSERT_TRUE(imagediff::compare(a, b, &mask, 6, &f, &error)) << error;
    EXPECT_EQ(f.masked, 2u);
    EXPECT_EQ(f.compared, 1u);
    EXPECT_EQ(f.identical, 1u);
}

TEST(ImageDiffTest, RefusesPicturesOrMasksOfAnotherSize) {
    // Both shapes hold 8 pixels in 24 bytes, so comparing buffer lengths alone would not tell them
    // apart.
    const Image a = Filled(4, 2, 0, 0, 0);
    const Image b = Filled(2, 4, 0, 0, 0);
    Figures f;
    std::string error;
    EXPECT_FALSE(imagediff::compare(a, b, nullptr, 6, &f, &error));
    EXPECT_NE(error.find("4x2"), std::string::npos) << error;
    // The picture is compared with itself, so only the mask's shape can cause this refusal.
    EXPECT_FALSE(imagediff::compare(a, a, &b, 6, &f, &error));
}

TEST(ImageDiffTest, AFileThatIsNoPngIsAnErrorNotACrash) {
    Image i;
    std::string error;
    EXPECT_FALSE(imagediff::readPng("/nonexistent/capture.png", &i, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
