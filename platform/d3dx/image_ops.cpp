// Operations on decoded pictures: colour key, resampling, mip halving.
#include "d3dx/image.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace image {

namespace {

// The weights of the area filter along one axis. Destination pixel i covers
// the source interval [i*s/d, (i+1)*s/d); measured in units of 1/d of a
// source pixel that is [i*s, (i+1)*s), and source pixel j covers
// [j*d, (j+1)*d). The overlaps are integers and sum to s for every i.
struct Taps {
    std::vector<std::uint32_t> first;   // first source index of each destination pixel
    std::vector<std::uint32_t> offset;  // start of its weights in `weight`, plus one end marker
    std::vector<std::uint32_t> weight;
};

Taps makeTaps(std::uint64_t s, std::uint64_t d) {
    Taps t;
    t.first.resize(d);
    t.offset.resize(d + 1);
    t.weight.reserve(s + d);
    for (std::uint64_t i = 0; i < d; ++i) {
        const std::uint64_t lo = i * s, hi = lo + s;
        const std::uint64_t j0 = lo / d, j1 = (hi - 1) / d;
        t.first[i] = std::uint32_t(j0);
        t.offset[i] = std::uint32_t(t.weight.size());
        for (std::uint64_t j = j0; j <= j1; ++j) {
            const std::uint64_t a = lo > j * d ? lo : j * d;
            const std::uint64_t b = hi < (j + 1) * d ? hi : (j + 1) * d;
            t.weight.push_back(std::uint32_t(b - a));
        }
    }
    t.offset[d] = std::uint32_t(t.weight.size());
    return t;
}

// round(n / d) to nearest, halves up; n / d is at most 255 here, so a double
// estimate is off by at most one step and one correction makes it exact.
std::uint32_t divRound(std::uint64_t n, std::uint64_t d, double inv) {
    const std::uint64_t m = n + d / 2;
    std::uint64_t q = std::uint64_t(double(m) * inv);
    while (q > 0 && q * d > m) --q;
    while ((q + 1) * d <= m) ++q;
    return std::uint32_t(q);
}

// Sides this module accepts: positive, and small enough for the 32-bit sums
// of the horizontal pass (255 * width).
bool usableSide(std::int64_t v) { return v > 0 && v <= (std::int64_t(1) << 24); }

void makeEmpty(const Image& src, Image* out) {
    Image empty;
    empty.hasAlpha = src.hasAlpha;
    *out = std::move(empty);
}

bool usable(const Image& src, int width, int height) {
    return usableSide(src.width) && usableSide(src.height) && usableSide(width) && usableSide(height) &&
           src.pixels.size() == std::size_t(src.width) * std::size_t(src.height);
}

}  // namespace

void applyColorKey(Image* img, std::uint32_t key) {
    if (img == nullptr) return;
    for (std::uint32_t& p : img->pixels) {
        if (p == key) p = 0;
    }
}

void resampleTriangle(const Image& src, int width, int height, Image* out) {
    if (out == nullptr) return;
    if (!usable(src, width, height)) {
        makeEmpty(src, out);
        return;
    }
    if (width == src.width && height == src.height) {
        if (out != &src) *out = src;
        return;
    }
    const std::size_t sw = std::size_t(src.width), sh = std::size_t(src.height);
    const std::size_t dw = std::size_t(width), dh = std::size_t(height);
    const Taps tx = makeTaps(sw, dw);
    const Taps ty = makeTaps(sh, dh);

    // The horizontal pass of one source row: dw pixels, four channel sums
    // each (scaled by sw). Rows are filtered as the destination rows ask for
    // them and only the last two are kept: the taps of consecutive
    // destination rows move forward, so no row is filtered more than twice,
    // and the memory used besides the result is a few destination rows
    // whatever the sizes.
    struct FilteredRow {
        std::size_t source = SIZE_MAX;
        std::vector<std::uint32_t> sums;
    };
    FilteredRow cache[2];
    for (FilteredRow& c : cache) c.sums.resize(dw * 4);
    auto filtered = [&](std::size_t y) -> const std::uint32_t* {
        for (const FilteredRow& c : cache) {
            if (c.source == y) return c.sums.data();
        }
        // Replace the older row (the lower index; an unused slot counts as oldest).
        FilteredRow& c = (cache[0].source == SIZE_MAX ||
                          (cache[1].source != SIZE_MAX && cache[0].source < cache[1].source))
                             ? cache[0]
                             : cache[1];
        c.source = y;
        const std::uint32_t* s = src.pixels.data() + y * sw;
        std::uint32_t* m = c.sums.data();
        for (std::size_t x = 0; x < dw; ++x, m += 4) {
            std::uint32_t a = 0, r = 0, g = 0, b = 0;
            const std::uint32_t* p = s + tx.first[x];
            for (std::uint32_t k = tx.offset[x]; k < tx.offset[x + 1]; ++k, ++p) {
                const std::uint32_t wgt = tx.weight[k], v = *p;
                a += wgt * (v >> 24);
                r += wgt * ((v >> 16) & 0xFF);
                g += wgt * ((v >> 8) & 0xFF);
                b += wgt * (v & 0xFF);
            }
            m[0] = a; m[1] = r; m[2] = g; m[3] = b;
        }
        return c.sums.data();
    };

    // Vertical pass: weighted sums of filtered rows, then one rounded
    // division by sw*sh.
    Image result;
    result.width = width;
    result.height = height;
    result.hasAlpha = src.hasAlpha;
    result.pixels.resize(dw * dh);
    const std::uint64_t total = std::uint64_t(sw) * sh;
    const double inv = 1.0 / double(total);
    std::vector<std::uint64_t> acc(dw * 4);
    for (std::size_t y = 0; y < dh; ++y) {
        std::fill(acc.begin(), acc.end(), 0);
        std::size_t row = ty.first[y];
        for (std::uint32_t k = ty.offset[y]; k < ty.offset[y + 1]; ++k, ++row) {
            const std::uint64_t wgt = ty.weight[k];
            const std::uint32_t* m = filtered(row);
            for (std::size_t i = 0; i < dw * 4; ++i) acc[i] += wgt * m[i];
        }
        std::uint32_t* d = result.pixels.data() + y * dw;
        for (std::size_t x = 0; x < dw; ++x) {
            const std::uint64_t* c = acc.data() + x * 4;
            d[x] = (divRound(c[0], total, inv) << 24) | (divRound(c[1], total, inv) << 16) |
                   (divRound(c[2], total, inv) << 8) | divRound(c[3], total, inv);
        }
    }
    *out = std::move(result);
}

void resamplePoint(const Image& src, int width, int height, Image* out) {
    if (out == nullptr) return;
    if (!usable(src, width, height)) {
        makeEmpty(src, out);
        return;
    }
    const std::uint64_t sw = std::uint64_t(src.width), sh = std::uint64_t(src.height);
    const std::uint64_t dw = std::uint64_t(width), dh = std::uint64_t(height);
    // Source pixel under each destination pixel centre: floor((d + 0.5) * s / dsize).
    std::vector<std::uint32_t> column(dw);
    for (std::uint64_t x = 0; x < dw; ++x) column[x] = std::uint32_t(((2 * x + 1) * sw) / (2 * dw));
    Image result;
    result.width = width;
    result.height = height;
    result.hasAlpha = src.hasAlpha;
    result.pixels.resize(dw * dh);
    for (std::uint64_t y = 0; y < dh; ++y) {
        const std::uint64_t sy = ((2 * y + 1) * sh) / (2 * dh);
        const std::uint32_t* s = src.pixels.data() + sy * sw;
        std::uint32_t* d = result.pixels.data() + y * dw;
        for (std::uint64_t x = 0; x < dw; ++x) d[x] = s[column[x]];
    }
    *out = std::move(result);
}

void halveBox(const Image& src, Image* out) {
    if (out == nullptr) return;
    const int w = src.width > 1 ? src.width / 2 : 1;
    const int h = src.height > 1 ? src.height / 2 : 1;
    if (!usable(src, w, h)) {
        makeEmpty(src, out);
        return;
    }
    // Each texel averages the block it covers: 2x2, or 2x1 / 1x2 where the
    // source is one texel thin; rounded to nearest.
    const std::size_t sw = std::size_t(src.width);
    const std::size_t bx = src.width > 1 ? 2 : 1, by = src.height > 1 ? 2 : 1;
    const std::uint32_t n = std::uint32_t(bx * by);
    Image result;
    result.width = w;
    result.height = h;
    result.hasAlpha = src.hasAlpha;
    result.pixels.resize(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint32_t sum[4] = {0, 0, 0, 0};
            for (std::size_t j = 0; j < by; ++j) {
                for (std::size_t i = 0; i < bx; ++i) {
                    const std::uint32_t v = src.pixels[(std::size_t(y) * by + j) * sw + std::size_t(x) * bx + i];
                    for (int c = 0; c < 4; ++c) sum[c] += (v >> (24 - 8 * c)) & 0xFF;
                }
            }
            std::uint32_t v = 0;
            for (int c = 0; c < 4; ++c) v |= ((sum[c] + n / 2) / n) << (24 - 8 * c);
            result.pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)] = v;
        }
    }
    *out = std::move(result);
}

std::uint32_t roundUpPow2(std::uint32_t v) {
    // 0 is treated like 1; above 2^31 no 32-bit power of two is large enough
    // and the largest one is returned.
    if (v <= 1) return 1;
    if (v > 0x80000000u) return 0x80000000u;
    std::uint32_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

std::uint32_t fullMipCount(std::uint32_t width, std::uint32_t height) {
    std::uint32_t side = width > height ? width : height;
    std::uint32_t levels = 1;
    while (side > 1) {
        side /= 2;
        ++levels;
    }
    return levels;
}

}  // namespace image
