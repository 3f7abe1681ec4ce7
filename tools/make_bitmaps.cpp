// Writes the demo's ten bitmaps into the directory named on the command line.
//
// Every picture is drawn here from simple shapes and a small built-in pixel
// font, and written by our own BMP writer in a spread of variants (24-bit,
// 8-bit palette, RLE8, 32-bit, 16-bit 5-6-5 bit fields, top-down rows), so
// that start-up exercises the whole bitmap decoder.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// ---- Pictures -------------------------------------------------------------------

// Rows top to bottom, pixels 0x00RRGGBB.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    // Size and pixel count are fixed together here; at() relies on pixels holding exactly width *
    // height entries and checks no bounds.
    Picture(int w, int h, std::uint32_t fill = 0) : width(w), height(h), pixels(std::size_t(w) * h, fill) {}
    std::uint32_t& at(int x, int y) { return pixels[std::size_t(y) * width + x]; }
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
    // The clipping counterpart of at(): points outside the picture are dropped, so shapes may hang
    // over an edge.
    void set(int x, int y, std::uint32_t c) {
        if (x >= 0 && y >= 0 && x < width && y < height) at(x, y) = c;
    }
};

// Channels are clamped before packing; a value such as 260 or -3 would otherwise spill into the
// neighbouring channel's bits.
constexpr std::uint32_t rgb(int r, int g, int b) {
    return (std::uint32_t(std::clamp(r, 0, 255)) << 16) | (std::uint32_t(std::clamp(g, 0, 255)) << 8) |
           std::uint32_t(std::clamp(b, 0, 255));
}
int red(std::uint32_t c) { return int((c >> 16) & 0xFF); }
int green(std::uint32_t c) { return int((c >> 8) & 0xFF); }
int blue(std::uint32_t c) { return int(c & 0xFF); }

// Linear mix of two colours, t in [0, 1].
std::uint32_t mix(std::uint32_t a, std::uint32_t b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    // Rounds to the nearest step rather than truncating: from 0 to 255 at t = 0.5 gives 127.5,
    // which becomes 128.
    auto channel = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return rgb(channel(red(a), red(b)), channel(green(a), green(b)), channel(blue(a), blue(b)));
}

// Deterministic value noise in [0, 1): the same picture on every run.
float hashNoise(int x, int y, int seed) {
    // Done in unsigned arithmetic, where overflow wraps by definition. Negative coordinates
    // convert to large unsigned values and hash just as well.
    std::uint32_t h = std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u + std::uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // Keeps 24 bits, as many as a float holds exactly. The largest result is 16777215 / 16777216,
    // so it stays below 1 and callers can scale it to an index.
    return float(h & 0xFFFFFF) / float(0x1000000);
}

// Blends the hashNoise values of the four surrounding lattice points. The weights sx and sy
// flatten out at 0 and 1, so no creases show along the lattice lines.
float smoothNoise(float x, float y, int seed) {
    // floor, not a plain cast, so that negative coordinates also get the lattice point below them
    // and fx and fy stay between 0 and 1.
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    const float fx = x - ix, fy = y - iy;
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = hashNoise(ix, iy, seed), b = hashNoise(ix + 1, iy, seed);
    const float c = hashNoise(ix, iy + 1, seed), d = hashNoise(ix + 1, iy + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// The right and bottom edges are exclusive, so adjoining rectangles share no pixels and x1 - x0 is
// the width. The rectangle is clipped to the picture, and an empty or reversed one draws nothing.
void fillRect(Picture& p, int x0, int y0, int x1, int y1, std::uint32_t c) {
    for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x) p.at(x, y) = c;
}

void fillCircle(Picture& p, float cx, float cy, float r, std::uint32_t c) {
    // The box is one pixel wider on each side than the radius needs, to make up for int()
    // truncation. The distance test below decides which pixels count, and set() drops those off
    // the picture.
    for (int y = int(cy - r) - 1; y <= int(cy + r) + 1; ++y)
        for (int x = int(cx - r) - 1; x <= int(cx + r) + 1; ++x) {
            // Distance is measured from the pixel's centre, hence the 0.5. There is no edge
            // blending, so a circle adds exactly one colour, which the palette pictures depend on.
            const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            if (dx * dx + dy * dy <= r * r) p.set(x, y, c);
        }
}

// Paints inwards from the edges. Calling it again with a smaller thickness recolours just the
// outer part: 6 and then 2 leaves a 2-pixel rim around a 4-pixel band.
void frame(Picture& p, int thickness, std::uint32_t c) {
    fillRect(p, 0, 0, p.width, thickness, c);
    fillRect(p, 0, p.height - thickness, p.width, p.height, c);
    fillRect(p, 0, 0, thickness, p.height, c);
    fillRect(p, p.width - thickness, 0, p.width, p.height, c);
}

// ---- A 5 x 7 pixel font, the letters the pictures need ------------------------------

struct Glyph {
    char letter;
    // Top to bottom, five characters each; drawText reads columns 0 to 4 without checking the
    // length, and '#' marks ink.
    const char* rows[7];
};

const Glyph kFont[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
};

const Glyph* findGlyph(char letter) {
    for (const Glyph& g : kFont)
        if (g.letter == letter) return &g;
    return nullptr;  // a space, or a letter the pictures do not use
}

// Width of a text in pixels: 5 columns per letter and 1 between letters.
int textWidth(const std::string& text, int scale) { return (int(text.size()) * 6 - 1) * scale; }

void drawText(Picture& p, const std::string& text, int x, int y, int scale, std::uint32_t colour) {
    for (char ch : text) {
        // Each '#' becomes a square of scale x scale pixels. A character without a glyph draws
        // nothing but still takes up its place below.
        if (const Glyph* g = findGlyph(ch)) {
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (g->rows[row][col] == '#')
                        fillRect(p, x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale,
                                 colour);
        }
        // Five columns plus one blank, the same pitch textWidth counts on; change both together or
        // centred text drifts.
        x += 6 * scale;
    }
}

// Text centred on (cx, y), with a shadow offset down and right.
void drawCentredText(Picture& p, const std::string& text, int cx, int y, int scale, std::uint32_t colour,
                     std::uint32_t shadow, int shadowOffset) {
    // For one letter at scale 14 the width is 70, so with cx = 64 the text starts at x = 29 and
    // ends before 99.
    const int x = cx - textWidth(text, scale) / 2;
    // The shadow goes first so that the letters cover it where the two overlap.
    if (shadowOffset > 0) drawText(p, text, x + shadowOffset, y + shadowOffset, scale, shadow);
    drawText(p, text, x, y, scale, colour);
}

// ---- The BMP writer ----------------------------------------------------------------------

class Writer {
public:
    // Keeps the low 8 bits only; the wider writers below split their values before calling it.
    void u8(int v) { bytes.push_back(std::uint8_t(v)); }
    // Low byte first, as BMP files require: 0x1234 is written as 34 12.
    void u16(std::uint32_t v) {
        u8(int(v & 0xFF));
        u8(int((v >> 8) & 0xFF));
    }
    void u32(std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    // Counts from the start of the buffer, not of the row. That works for rows because the
    // encoders use a Writer holding pixel bytes only and pad after each row, so each row starts on
    // a multiple of 4.
    void pad4() {
        while (bytes.size() % 4 != 0) u8(0);
    }
    std::vector<std::uint8_t> bytes;
};

enum Compression : std::uint32_t { kRgb = 0, kRle8 = 1, kBitFields = 3 };

// Describes how the pixel bytes are stored. The encoder and assemble must be given matching
// settings, since the header is the reader's only guide to the data.
struct Layout {
    int bitsPerPixel;
    Compression compression;
    bool topDown;
    std::vector<std::uint32_t> palette;  // 0x00RRGGBB entries, for 8 bits per pixel
    std::vector<std::uint32_t> masks;    // red, green, blue, for bit fields
};

// File header, info header, masks or palette, then the pixel bytes.
std::vector<std::uint8_t> assemble(const Picture& p, const Layout& layout, const std::vector<std::uint8_t>& data) {
    const std::uint32_t extra = std::uint32_t(layout.masks.size() * 4 + layout.palette.size() * 4);
    // 14 bytes of file header and 40 of info header come before the masks or palette. Three masks,
    // for example, put the pixels at 54 + 12 = 66.
    const std::uint32_t offset = 14 + 40 + extra;
    Writer w;
    w.u8('B');
    w.u8('M');
    w.u32(offset + std::uint32_t(data.size()));
    w.u32(0);
    w.u32(offset);
    w.u32(40);
    w.u32(std::uint32_t(p.width));
    // A negative height marks rows stored from the top down. The conversion keeps the two's
    // complement bits, so -128 is written as 0xFFFFFF80.
    w.u32(layout.topDown ? std::uint32_t(-p.height) : std::uint32_t(p.height));
    w.u16(1);
    w.u16(std::uint32_t(layout.bitsPerPixel));
    w.u32(layout.compression);
    w.u32(std::uint32_t(data.size()));
    w.u32(2835);  // 72 dots per inch
    w.u32(2835);
    // The number of palette entries actually stored. A reader of an 8-bit file needs it when there
    // are fewer than 256; direct-colour files have 0 here.
    w.u32(std::uint32_t(layout.palette.size()));
    w.u32(0);
    for (std::uint32_t m : layout.masks) w.u32(m);
    // Written low byte first, 0x00RRGGBB comes out as blue, green, red, 0, which is the order of a
    // BMP palette entry.
    for (std::uint32_t c : layout.palette) w.u32(c);
    w.bytes.insert(w.bytes.end(), data.begin(), data.end());
    return w.bytes;
}

// Rows in file order: bottom-up unless the layout says top-down.
int fileRow(const Picture& p, const Layout& layout, int i) { return layout.topDown ? i : p.height - 1 - i; }

// Stores each pixel's colour itself, without a palette, in the row order fileRow gives. The caller
// sets bitsPerPixel to 16, 24 or 32; other values would be written as 32.
std::vector<std::uint8_t> encodeDirect(const Picture& p, const Layout& layout) {
    Writer w;
    for (int i = 0; i < p.height; ++i) {
        const int y = fileRow(p, layout, i);
        for (int x = 0; x < p.width; ++x) {
            const std::uint32_t c = p.at(x, y);
            switch (layout.bitsPerPixel) {
                case 16:
                    // Drops the low bits to fit 5, 6 and 5 bits, matching the masks set in
                    // writeBmp. For example (255, 128, 0) becomes 0xF800 + 0x0400 = 0xFC00.
                    w.u16(std::uint32_t(((red(c) >> 3) << 11) | ((green(c) >> 2) << 5) | (blue(c) >> 3)));
                    break;
                case 24:
                    w.u8(blue(c));
                    w.u8(green(c));
                    w.u8(red(c));
                    break;
                default:
                    w.u32(c);  // 32 bits: blue, green, red, unused
                    break;
            }
        }
        // BMP rows fill whole groups of 4 bytes: five 24-bit pixels take 15 bytes and get one
        // more. The widths used here are multiples of 4, so nothing is added for them.
        w.pad4();
    }
    return w.bytes;
}

// The picture's colours as a palette; false if it has more than 256.
bool buildPalette(const Picture& p, std::vector<std::uint32_t>* palette, std::vector<std::uint8_t>* indices) {
    // Maps each colour to its palette position, numbered by first appearance. The palette must be
    // empty on entry, because the numbers are taken from its size.
    std::map<std::uint32_t, int> index;
    indices->resize(p.pixels.size());
    for (std::size_t i = 0; i < p.pixels.size(); ++i) {
        auto it = index.find(p.pixels[i]);
        if (it == index.end()) {
            // Tested before a new colour is added, so the highest index is 255 and fits a byte. On
            // failure both outputs are left partly filled.
            if (index.size() == 256) return false;
            it = index.emplace(p.pixels[i], int(palette->size())).first;
            palette->push_back(p.pixels[i]);
        }
        (*indices)[i] = std::uint8_t(it->second);
    }
    return true;
}

// Writes rows bottom-up without asking a layout, so it must be paired with one whose topDown is
// false. encodeRle8 has the same rule.
std::vector<std::uint8_t> encodeIndexed(const Picture& p, const std::vector<std::uint8_t>& idx) {
    Writer w;
    for (int y = p.height - 1; y >= 0; --y) {
        for (int x = 0; x < p.width; ++x) w.u8(idx[std::size_t(y) * p.width + x]);
        w.pad4();
    }
    return w.bytes;
}

// RLE8: runs of one index as (count, index); other stretches of three or
// more as absolute blocks (0, count, indices, padded to a word); end of line
// (0, 0) and end of bitmap (0, 1).
std::vector<std::uint8_t> encodeRle8(const Picture& p, const std::vector<std::uint8_t>& idx) {
    // Traced on the row 5 5 5 5 7 8 9: the run gives 04 05, the rest 00 03 07 08 09 00 with a
    // padding byte, and the line ends with 00 00.
    Writer w;
    for (int y = p.height - 1; y >= 0; --y) {
        const std::uint8_t* row = &idx[std::size_t(y) * p.width];
        int x = 0;
        while (x < p.width) {
            int run = 1;
            while (x + run < p.width && run < 255 && row[x + run] == row[x]) ++run;
            // A run costs two bytes whatever its length, and its count must fit a byte: 300 equal
            // pixels become runs of 255 and 45. Pairs are left to the literal stretch, so they
            // need not interrupt it.
            if (run >= 3) {
                w.u8(run);
                w.u8(row[x]);
                x += run;
                continue;
            }
            // Gather a literal stretch up to the next run of three.
            int end = x;
            while (end < p.width && end - x < 255) {
                // Cannot stop at the first pixel, because a run of three there was taken above. So
                // the stretch holds at least one pixel and the outer loop moves on.
                if (end + 2 < p.width && row[end] == row[end + 1] && row[end] == row[end + 2]) break;
                ++end;
            }
            const int count = end - x;
            // After a zero byte, the values 0, 1 and 2 are reserved for end of line, end of bitmap
            // and a position jump. One or two pixels therefore go out as runs of length 1.
            if (count >= 3) {
                w.u8(0);
                w.u8(count);
                for (int i = 0; i < count; ++i) w.u8(row[x + i]);
                if (count % 2 != 0) w.u8(0);
            } else {
                for (int i = 0; i < count; ++i) {
                    w.u8(1);
                    w.u8(row[x + i]);
                }
            }
            x = end;
        }
        w.u8(0);
        w.u8(0);
    }
    // Follows the last row's own end-of-line mark, so the data finishes with 00 00 00 01.
    w.u8(0);
    w.u8(1);
    return w.bytes;
}

bool writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    // Binary mode matters on Windows, where text mode would turn each byte 0x0A into two bytes.
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, since buffered bytes may fail to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

enum class Variant { Rgb24, Rgb24TopDown, Rgb32, Rgb565, Indexed8, Rle8 };

bool writeBmp(const std::filesystem::path& path, const Picture& p, Variant variant) {
    // Starts as plain 24-bit, bottom-up; each case changes only what differs, and does so before
    // encoding because the encoders read the layout.
    Layout layout{24, kRgb, false, {}, {}};
    std::vector<std::uint8_t> data;
    switch (variant) {
        case Variant::Rgb24:
            data = encodeDirect(p, layout);
            break;
        case Variant::Rgb24TopDown:
            layout.topDown = true;
            data = encodeDirect(p, layout);
            break;
        case Variant::Rgb32:
            layout.bitsPerPixel = 32;
            data = encodeDirect(p, layout);
            break;
        case Variant::Rgb565:
            layout.bitsPerPixel = 16;
            layout.compression = kBitFields;
            layout.masks = {0xF800, 0x07E0, 0x001F};
            data = encodeDirect(p, layout);
            break;
        case Variant::Indexed8:
        case Variant::Rle8: {
            std::vector<std::uint8_t> indices;
            // Fills the layout's palette, which assemble later writes, and the indices the two
            // encoders take. With too many colours no file is opened, and the caller sees the same
            // false as for a failed write.
            if (!buildPalette(p, &layout.palette, &indices)) {
                std::fprintf(stderr, "%s: more than 256 colours for a palette\n", path.string().c_str());
                return false;
            }
            layout.bitsPerPixel = 8;
            if (variant == Variant::Rle8) {
                layout.compression = kRle8;
                data = encodeRle8(p, indices);
            } else {
                data = encodeIndexed(p, indices);
            }
            break;
        }
    }
    // The header holds the data size, so it can be built only once the pixels are encoded.
    return writeFile(path, assemble(p, layout, data));
}

// ---- The ten pictures ----------------------------------------------------------------------

// A landscape with depth: sky, sun, clouds, two ranges of hills, and fields
// running to the horizon.
Picture background() {
    // Painted from back to front, each layer covering the last: sky, sun, far hills, near hills,
    // then the ground from row 300 down.
    const int w = 640, h = 480, horizon = 300;
    Picture p(w, h);
    const float sunX = 470, sunY = 110;
    for (int y = 0; y < horizon; ++y) {
        const std::uint32_t sky = mix(rgb(40, 90, 180), rgb(200, 225, 245), float(y) / horizon);
        for (int x = 0; x < w; ++x) {
            const float d = std::hypot(x - sunX, y - sunY);
            // The sun's glow fades with distance: 0.8 at its centre, about 0.29 at 70 pixels.
            std::uint32_t c = mix(sky, rgb(255, 240, 190), std::exp(-d / 70.0f) * 0.8f);
            // Two noise layers, coarse and fine, with weights adding up to 1. The larger divisor
            // for x than for y stretches the clouds sideways.
            const float cloud = smoothNoise(x / 60.0f, y / 18.0f, 7) * 0.7f + smoothNoise(x / 20.0f, y / 8.0f, 8) * 0.3f;
            // Keeps the clouds around row 70: full strength there, about 0.37 at rows 30 and 110.
            const float band = std::exp(-std::pow((y - 70.0f) / 40.0f, 2.0f));
            // Noise below 0.55 leaves clear sky; cover is full from about 0.88, before the band
            // thins it.
            c = mix(c, rgb(250, 250, 252), std::clamp((cloud - 0.55f) * 3.0f, 0.0f, 1.0f) * band);
            p.at(x, y) = c;
        }
    }
    fillCircle(p, sunX, sunY, 26, rgb(255, 236, 150));
    fillCircle(p, sunX, sunY, 22, rgb(255, 250, 215));
    // Far hills, hazy blue-green, then nearer darker ones.
    for (int x = 0; x < w; ++x) {
        // The row of the ridge in this column, from sine waves with a little noise for roughness.
        // Rows count downwards, so subtracting raises the hill.
        const float far = horizon - 45 - 30 * std::sin(x * 0.012f + 1.0f) - 15 * std::sin(x * 0.037f) -
                          8 * smoothNoise(x / 12.0f, 0.5f, 3);
        const float near = horizon - 18 - 22 * std::sin(x * 0.02f + 3.0f) * std::sin(x * 0.007f) -
                           6 * smoothNoise(x / 8.0f, 1.5f, 4);
        for (int y = std::max(0, int(far)); y < horizon; ++y)
            p.at(x, y) = mix(rgb(120, 150, 170), rgb(150, 175, 190), float(y - far) / 60.0f);
        // Overpaints the far range. Where the ridge falls to the horizon or below, the loop has no
        // rows and no near hill appears.
        for (int y = std::max(0, int(near)); y < horizon; ++y)
            p.at(x, y) = mix(rgb(60, 110, 70), rgb(90, 130, 90), float(y - near) / 40.0f);
    }
    // Fields in perspective: each ground row is a depth; field borders are
    // lines through the vanishing point in the middle of the horizon.
    const std::uint32_t crops[] = {rgb(110, 160, 60), rgb(200, 180, 80), rgb(80, 130, 50), rgb(170, 150, 70),
                                   rgb(130, 175, 75)};
    for (int y = horizon; y < h; ++y) {
        // The + 1 avoids dividing by zero on the first ground row. Depth falls from 40 there to 40
        // / 180, about 0.22, at the bottom.
        const float depth = 40.0f / float(y - horizon + 1);  // far at the horizon
        for (int x = 0; x < w; ++x) {
            // Scaling the offset from the middle by depth makes a line of constant worldX converge
            // on the horizon: worldX = 40 lies 1 pixel from the middle in row 300 and 180 pixels
            // in row 479.
            const float worldX = (x - w / 2.0f) * depth;
            const float worldZ = depth * 60.0f;
            const int fx = int(std::floor(worldX / 9.0f)), fz = int(std::floor(worldZ / 6.0f));
            // The sum can be negative on the left side. The unsigned conversion keeps the
            // remainder between 0 and 4, where a signed one could index before the array.
            std::uint32_t c = crops[std::uint32_t(fx * 3 + fz * 7) % 5];
            // Furrows running to the horizon, fading with distance.
            const float furrow = std::fabs(std::sin(worldX * 2.2f));
            // Darkens by up to a quarter where the sine is near zero. Up to depth 2 the furrows
            // have full strength; at depth 40 only a twentieth, as they would be too fine to draw
            // there.
            c = mix(c, rgb(60, 80, 30), (1.0f - furrow) * 0.25f * std::min(1.0f, 2.0f / depth));
            // A road straight to the vanishing point.
            if (std::fabs(worldX) < 3.0f) c = mix(rgb(150, 130, 100), rgb(120, 105, 85), smoothNoise(x / 3.0f, y / 3.0f, 5));
            // Haze towards the horizon.
            c = mix(c, rgb(190, 205, 215), std::min(1.0f, depth / 40.0f) * 0.7f);
            p.at(x, y) = c;
        }
    }
    return p;
}

// The keyed cube's picture: blue and gold tiles with pure red portholes,
// which become holes. No other colour is anywhere near pure red.
Picture keyedTexture() {
    const int n = 128;
    const std::uint32_t kHole = rgb(255, 0, 0);
    // The picture uses five flat colours in total, which keeps it within the palette its Indexed8
    // variant needs. Blended edges around the holes would add reddish shades close to the key
    // colour.
    Picture p(n, n, rgb(20, 50, 130));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (((x / 16) + (y / 16)) % 2 == 0) p.at(x, y) = rgb(40, 90, 190);
    frame(p, 8, rgb(235, 190, 40));
    // With the 8-pixel frame, this cross leaves four panes of 52 pixels, from 8 to 60 and from 68
    // to 120. Their middles are the centres 34 and 94 used below.
    fillRect(p, 60, 8, 68, 120, rgb(235, 190, 40));
    fillRect(p, 8, 60, 120, 68, rgb(235, 190, 40));
    const float centres[] = {34, 94};
    for (float cy : centres)
        for (float cx : centres) {
            // The pale disc comes first and the red one on top, leaving a rim 4 pixels wide.
            fillCircle(p, cx, cy, 19, rgb(250, 245, 225));
            fillCircle(p, cx, cy, 15, kHole);
        }
    fillCircle(p, 64, 64, 12, rgb(250, 245, 225));
    fillCircle(p, 64, 64, 8, kHole);
    return p;
}

// A big letter on a tile with a border.
Picture letterTexture(char letter, std::uint32_t top, std::uint32_t bottom, std::uint32_t border,
                      std::uint32_t ink) {
    const int n = 128;
    Picture p(n, n);
    // A vertical gradient with up to 8 percent black per pixel as grain. The letter's code seeds
    // the noise, so each letter gets its own pattern.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            p.at(x, y) = mix(mix(top, bottom, float(y) / n), rgb(0, 0, 0), hashNoise(x, y, letter) * 0.08f);
    frame(p, 6, border);
    frame(p, 2, mix(border, rgb(0, 0, 0), 0.4f));
    const int scale = 14;  // 70 x 98 pixels
    // Centred both ways: (128 - 98) / 2 puts the top at row 15. The shadow is the bottom colour
    // darkened by 60 percent.
    drawCentredText(p, std::string(1, letter), n / 2, (n - 7 * scale) / 2, scale, ink, mix(bottom, rgb(0, 0, 0), 0.6f),
                    4);
    return p;
}

// A gold five-pointed star on a night sky with small stars.
Picture starTexture() {
    const int n = 128;
    Picture p(n, n, rgb(15, 20, 60));
    // Each i gives one fixed position. hashNoise stays below 1, so the coordinates reach 127 at
    // most.
    for (int i = 0; i < 40; ++i) {
        const int x = int(hashNoise(i, 1, 11) * n), y = int(hashNoise(i, 2, 11) * n);
        p.set(x, y, rgb(230, 230, 255));
    }
    float vx[10], vy[10];
    for (int i = 0; i < 10; ++i) {
        // Ten corners 36 degrees apart, alternating between the tips at radius 58 and the notches
        // at 23. Rows count downwards, so starting at minus a quarter turn puts the first tip at
        // the top, at (64, 9).
        const float angle = -1.5707963f + i * 3.14159265f / 5;
        const float r = i % 2 == 0 ? 58.0f : 23.0f;
        vx[i] = 64 + r * std::cos(angle);
        vy[i] = 67 + r * std::sin(angle);
    }
    // Tells whether a point lies in the star scaled by grow about its centre (64, 67). It counts
    // the edges crossed to the right of the point: an odd number means inside.
    auto inside = [&](float x, float y, float grow) {
        bool in = false;
        for (int i = 0, j = 9; i < 10; j = i++) {
            const float xi = 64 + (vx[i] - 64) * grow, yi = 67 + (vy[i] - 67) * grow;
            const float xj = 64 + (vx[j] - 64) * grow, yj = 67 + (vy[j] - 67) * grow;
            // The first test passes only if the edge's ends lie on different sides of the row, so
            // yj - yi cannot be zero in the division.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
        }
        return in;
    };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            // One outline at three sizes: 0.55 for the bright core, 1 for the gold body, 1.12 for
            // the dark rim. The rim's top tip, 65 pixels above the centre, still fits. Flat
            // colours keep the picture within a palette for Rle8.
            if (inside(px, py, 1.0f)) {
                p.at(x, y) = inside(px, py, 0.55f) ? rgb(255, 235, 90) : rgb(245, 190, 40);
            } else if (inside(px, py, 1.12f)) {
                p.at(x, y) = rgb(190, 110, 20);
            }
        }
    return p;
}

// The panel's picture: a round window of coloured glass.
Picture panelTexture() {
    const int n = 128;
    Picture p(n, n, rgb(30, 30, 40));
    const std::uint32_t glass[] = {rgb(200, 40, 60), rgb(40, 120, 200), rgb(240, 190, 40), rgb(50, 160, 90),
                                   rgb(150, 60, 170), rgb(240, 120, 40)};
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float dx = x + 0.5f - 64, dy = y + 0.5f - 64;
            const float r = std::hypot(dx, dy);
            // Shifts the angle from -pi..pi to 0..2 pi, so that sector numbers start at 0.
            const float a = std::atan2(dy, dx) + 3.14159265f;
            // Corners outside the window keep the dark fill.
            if (r > 60) continue;
            const int ring = r < 14 ? 0 : (r < 36 ? 1 : 2);
            // One pane in the middle, 8 in the inner ring, 16 in the outer. An angle of 1.0 in the
            // outer ring gives 0.159 * 16 = 2.5, so sector 2.
            const int sector = int(a / (2 * 3.14159265f) * (ring == 0 ? 1 : ring * 8)) ;
            // Stepping by 5 modulo 6 moves one colour back per sector, so neighbouring panes in a
            // ring differ, also where the last meets the first: 1 and 2 in the inner ring, 1 and 4
            // in the outer.
            std::uint32_t c = glass[std::uint32_t(sector * 5 + ring * 2) % 6];
            if (ring == 0) c = rgb(250, 230, 150);
            // Lead between the panes.
            const float sectorWidth = 2 * 3.14159265f / (ring * 8 > 0 ? ring * 8 : 1);
            // The angle past the last pane border. Multiplied by the radius below it becomes a
            // length in pixels, so the lead is as thick near the middle as at the rim.
            const float edge = std::fmod(a, sectorWidth);
            if (std::fabs(r - 14) < 1.5f || std::fabs(r - 36) < 1.5f || r > 57 ||
                (ring > 0 && (edge * r < 1.5f || (sectorWidth - edge) * r < 1.5f)))
                c = rgb(40, 40, 45);
            p.at(x, y) = mix(c, rgb(255, 255, 255), hashNoise(x, y, 21) * 0.15f);
        }
    return p;
}

// A fluted stone column, tall and narrow for the stretched pillar faces,
// with a capital at the top and a base at the bottom.
Picture pillarTexture() {
    const int w = 64, h = 256;
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Soft blotches and fine grain, weighted to add up to 1, so the mix covers the full
            // range between the two stone colours.
            const float grain = smoothNoise(x / 6.0f, y / 6.0f, 31) * 0.6f + hashNoise(x, y, 32) * 0.4f;
            std::uint32_t stone = mix(rgb(150, 140, 125), rgb(205, 195, 175), grain);
            // Flutes: a shading that repeats across the shaft.
            const float flute = std::cos((x + 0.5f) / w * 2 * 3.14159265f * 6);
            stone = mix(stone, rgb(90, 85, 75), (flute + 1) * 0.18f);
            p.at(x, y) = stone;
        }
    // Joints between the drums of the shaft.
    for (int y = 56; y < h - 30; y += 48) fillRect(p, 0, y, w, y + 2, rgb(95, 88, 78));
    // Capital and base: plain bands with a shadow line.
    fillRect(p, 0, 0, w, 20, rgb(185, 175, 155));
    fillRect(p, 0, 20, w, 24, rgb(110, 100, 88));
    fillRect(p, 0, 24, w, 30, rgb(200, 190, 170));
    fillRect(p, 0, h - 26, w, h - 22, rgb(110, 100, 88));
    fillRect(p, 0, h - 22, w, h, rgb(185, 175, 155));
    return p;
}

Picture welcomeSign(const std::vector<std::string>& lines, std::uint32_t top, std::uint32_t bottom, std::uint32_t ink,
                    std::uint32_t shadow, std::uint32_t border, int scale, bool banded) {
    // Draws background, borders, text and ornaments in that order. Lines must fit between the
    // borders: WELCOME at scale 5 is 41 * 5 = 205 pixels wide, with 236 available.
    const int n = 256;
    Picture p(n, n);
    for (int y = 0; y < n; ++y) {
        // Banded gradient for the palette picture, smooth for the others.
        const float t = banded ? float(y / 16) / 15.0f : float(y) / (n - 1);
        // When banded, the integer division y / 16 gives 16 steps from 0 to 1. With text, shadow
        // and two border shades that is at most 20 colours, few enough for a palette.
        fillRect(p, 0, y, n, y + 1, mix(top, bottom, t));
    }
    frame(p, 10, border);
    frame(p, 4, mix(border, rgb(0, 0, 0), 0.5f));
    const int lineHeight = 7 * scale, gap = 3 * scale;
    // Gaps lie only between lines, hence one fewer than lines. Two lines at scale 6 take 84 + 18 =
    // 102 pixels, so the first starts at row 77 and the second at 137.
    const int total = int(lines.size()) * lineHeight + (int(lines.size()) - 1) * gap;
    int y = (n - total) / 2;
    for (const std::string& line : lines) {
        drawCentredText(p, line, n / 2, y, scale, ink, shadow, scale / 2);
        y += lineHeight + gap;
    }
    // A row of little diamonds above and below the text.
    for (int x = 40; x <= n - 40; x += 22)
        for (int d = 0; d < 5; ++d) {
            // The rows grow from 1 to 9 pixels wide over rows 40 to 44, then shrink again over 46
            // to 50; the last two calls do the same near the bottom. The nine columns, 40 to 216,
            // sit evenly about the middle.
            fillRect(p, x - d, 40 + d, x + d + 1, 41 + d, border);
            fillRect(p, x - d, 50 - d, x + d + 1, 51 - d, border);
            fillRect(p, x - d, n - 50 + d, x + d + 1, n - 49 + d, border);
            fillRect(p, x - d, n - 40 - d, x + d + 1, n - 39 - d, border);
        }
    return p;
}

// One file to write; the name is joined to the output directory in main.
struct Output {
    const char* name;
    Picture picture;
    Variant variant;
};

}  // namespace

// Exit codes: 0 when the files are written, 1 when the directory or a file fails, 2 for wrong
// usage.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-DIRECTORY\n", argc > 0 ? argv[0] : "quorel-make-bitmaps");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code error;
    // An existing directory is no error. Passing the error code makes failures come back here
    // instead of as exceptions.
    std::filesystem::create_directories(dir, error);
    if (error) {
        std::fprintf(stderr, "cannot create %s: %s\n", dir.string().c_str(), error.message().c_str());
        return 1;
    }

    // The pictures are drawn while this array is built, before the first file is opened. Indexed8
    // and Rle8 may be given only to pictures of at most 256 colours, which is why the first
    // welcome sign is banded.
    const Output outputs[] = {
        {"Background.bmp", background(), Variant::Rgb24},
        {"texture.bmp", keyedTexture(), Variant::Indexed8},
        {"Texture_A.bmp", letterTexture('A', rgb(250, 150, 40), rgb(200, 70, 20), rgb(120, 40, 10), rgb(255, 250, 235)),
         Variant::Rgb24},
        {"Texture_B.bmp", letterTexture('B', rgb(90, 200, 90), rgb(20, 110, 50), rgb(10, 60, 25), rgb(250, 255, 240)),
         Variant::Rgb32},
        {"Texture_C.bmp", letterTexture('C', rgb(170, 110, 230), rgb(80, 40, 150), rgb(40, 20, 80), rgb(255, 245, 130)),
         Variant::Rgb565},
        {"Texture_Star.bmp", starTexture(), Variant::Rle8},
        {"texture03.bmp", panelTexture(), Variant::Rgb24TopDown},
        {"Texture_Pillar.bmp", pillarTexture(), Variant::Rgb24},
        {"Texture_Welcome1.bmp",
         welcomeSign({"WELCOME"}, rgb(20, 30, 110), rgb(60, 20, 90), rgb(255, 215, 60), rgb(10, 10, 30),
                     rgb(230, 180, 50), 5, true),
         Variant::Indexed8},
        {"Texture_Welcome2.bmp",
         welcomeSign({"QUOREL", "DEMO"}, rgb(10, 110, 100), rgb(10, 50, 60), rgb(240, 255, 255), rgb(0, 30, 30),
                     rgb(120, 230, 210), 6, false),
         Variant::Rgb32},
    };
    for (const Output& out : outputs) {
        // Stops at the first failure; files already written stay in place.
        if (!writeBmp(dir / out.name, out.picture, out.variant)) {
            std::fprintf(stderr, "cannot write %s\n", (dir / out.name).string().c_str());
            return 1;
        }
    }
    return 0;
}
