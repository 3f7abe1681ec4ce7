// Bitmap decoding: every header and pixel format the loader accepts, the
// malformed files it must refuse without touching its output, the size caps
// and file reading.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "d3dx/image.h"
#include "d3dx/bmp_writer.h"

#include "allocation_hook.h"

// Records the largest single allocation made while armed, so a test can show
// that a refused file did not get its claimed picture allocated first.
namespace {
// Acts as the arm switch for the recorder. The oversized-claims test turns it on just around its
// decoder calls, so allocations made while building files or reporting results are not counted.
std::atomic<bool> gTrackAllocations{false};
std::atomic<std::size_t> gLargestAllocation{0};
}  // namespace

// Defined outside the unnamed namespaces, so it has external linkage and can be called from
// another translation unit. It touches only atomics and allocates nothing, so recording an
// allocation does not cause another one.
void onAllocation(std::size_t n) {
    if (!gTrackAllocations.load(std::memory_order_relaxed)) return;
    std::size_t seen = gLargestAllocation.load(std::memory_order_relaxed);
    // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends once n
    // is stored or a value at least as large is there. With n 300 and seen 100, another thread
    // storing 500 makes seen 500 and the loop stops.
    while (n > seen && !gLargestAllocation.compare_exchange_weak(seen, n)) {
    }
}

namespace {

using bmptest::BmpSpec;
using bmptest::buildBmp;
using bmptest::rows;
using image::Image;
using image::Status;

// Colours are 0xAARRGGBB. C has three different channel bytes, so a decoder that swaps channels
// cannot pass by chance as it could with white or black.
constexpr std::uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF;
constexpr std::uint32_t W = 0xFFFFFFFF, K = 0xFF000000, C = 0xFF123456;
constexpr std::uint32_t kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;

// Lets 16-bit pixels be written as values in the tables. The result is not padded to a row;
// callers pass it through rows() for that.
std::vector<std::uint8_t> le16(std::initializer_list<std::uint16_t> v) {
    std::vector<std::uint8_t> out;
    for (auto x : v) bmptest::put16(&out, x);
    return out;
}
std::vector<std::uint8_t> le32(std::initializer_list<std::uint32_t> v) {
    std::vector<std::uint8_t> out;
    for (auto x : v) bmptest::put32(&out, x);
    return out;
}

// 3x2 in 24 bits: top row R G B, bottom row W K C; stored bottom row first.
const std::vector<std::uint8_t> kBgrBottom = {0xFF, 0xFF, 0xFF, 0, 0, 0, 0x56, 0x34, 0x12};
// Each pixel is stored blue, green, red, so 0, 0, 0xFF is red. A row is 9 bytes and takes 3 bytes
// of padding to reach a multiple of four.
const std::vector<std::uint8_t> kBgrTop = {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0};
// Must be defined above kVariants, which copies it while being initialised. Objects in one source
// file are initialised in the order they are written.
const std::vector<std::uint32_t> kRgbPicture = {R, G, B, W, K, C};

// Leaves bpp at the BmpSpec default, which the 24-bit cases rely on. Only the header size varies,
// so one picture serves the core, info, V4 and V5 headers.
BmpSpec rgb24(std::uint32_t headerSize) {
    BmpSpec s;
    s.headerSize = headerSize;
    s.width = 3;
    s.height = 2;
    s.pixels = rows({kBgrBottom, kBgrTop});
    return s;
}

// Takes the pixel bytes as they are: uncompressed callers pad them with rows(), and RLE callers
// hand over the raw stream.
BmpSpec paletted(std::uint16_t bpp, int width, int height, std::vector<std::uint8_t> pixels) {
    BmpSpec s;
    s.bpp = bpp;
    s.width = width;
    s.height = height;
    // Entries are 0xRRGGBB, with no alpha. None of them is black, so a black pixel in a result
    // shows that an index was out of range and was not looked up.
    s.palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x123456, 0x808080, 0x010203, 0xABCDEF};
    s.pixels = std::move(pixels);
    return s;
}
// The same palette as decoded, made opaque. The order must follow the palette in paletted(), since
// expected pixels are written as P[index].
const std::uint32_t P[8] = {R, G, B, W, C, 0xFF808080, 0xFF010203, 0xFFABCDEF};

// One accepted file and the picture it must give. The spec is built by a function when the test
// runs, so a case can adjust a base spec in a few lines.
struct Variant {
    const char* name;
    std::function<BmpSpec()> make;
    int width, height;
    std::vector<std::uint32_t> expected;  // top row first
    bool hasAlpha;
};

const Variant kVariants[] = {
    {"info 24-bit bottom-up", [] { return rgb24(40); }, 3, 2, kRgbPicture, false},
    {"info 24-bit top-down",
     [] {
         BmpSpec s = rgb24(40);
         // A negative height means the top row is stored first, so the rows are swapped as well
         // and the expected picture stays the same.
         s.height = -2;
         s.pixels = rows({kBgrTop, kBgrBottom});
         return s;
     },
     3, 2, kRgbPicture, false},
    {"core 24-bit", [] { return rgb24(12); }, 3, 2, kRgbPicture, false},
    {"V4 24-bit", [] { return rgb24(108); }, 3, 2, kRgbPicture, false},
    {"V5 24-bit skips its palette and a gap before bfOffBits",
     [] {
         BmpSpec s = rgb24(124);
         s.clrUsed = 2;
         s.palette = {0x111111, 0x222222};
         // The headers end at 138 and the two palette entries at 146, but the pixels start at 152.
         // A decoder that worked out the start from the header sizes would read the wrong bytes.
         s.offBits = 14 + 124 + 8 + 6;
         return s;
     },
     3, 2, kRgbPicture, false},
    {"core 8-bit, short palette of RGBTRIPLEs",
     [] {
         // Core palette entries take 3 bytes, so eight of them fill 24 bytes where a full table
         // would fill 768. Indices 0 1 2 are the top row and give R G B.
         BmpSpec s = paletted(8, 3, 2, rows({{3, 4, 0}, {0, 1, 2}}));
         s.headerSize = 12;
         return s;  // 8 entries where 256 are implied: the pixels follow them
     },
     3, 2, {R, G, B, W, C, R}, false},
    {"info 1-bit, row crossing a byte",
     [] { return paletted(1, 10, 1, rows({{0xA0, 0xC0}})); }, 10, 1,
     {G, R, G, R, R, R, R, R, G, G}, false},
    {"info 4-bit, indices past the used palette are black",
     [] {
         // The high nibble is the left pixel: 0x01, 0x50 gives indices 0, 1 and 5. With clrUsed at
         // 2, index 5 must come out black although its entry exists.
         BmpSpec s = paletted(4, 3, 1, rows({{0x01, 0x50}}));
         s.clrUsed = 2;
         return s;  // entry 5 is in the file but not in use
     },
     3, 1, {R, G, K}, false},
    {"info 8-bit, index past the palette is black",
     [] { return paletted(8, 2, 2, rows({{7, 200}, {4, 3}})); }, 2, 2, {C, W, P[7], K}, false},
    {"16-bit X1R5G5B5, top bit ignored, 5 bits widened by replication",
     [] {
         BmpSpec s;
         s.bpp = 16;
         s.width = 4;
         // 0xC210 has the top bit set and 16 in each channel. Replication gives 16 * 8 + 16 / 4 =
         // 132, which is 0x84, and the top bit leaves no trace.
         s.pixels = rows({le16({0x7C00, 0x03E0, 0x001F, 0xC210})});
         return s;
     },
     4, 1, {R, G, B, 0xFF848484}, false},
    {"16-bit 565 bit fields after the info header",
     [] {
         BmpSpec s;
         s.bpp = 16;
         s.width = 4;
         s.compression = kBiBitfields;
         s.masks = {0xF800, 0x07E0, 0x001F};
         // One step of each channel: 1/31 widens to 8, 1/63 to 4.
         s.pixels = rows({le16({0xF800, 0x07E0, 0x001F, 0x0821})});
         return s;
     },
     4, 1, {R, G, B, 0xFF080408}, false},
    {"16-bit 1555 in a 56-byte header has alpha",
     [] {
         BmpSpec s;
         s.headerSize = 56;
         s.bpp = 16;
         s.width = 2;
         s.compression = kBiBitfields;
         // The fourth mask is the alpha bit. 0xFC00 has it set and becomes opaque red; 0x001F has
         // it clear and becomes alpha 0 while its blue stays 0xFF, so colour is not multiplied by
         // alpha.
         s.masks = {0x7C00, 0x03E0, 0x001F, 0x8000};
         s.pixels = rows({le16({0xFC00, 0x001F})});
         return s;
     },
     2, 1, {R, 0x000000FF}, true},
    {"32-bit BI_RGB: top byte unused, opaque",
     [] {
         BmpSpec s;
         s.bpp = 32;
         s.width = 2;
         // The top bytes 0x12 and 0x00 must both turn into 0xFF, and hasAlpha must stay false.
         s.pixels = le32({0x12FF0000, 0x00123456});
         return s;
     },
     2, 1, {R, C}, false},
    {"32-bit V4 bit fields with an alpha mask",
     [] {
         BmpSpec s;
         s.headerSize = 108;
         s.bpp = 32;
         s.width = 2;
         s.compression = kBiBitfields;
         s.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
         // These masks match the output layout, so the values pass through unchanged, including
         // the white under alpha 0.
         s.pixels = le32({0x80102030, 0x00FFFFFF});
         return s;
     },
     2, 1, {0x80102030, 0x00FFFFFF}, true},
    {"32-bit V5 bit fields in RGBA order",
     [] {
         BmpSpec s;
         s.headerSize = 124;
         s.bpp = 32;
         s.width = 1;
         s.compression = kBiBitfields;
         s.masks = {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF};
         // Red is in the top byte and alpha in the lowest, so 0x10203040 has alpha 0x40 and must
         // be reordered to 0x40102030.
         s.pixels = le32({0x10203040});
         return s;
     },
     1, 1, {0x40102030}, true},
    {"32-bit 10-10-10 masks in a 52-byte header keep their top bits",
     [] {
         BmpSpec s;
         s.headerSize = 52;
         s.bpp = 32;
         s.width = 1;
         s.compression = kBiBitfields;
         s.masks = {0x3FF00000, 0x000FFC00, 0x000003FF};
         // Red is 0x3FF and becomes 0xFF, green is 0x200 and becomes 0x80, and blue is 1, which is
         // lost when the low two bits are dropped.
         s.pixels = le32({0x3FF80001});
         return s;
     },
     1, 1, {0xFFFF8000}, false},
    {"RLE8: runs, absolute runs, delta, end of line and picture",
     [] {
         // The picture ends with the cursor at x 3 of the top row. That last pixel is written by
         // no code and stays index 0, red, like the one skipped by the delta.
         BmpSpec s = paletted(8, 4, 3,
                              {4, 1, 0, 0,               // bottom: 1 1 1 1
                               0, 3, 2, 3, 1, 0, 1, 2, 0, 0,  // absolute 2 3 1 (padded), run 2
                               0, 2, 1, 0, 2, 3, 0, 1});  // skip one, 3 3, end
         s.compression = kBiRle8;
         return s;
     },
     4, 3, {R, W, W, R, B, W, G, B, G, G, G, G}, false},
    {"RLE8: delta up two rows; skipped pixels are index 0",
     [] {
         // After one pixel the cursor is at x 1. The delta 0, 2 keeps that x and goes up two rows,
         // so index 6 lands in the right column of the top row.
         BmpSpec s = paletted(8, 2, 3, {1, 5, 0, 2, 0, 2, 1, 6, 0, 1});
         s.compression = kBiRle8;
         return s;
     },
     2, 3, {R, P[6], R, R, P[5], R}, false},
    {"RLE8: stream ending after the last row without end-of-picture",
     [] {
         // The second end of line moves the cursor just past the top row. The picture is then
         // complete, so running out of data there is accepted.
         BmpSpec s = paletted(8, 1, 2, {1, 2, 0, 0, 1, 3, 0, 0});
         s.compression = kBiRle8;
         return s;
     },
     1, 2, {W, B}, false},
    {"RLE4: alternating nibbles and packed absolute runs",
     [] {
         // The run 5, 0x12 alternates its nibbles: 1 2 1 2 1. The absolute run of 3 takes indices
         // 3 4 5 from two bytes, already a whole word, so no padding byte follows.
         BmpSpec s = paletted(4, 5, 2, {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 2, 0x67, 0, 1});
         s.compression = kBiRle4;
         return s;
     },
     5, 2, {W, C, P[5], P[6], P[7], G, B, G, B, G}, false},
    {"RLE4: odd absolute run padded to a word",
     [] {
         // Three nibbles fill a byte and a half. The low nibble of 0x30 is filler, and the next
         // code starts at the byte after it.
         BmpSpec s = paletted(4, 4, 1, {0, 3, 0x12, 0x30, 1, 0x77, 0, 1});
         s.compression = kBiRle4;
         return s;
     },
     4, 1, {G, B, W, P[7]}, false},
};

// Decodes each variant in three ways that must agree: the whole picture at once, row by row, and
// row by row with a colour key.
TEST(DecodeBmp, DecodesEveryVariant) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        const auto file = buildBmp(v.make());
        Image img;
        ASSERT_EQ(image::decodeBmp(file.data(), file.size(), &img), Status::Ok);
        EXPECT_EQ(img.width, v.width);
        EXPECT_EQ(img.height, v.height);
        EXPECT_EQ(img.hasAlpha, v.hasAlpha);
        EXPECT_EQ(img.pixels, v.expected);

        // Read a row at a time, bottom row first (the resampler's order is
        // top down, and a row may be asked for again): the same pixels.
        image::BmpRows reader;
        ASSERT_EQ(reader.open(file.data(), file.size()), Status::Ok);
        EXPECT_EQ(reader.width(), v.width);
        EXPECT_EQ(reader.height(), v.height);
        EXPECT_EQ(reader.hasAlpha(), v.hasAlpha);
        EXPECT_EQ(reader.stored(), img.stored);
        std::vector<std::uint32_t> rowsRead(v.expected.size());
        for (int y = v.height - 1; y >= 0; --y) {
            const std::uint32_t* row = reader.row(y);
            // Each row is copied out before the next is requested, so the test does not depend on
            // an earlier row pointer staying valid.
            std::copy(row, row + v.width, rowsRead.begin() + std::ptrdiff_t(y) * v.width);
        }
        EXPECT_EQ(rowsRead, v.expected);

        // Keyed on the first pixel's colour: as applyColorKey on the picture.
        reader.setColorKey(v.expected[0]);
        // Changes the picture in place, so it has to come after the comparisons with the unkeyed
        // pixels above.
        image::applyColorKey(&img, v.expected[0]);
        // The same reader goes back over rows it has already delivered, this time top down, and
        // the key set in between must apply to them.
        for (int y = 0; y < v.height; ++y) {
            const std::uint32_t* row = reader.row(y);
            std::copy(row, row + v.width, rowsRead.begin() + std::ptrdiff_t(y) * v.width);
        }
        EXPECT_EQ(rowsRead, img.pixels);
    }
}

// Every file here must be refused, with the output left exactly as it was.
struct Malformed {
    const char* name;
    std::function<std::vector<std::uint8_t>()> make;
};

// The malformed entries count on the default 4 x 2 size. The stream 5, 1 writes five pixels into a
// row of four, and the delta 0, 3 climbs three rows in a picture of two.
BmpSpec rle8(std::vector<std::uint8_t> stream, int width = 4, int height = 2) {
    BmpSpec s = paletted(8, width, height, std::move(stream));
    s.compression = kBiRle8;
    return s;
}
BmpSpec bitfields16(std::vector<std::uint32_t> masks) {
    BmpSpec s;
    // Three masks follow a 40-byte header; a fourth, for alpha, needs the 56-byte header that has
    // a field for it.
    s.headerSize = masks.size() > 3 ? 56 : 40;
    s.bpp = 16;
    s.width = 2;
    s.compression = kBiBitfields;
    s.masks = std::move(masks);
    // Two 16-bit pixels make exactly 4 bytes, so the row needs no padding.
    s.pixels = {1, 2, 3, 4};
    return s;
}
template <typename F>
std::function<std::vector<std::uint8_t>()> shape(F edit) {
    // Starts from a picture that decodes, so the edit supplies the reason for refusal. The edit is
    // captured by value because the returned function runs after shape() has returned.
    return [edit] {
        BmpSpec s = rgb24(40);
        edit(s);
        return buildBmp(s);
    };
}
// bfOffBits written into a finished file: the builder would pad the file out
// to the offset it is given.
std::vector<std::uint8_t> withOffBits(std::vector<std::uint8_t> f, std::uint32_t off) {
    // The offset is the little-endian 32-bit field at byte 10, so 0xFFFFFFF0 is written as F0 FF
    // FF FF. The vector is taken by value, so the caller's copy stays as it was.
    for (int i = 0; i < 4; ++i) f[10 + i] = std::uint8_t(off >> (8 * i));
    return f;
}
std::function<std::vector<std::uint8_t>()> file(BmpSpec s) {
    return [s] { return buildBmp(s); };
}

const Malformed kMalformed[] = {
    {"empty", [] { return std::vector<std::uint8_t>{}; }},
    {"shorter than the file header", [] { return std::vector<std::uint8_t>{'B', 'M', 0, 0}; }},
    {"bad magic", shape([](BmpSpec& s) { s.magic[1] = 'A'; })},
    {"unknown header size", shape([](BmpSpec& s) { s.headerSize = 64; })},
    {"header cut short",
     [] {
         auto f = buildBmp(rgb24(124));
         // Leaves 60 bytes of a header that claims 124. That would be enough for a 40-byte header,
         // so the length has to be checked against the claimed size.
         f.resize(14 + 60);
         return f;
     }},
    {"width 0", shape([](BmpSpec& s) { s.width = 0; })},
    {"negative width", shape([](BmpSpec& s) { s.width = -3; })},
    {"height 0", shape([](BmpSpec& s) { s.height = 0; })},
    {"core height 0", shape([](BmpSpec& s) { s.headerSize = 12; s.height = 0; })},
    {"two planes", shape([](BmpSpec& s) { s.planes = 2; })},
    {"2 bits per pixel", shape([](BmpSpec& s) { s.bpp = 2; })},
    {"0 bits per pixel", shape([](BmpSpec& s) { s.bpp = 0; })},
    {"RLE8 at 4 bits", shape([](BmpSpec& s) { s.bpp = 4; s.compression = kBiRle8; })},
    {"RLE4 at 8 bits", shape([](BmpSpec& s) { s.bpp = 8; s.compression = kBiRle4; })},
    {"bit fields at 24 bits", shape([](BmpSpec& s) { s.compression = kBiBitfields; })},
    {"bit fields at 8 bits", shape([](BmpSpec& s) { s.bpp = 8; s.compression = kBiBitfields; })},
    {"JPEG", shape([](BmpSpec& s) { s.compression = 4; })},
    {"PNG", shape([](BmpSpec& s) { s.compression = 5; })},
    {"unknown compression", shape([](BmpSpec& s) { s.compression = 0x7FFFFFFF; })},
    {"top-down RLE", [] { auto s = rle8({0, 1}); s.height = -2; return buildBmp(s); }},
    {"pixel data one byte short",
     [] {
         // The last stored row is 9 bytes of pixels and 3 of padding, so the fourth byte removed
         // belongs to the last pixel.
         auto f = buildBmp(rgb24(40));
         f.pop_back();
         f.pop_back();
         f.pop_back();
         f.pop_back();  // the padding of the last row may go; its pixels may not
         return f;
     }},
    {"palette and pixels past the end",
     [] {
         auto s = paletted(8, 2, 1, {});
         s.clrUsed = 256;
         // Puts the pixels right after a full table of 256 four-byte entries, at 1078, while no
         // pixel bytes are supplied.
         s.offBits = 14 + 40 + 1024;
         return buildBmp(s);
     }},
    {"bfOffBits past the end", [] { return withOffBits(buildBmp(rgb24(40)), 0xFFFFFFF0u); }},
    {"bfOffBits at the end", [] {
         auto f = buildBmp(rgb24(40));
         // An offset equal to the file size is not beyond the end, yet leaves no bytes for pixels.
         // Checking the offset alone would let it through.
         return withOffBits(f, std::uint32_t(f.size()));
     }},
    {"bfOffBits inside the header", shape([](BmpSpec& s) { s.offBits = 20; })},
    {"bit-field masks missing after the header",
     [] {
         auto f = buildBmp(bitfields16({}));
         // Leaves 8 bytes after the header where the three masks need 12.
         f.resize(14 + 40 + 8);
         return f;
     }},
    {"zero green mask", file(bitfields16({0xF800, 0, 0x1F}))},
    {"overlapping masks", file(bitfields16({0xF800, 0x0FE0, 0x1F}))},
    {"non-contiguous mask", file(bitfields16({0xF00F, 0x07E0, 0x0010}))},
    {"mask beyond the pixel's 16 bits", file(bitfields16({0x1F0000, 0x07E0, 0x1F}))},
    {"alpha mask overlapping red", file(bitfields16({0x7C00, 0x03E0, 0x1F, 0xC000}))},
    {"RLE run past the row", file(rle8({5, 1, 0, 1}))},
    {"RLE run past the picture", file(rle8({4, 1, 0, 0, 4, 1, 0, 0, 1, 1, 0, 1}))},
    {"RLE absolute run past the row", file(rle8({0, 5, 1, 1, 1, 1, 1, 0, 0, 1}))},
    {"RLE absolute run cut short", file(rle8({0, 4, 1, 1}))},
    {"RLE delta past the picture", file(rle8({0, 2, 0, 3, 0, 1}))},
    {"RLE delta past the row", file(rle8({0, 2, 5, 0, 0, 1}))},
    {"RLE delta cut short", file(rle8({0, 0, 0, 2, 1}))},
    {"RLE data ending before the picture does", file(rle8({4, 1, 0, 0, 2, 1}))},
    {"RLE end of line after the last row", file(rle8({0, 0, 0, 0, 0, 0, 0, 1}))},
    {"RLE4 run past the row", [] { auto s = rle8({5, 0x11, 0, 1}); s.bpp = 4; s.compression = kBiRle4; return buildBmp(s); }},
};

TEST(DecodeBmp, RefusesMalformedFilesAndLeavesOutputUntouched) {
    for (const Malformed& m : kMalformed) {
        SCOPED_TRACE(m.name);
        const auto f = m.make();
        Image img;
        // Marker values that fit no real picture: 7 x 9 with a single pixel. Any write to the
        // output before the refusal changes one of them.
        img.width = 7;
        img.height = 9;
        img.hasAlpha = true;
        img.pixels = {0xDEADBEEF};
        EXPECT_EQ(image::decodeBmp(f.data(), f.size(), &img), Status::InvalidData);
        EXPECT_EQ(img.width, 7);
        EXPECT_EQ(img.height, 9);
        EXPECT_TRUE(img.hasAlpha);
        EXPECT_EQ(img.pixels, std::vector<std::uint32_t>{0xDEADBEEF});
        image::BmpRows reader;
        EXPECT_EQ(reader.open(f.data(), f.size()), Status::InvalidData);
        // A failed open must not leave the refused file's size in the reader.
        EXPECT_EQ(reader.width(), 0);
    }
}

// Checks both the size caps and the order of work: a refusal has to come before memory is reserved
// for the claimed picture.
TEST(DecodeBmp, OversizedClaimsFailWithoutAllocatingThePicture) {
    const struct {
        const char* name;
        std::int32_t width, height;
        std::uint16_t bpp;
        std::uint32_t compression;
        // Read as RLE, the default bytes 0, 1 are a valid end of picture. The RLE case with too
        // many pixels can therefore be refused for its size alone.
        std::vector<std::uint8_t> pixels = {0, 1, 0, 1, 0, 0, 0, 0};
    } cases[] = {
        {"100000 x 100000", 100000, 100000, 24, 0},
        {"one past the widest side", 16385, 1, 24, 0},
        {"one past the tallest side, top-down", 1, -16385, 24, 0},
        {"sides allowed, too many pixels", 4097, 4096, 32, 0},
        {"RLE with too many pixels", 16384, 1025, 8, kBiRle8},
        {"most negative height", 1, INT32_MIN, 24, 0},
        {"within the caps but no data for it", 16384, 1024, 32, 0},
        {"within the caps, 1 bit, no data", 16384, 1024, 1, 0},
        // A well-formed RLE stream this short may describe the whole picture;
        // a broken one must be found out before the picture is allocated.
        {"within the caps, RLE stream cut short", 16384, 1024, 8, kBiRle8, {255, 1, 0, 2, 7}},
        {"within the caps, RLE run past the row at the end", 16384, 1024, 8, kBiRle8,
         {0, 2, 255, 255, 0, 2, 255, 255, 0, 0, 0, 2, 255, 0, 5, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BmpSpec s;
        s.width = c.width;
        s.height = c.height;
        s.bpp = c.bpp;
        s.compression = c.compression;
        s.pixels = c.pixels;
        const auto f = buildBmp(s);
        Image img;
        // Reset while recording is off, so that each case measures its own largest allocation.
        gLargestAllocation = 0;
        gTrackAllocations = true;
        const Status st = image::decodeBmp(f.data(), f.size(), &img);
        image::BmpRows reader;
        const Status opened = reader.open(f.data(), f.size());
        gTrackAllocations = false;
        EXPECT_EQ(st, Status::InvalidData);
        EXPECT_EQ(opened, Status::InvalidData);
        // The limit is 64 KiB, while 16384 x 1024 pixels at 4 bytes each need 64 MiB. Even one
        // decoded row of 16384 pixels is exactly 65536 bytes and would fail this check.
        EXPECT_LT(gLargestAllocation.load(), std::size_t(1) << 16);
        EXPECT_TRUE(img.pixels.empty());
    }
}

// The counterpart of the refused sides: the limit itself is allowed. The last pixel is checked to
// show that the row was decoded to its end.
TEST(DecodeBmp, LargestSideIsAccepted) {
    BmpSpec s;
    s.width = image::kMaxSide;
    s.bpp = 8;
    s.palette = {0x0000FF};
    s.pixels.assign(image::kMaxSide, 0);
    const auto f = buildBmp(s);
    Image img;
    ASSERT_EQ(image::decodeBmp(f.data(), f.size(), &img), Status::Ok);
    EXPECT_EQ(img.width, image::kMaxSide);
    EXPECT_EQ(img.pixels.back(), B);
}

TEST(ColorKey, KeysOnlyTheExactColourInAll32Bits) {
    Image img;
    img.width = 5;
    img.height = 1;
    // The third pixel has the key's colour but alpha 0 and must survive, so alpha takes part in
    // the match. Matching pixels become 0, which is transparent black.
    img.pixels = {0xFFFF0000, 0xFFFE0000, 0x00FF0000, 0xFFFF0001, 0xFFFF0000};
    image::applyColorKey(&img, 0xFFFF0000);
    EXPECT_EQ(img.pixels, (std::vector<std::uint32_t>{0, 0xFFFE0000, 0x00FF0000, 0xFFFF0001, 0}));
}

TEST(ColorKey, LowDepthPureRedWidensToTheKey) {
    // 565 and 555 pure red widen to 0xFFFF0000 and are keyed; one step
    // darker is not.
    BmpSpec s;
    s.bpp = 16;
    s.width = 3;
    s.compression = kBiBitfields;
    s.masks = {0xF800, 0x07E0, 0x001F};
    // 0xF000 has red 30, which widens to 30 * 8 + 30 / 4 = 247, or 0xF7, and so misses the key.
    s.pixels = rows({le16({0xF800, 0xF000, 0x07E0})});
    BmpSpec x555;
    x555.bpp = 16;
    x555.width = 2;
    x555.pixels = rows({le16({0x7C00, 0x7800})});
    for (const auto& [shape, keyed] : {std::pair{s, std::vector<std::uint32_t>{0, 0xFFF70000, G}},
                                      std::pair{x555, std::vector<std::uint32_t>{0, 0xFFF70000}}}) {
        const auto f = buildBmp(shape);
        Image img;
        ASSERT_EQ(image::decodeBmp(f.data(), f.size(), &img), Status::Ok);
        image::applyColorKey(&img, 0xFFFF0000);
        EXPECT_EQ(img.pixels, keyed);
        // The row reader keys the same pixels as it decodes them.
        image::BmpRows reader;
        ASSERT_EQ(reader.open(f.data(), f.size()), Status::Ok);
        reader.setColorKey(0xFFFF0000);
        const std::uint32_t* row = reader.row(0);
        // Both pictures are one row high, so the number of expected pixels is also the row's
        // width.
        EXPECT_EQ(std::vector<std::uint32_t>(row, row + keyed.size()), keyed);
    }
}

// Gives each test its own directory and removes it afterwards. Files must be named through path(),
// since rmdir only removes an empty directory.
class ReadFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/quorel-image-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        // Failures are ignored here, as a registered name may belong to a file that was not
        // created, such as missing.bmp.
        for (const auto& f : files_) std::remove(f.c_str());
        rmdir(dir_.c_str());
    }
    std::string path(const char* name) {
        files_.push_back(dir_ + "/" + name);
        // Returns a copy, so the caller's string stays valid when files_ grows.
        return files_.back();
    }
    std::string dir_;
    std::vector<std::string> files_;
};

TEST_F(ReadFileTest, ReadsWholeFileAndReportsMissingOnes) {
    const std::string p = path("picture.bmp");
    std::vector<std::uint8_t> bytes(200000);
    // i * 7 alone repeats every 256 bytes. Adding i >> 9 shifts the pattern every 512 bytes, so
    // byte 0 is 0 but byte 512 is 1, and a block read twice or left out shows up.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 7 + (i >> 9));
    std::FILE* f = std::fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);

    // Starts non-empty to show that the contents are replaced and not appended to.
    std::vector<std::uint8_t> read = {1, 2, 3};
    ASSERT_EQ(image::readFile(p.c_str(), &read), Status::Ok);
    EXPECT_EQ(read, bytes);

    std::vector<std::uint8_t> untouched = {9};
    EXPECT_EQ(image::readFile(path("missing.bmp").c_str(), &untouched), Status::NotFound);
    // A directory exists and may even open for reading, yet it must be reported like a missing
    // file.
    EXPECT_EQ(image::readFile(dir_.c_str(), &untouched), Status::NotFound);
    EXPECT_EQ(untouched, std::vector<std::uint8_t>{9});
}

TEST_F(ReadFileTest, RefusesFilesOverTheCap) {
    const std::string p = path("huge.bmp");
    std::FILE* f = std::fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // Sparse: costs no disk space.
    ASSERT_EQ(truncate(p.c_str(), off_t(image::kMaxFileBytes) + 1), 0);
    std::vector<std::uint8_t> out;
    EXPECT_EQ(image::readFile(p.c_str(), &out), Status::InvalidData);
    EXPECT_TRUE(out.empty());
}

}  // namespace
