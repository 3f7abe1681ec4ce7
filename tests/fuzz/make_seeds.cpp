// Writes the fuzzing seed corpus: one small bitmap of every kind the decoder
// reads, and a few broken shapes, each to <dir>/<name>.bmp.
//   quorel-fuzz-seeds DIR
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "d3dx/bmp_writer.h"

namespace {

using bmptest::BmpSpec;
using bmptest::buildBmp;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kRle8 = 1, kRle4 = 2, kBitfields = 3;

Bytes le16(std::initializer_list<std::uint16_t> v) {
    Bytes out;
    for (auto x : v) bmptest::put16(&out, x);
    return out;
}

// width x height, every row filled by `row(y)` and padded.
template <typename Row>
Bytes padded(int height, Row row) {
    Bytes out;
    for (int y = 0; y < height; ++y) {
        Bytes r = row(y);
        while (r.size() % 4 != 0) r.push_back(0);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

BmpSpec rgb24(std::uint32_t headerSize, int w, int h) {
    BmpSpec s;
    s.headerSize = headerSize;
    s.width = w;
    s.height = h;
    s.pixels = padded(h < 0 ? -h : h, [w](int y) {
        Bytes r;
        for (int x = 0; x < w; ++x) {
            // Pure red on the diagonal, for the colour key.
            if (x == y) r.insert(r.end(), {0x00, 0x00, 0xFF});
            else r.insert(r.end(), {std::uint8_t(x * 40), std::uint8_t(y * 60), 0x80});
        }
        return r;
    });
    return s;
}

BmpSpec paletted(std::uint32_t headerSize, std::uint16_t bpp, int w, int h) {
    BmpSpec s;
    s.headerSize = headerSize;
    s.bpp = bpp;
    s.width = w;
    s.height = h;
    const int colours = bpp == 1 ? 2 : 16;
    for (int i = 0; i < colours; ++i) s.palette.push_back(i == 1 ? 0xFF0000 : 0x101010u * i);
    if (bpp == 8) s.clrUsed = 16;
    s.pixels = padded(h, [&](int y) {
        Bytes r((w * bpp + 7) / 8);
        for (std::size_t i = 0; i < r.size(); ++i) r[i] = std::uint8_t(0x35 * (i + 1) + y);
        if (bpp == 8) {
            for (auto& b : r) b &= 15;
        }
        return r;
    });
    return s;
}

BmpSpec bitfields(std::uint32_t headerSize, std::uint16_t bpp, std::vector<std::uint32_t> masks,
                  int w, int h) {
    BmpSpec s;
    s.headerSize = headerSize;
    s.bpp = bpp;
    s.width = w;
    s.height = h;
    s.compression = kBitfields;
    s.masks = std::move(masks);
    s.pixels = padded(h, [&](int y) {
        Bytes r;
        for (int x = 0; x < w * bpp / 8; ++x) r.push_back(std::uint8_t(0x3B * x + 0x11 * y));
        return r;
    });
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    std::vector<std::pair<std::string, Bytes>> seeds;
    auto add = [&](const char* name, const BmpSpec& s) { seeds.emplace_back(name, buildBmp(s)); };

    add("core-24", rgb24(12, 5, 3));
    add("core-8", paletted(12, 8, 3, 2));
    add("core-1", paletted(12, 1, 9, 2));
    add("info-1", paletted(40, 1, 17, 3));
    add("info-4", paletted(40, 4, 5, 3));
    add("info-8", paletted(40, 8, 6, 3));
    add("info-24-bottom-up", rgb24(40, 5, 3));
    add("info-24-top-down", rgb24(40, 4, -4));
    {
        BmpSpec s;
        s.bpp = 16;
        s.width = 3;
        s.height = 2;
        s.pixels = bmptest::rows({le16({0x7C00, 0x03E0, 0x801F}), le16({0x1234, 0x7FFF, 0})});
        add("info-16-555", s);
    }
    {
        BmpSpec s;
        s.bpp = 32;
        s.width = 2;
        s.height = 2;
        s.pixels = {0, 0, 0xFF, 0x12, 0x40, 0x50, 0x60, 0, 1, 2, 3, 4, 5, 6, 7, 8};
        add("info-32", s);
    }
    add("info-16-565", bitfields(40, 16, {0xF800, 0x07E0, 0x001F}, 3, 2));
    add("info-32-bitfields", bitfields(40, 32, {0xFF0000, 0xFF00, 0xFF}, 2, 2));
    add("v2-16-555", bitfields(52, 16, {0x7C00, 0x03E0, 0x001F}, 3, 2));
    add("v3-16-1555", bitfields(56, 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, 3, 2));
    add("v4-32-alpha", bitfields(108, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 2, 2));
    add("v4-24", rgb24(108, 3, 2));
    add("v5-32-rgba", bitfields(124, 32, {0xFF000000, 0xFF0000, 0xFF00, 0xFF}, 2, 2));
    add("v5-32-10bit", bitfields(124, 32, {0x3FF00000, 0xFFC00, 0x3FF}, 2, 1));
    add("v5-8", paletted(124, 8, 4, 2));
    {
        BmpSpec s = paletted(40, 8, 6, 4);
        s.compression = kRle8;
        // Run, absolute run, end of line, delta, end of line, run, end of picture.
        s.pixels = {3, 1, 0, 3, 4, 5, 6, 0, 0, 0, 0, 2, 1, 0, 2, 1, 0, 0, 6, 2, 0, 1};
        add("rle8", s);
    }
    {
        BmpSpec s = paletted(40, 4, 7, 3);
        s.compression = kRle4;
        s.pixels = {7, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 2, 0, 1, 2, 0x9A, 0, 1};
        add("rle4", s);
    }
    // Broken shapes: the decoder must refuse them.
    {
        BmpSpec s = rgb24(40, 4, 3);
        s.pixels.resize(s.pixels.size() / 2);
        add("bad-truncated-pixels", s);
    }
    {
        BmpSpec s = rgb24(40, 1, 1);
        s.width = 16385;
        s.height = 16385;
        add("bad-huge", s);
    }
    {
        BmpSpec s = paletted(40, 8, 4, 2);
        s.compression = kRle8;
        s.pixels = {4, 1, 0, 2, 3};
        add("bad-rle8-cut", s);
    }
    add("bad-zero-mask", bitfields(40, 16, {0xF800, 0, 0x1F}, 2, 1));
    {
        Bytes f = buildBmp(rgb24(40, 2, 2));
        f.resize(30);
        seeds.emplace_back("bad-header-cut", f);
    }

    int failures = 0;
    for (const auto& [name, bytes] : seeds) {
        const std::string path = std::string(argv[1]) + "/" + name + ".bmp";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            ++failures;
        }
        if (f != nullptr) std::fclose(f);
    }
    return failures == 0 ? 0 : 1;
}
