// Builds bitmap files in memory, byte by byte, for the decoder tests and the
// fuzzing seed corpus. It writes whatever it is told, consistent or not, so a
// test can also make the broken files it needs.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace bmptest {

struct BmpSpec {
    std::uint32_t headerSize = 40;  // 12, 40, 52, 56, 108, 124 (or anything, to break it)
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint16_t planes = 1;
    std::uint16_t bpp = 24;
    std::uint32_t compression = 0;
    std::uint32_t clrUsed = 0;
    // Red, green, blue and optionally alpha masks. Inside the header for the
    // 52-byte and larger headers; after a 40-byte header with BI_BITFIELDS.
    std::vector<std::uint32_t> masks;
    // Palette entries as 0x00RRGGBB; written as RGBQUAD, or RGBTRIPLE for the
    // 12-byte header.
    std::vector<std::uint32_t> palette;
    // Pixel data exactly as stored (see rows() for padded rows).
    std::vector<std::uint8_t> pixels;
    // bfOffBits; computed from the layout when not set.
    std::optional<std::uint32_t> offBits;
    char magic[2] = {'B', 'M'};
};

inline void put16(std::vector<std::uint8_t>* b, std::uint32_t v) {
    b->push_back(std::uint8_t(v));
    b->push_back(std::uint8_t(v >> 8));
}
inline void put32(std::vector<std::uint8_t>* b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

inline std::vector<std::uint8_t> buildBmp(const BmpSpec& s) {
    std::vector<std::uint8_t> h;  // info header and what follows it up to the pixels
    put32(&h, s.headerSize);
    if (s.headerSize == 12) {
        put16(&h, std::uint32_t(s.width));
        put16(&h, std::uint32_t(s.height));
        put16(&h, s.planes);
        put16(&h, s.bpp);
    } else {
        put32(&h, std::uint32_t(s.width));
        put32(&h, std::uint32_t(s.height));
        put16(&h, s.planes);
        put16(&h, s.bpp);
        put32(&h, s.compression);
        put32(&h, 0);     // biSizeImage
        put32(&h, 2835);  // 72 dpi
        put32(&h, 2835);
        put32(&h, s.clrUsed);
        put32(&h, 0);  // biClrImportant
        if (s.headerSize > 40) {
            for (std::size_t i = 0; i < 4 && 40 + 4 * i < s.headerSize; ++i) {
                put32(&h, i < s.masks.size() ? s.masks[i] : 0);
            }
        }
        while (h.size() < s.headerSize) h.push_back(0);  // colour space etc.
        if (s.headerSize == 40) {
            for (std::uint32_t m : s.masks) put32(&h, m);
        }
    }
    for (std::uint32_t c : s.palette) {
        h.push_back(std::uint8_t(c));
        h.push_back(std::uint8_t(c >> 8));
        h.push_back(std::uint8_t(c >> 16));
        if (s.headerSize != 12) h.push_back(0);
    }
    const std::uint32_t off = s.offBits ? *s.offBits : std::uint32_t(14 + h.size());
    std::vector<std::uint8_t> f;
    f.push_back(std::uint8_t(s.magic[0]));
    f.push_back(std::uint8_t(s.magic[1]));
    put32(&f, std::uint32_t(14 + h.size() + s.pixels.size()));
    put32(&f, 0);
    put32(&f, off);
    f.insert(f.end(), h.begin(), h.end());
    while (f.size() < off) f.push_back(0);  // gap before the pixels, if asked for
    f.insert(f.end(), s.pixels.begin(), s.pixels.end());
    return f;
}

// Rows as stored, each padded with zeros to a multiple of four bytes.
inline std::vector<std::uint8_t> rows(std::initializer_list<std::vector<std::uint8_t>> list) {
    std::vector<std::uint8_t> out;
    for (const auto& r : list) {
        out.insert(out.end(), r.begin(), r.end());
        for (std::size_t n = r.size(); n % 4 != 0; ++n) out.push_back(0);
    }
    return out;
}

}  // namespace bmptest
