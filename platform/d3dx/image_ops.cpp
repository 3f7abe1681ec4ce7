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

// The same rounded division for the common sizes, as a multiplication and a
// shift. With n + d/2 < 256 d, the quotient floor(N * m / 2^k) with
// m = ceil(2^k / d) and 2^k >= 256 d^2 is exact: the error term N * e / 2^k
// (e = m d - 2^k < d) stays below 1, too small to carry the remainder over.
// Up to d = 2^22 both N and m fit in 32 bits and the product in 64.
constexpr std::uint64_t kFastDivisorLimit = std::uint64_t(1) << 22;

struct FastRound {
    std::uint32_t half = 0;
    std::uint32_t m = 0;
    int k = 0;
    explicit FastRound(std::uint64_t d) : half(std::uint32_t(d / 2)) {
        int bits = 0;
        while ((std::uint64_t(1) << bits) < d) ++bits;
        k = 8 + 2 * bits;
        m = std::uint32_t(((std::uint64_t(1) << k) + d - 1) / d);
    }
    std::uint32_t operator()(std::uint32_t n) const {
        return std::uint32_t((std::uint64_t(n + half) * std::uint64_t(m)) >> k);
    }
};

struct WideRound {
    std::uint64_t d;
    double inv;
    explicit WideRound(std::uint64_t total) : d(total), inv(1.0 / double(total)) {}
    std::uint32_t operator()(std::uint64_t n) const { return divRound(n, d, inv); }
};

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

bool usable(const RowSource& src, const PixelRows& dst) {
    return usableSide(src.width()) && usableSide(src.height()) && usableSide(dst.width) &&
           usableSide(dst.height) && dst.pixels != nullptr;
}

PixelRows rowsOf(Image& img) { return {img.pixels.data(), img.width, img.height, img.width}; }

void copyRows(RowSource& src, const PixelRows& dst) {
    for (int y = 0; y < dst.height; ++y) {
        const std::uint32_t* s = src.row(y);
        std::copy(s, s + dst.width, dst.row(y));
    }
}

// The area filter, separable: each source row is filtered horizontally as
// the destination rows ask for it (four channel sums per destination pixel,
// scaled by sw), then the destination row is the weighted sum of those rows
// divided by sw * sh with one rounding. Rows are asked for in increasing
// order and only the last two are kept: the taps of consecutive destination
// rows move forward, so no row is filtered more than twice, and the memory
// used besides the destination is a few rows whatever the sizes. Acc holds
// a destination row's sums (up to 255 * sw * sh); Round divides them.
template <typename Acc, typename Round>
void filterArea(RowSource& src, const PixelRows& dst, const Round& round) {
    const std::size_t sw = std::size_t(src.width()), sh = std::size_t(src.height());
    const std::size_t dw = std::size_t(dst.width), dh = std::size_t(dst.height);
    const Taps tx = makeTaps(sw, dw);
    const Taps ty = makeTaps(sh, dh);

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
        const std::uint32_t* s = src.row(int(y));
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

    const std::size_t n = dw * 4;
    std::vector<Acc> acc(n);
    std::vector<std::uint32_t> q(n);  // the rounded channels of a destination row
    for (std::size_t y = 0; y < dh; ++y) {
        std::size_t row = ty.first[y];
        std::uint32_t k = ty.offset[y];
        {
            const Acc wgt = ty.weight[k];
            const std::uint32_t* m = filtered(row);
            for (std::size_t i = 0; i < n; ++i) acc[i] = wgt * Acc(m[i]);
        }
        for (++k, ++row; k < ty.offset[y + 1]; ++k, ++row) {
            const Acc wgt = ty.weight[k];
            const std::uint32_t* m = filtered(row);
            for (std::size_t i = 0; i < n; ++i) acc[i] += wgt * Acc(m[i]);
        }
        // Divided in one pass over all the sums, then packed: both loops
        // are plain enough for the compiler to vectorise.
        for (std::size_t i = 0; i < n; ++i) q[i] = round(acc[i]);
        std::uint32_t* d = dst.row(int(y));
        const std::uint32_t* c = q.data();
        for (std::size_t x = 0; x < dw; ++x, c += 4) d[x] = (c[0] << 24) | (c[1] << 16) | (c[2] << 8) | c[3];
    }
}

}  // namespace

ImageRows::ImageRows(const Image& img) : pixels_(img.pixels.data()), width_(img.width), height_(img.height) {}

void applyColorKey(Image* img, std::uint32_t key) {
    if (img == nullptr) return;
    for (std::uint32_t& p : img->pixels) {
        if (p == key) p = 0;
    }
}

bool resampleTriangle(RowSource& src, const PixelRows& dst) {
    if (!usable(src, dst)) return false;
    if (dst.width == src.width() && dst.height == src.height()) {
        copyRows(src, dst);
        return true;
    }
    const std::uint64_t total = std::uint64_t(src.width()) * std::uint64_t(src.height());
    if (total <= kFastDivisorLimit) {
        filterArea<std::uint32_t>(src, dst, FastRound(total));
    } else {
        filterArea<std::uint64_t>(src, dst, WideRound(total));
    }
    return true;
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
    Image result;
    result.width = width;
    result.height = height;
    result.hasAlpha = src.hasAlpha;
    result.pixels.resize(std::size_t(width) * std::size_t(height));
    ImageRows rows(src);
    resampleTriangle(rows, rowsOf(result));
    *out = std::move(result);
}

bool resamplePoint(RowSource& src, const PixelRows& dst) {
    if (!usable(src, dst)) return false;
    const std::uint64_t sw = std::uint64_t(src.width()), sh = std::uint64_t(src.height());
    const std::uint64_t dw = std::uint64_t(dst.width), dh = std::uint64_t(dst.height);
    // Source pixel under each destination pixel centre: floor((d + 0.5) * s / dsize).
    std::vector<std::uint32_t> column(dw);
    for (std::uint64_t x = 0; x < dw; ++x) column[x] = std::uint32_t(((2 * x + 1) * sw) / (2 * dw));
    for (std::uint64_t y = 0; y < dh; ++y) {
        const std::uint64_t sy = ((2 * y + 1) * sh) / (2 * dh);
        const std::uint32_t* s = src.row(int(sy));
        std::uint32_t* d = dst.row(int(y));
        for (std::uint64_t x = 0; x < dw; ++x) d[x] = s[column[x]];
    }
    return true;
}

void resamplePoint(const Image& src, int width, int height, Image* out) {
    if (out == nullptr) return;
    if (!usable(src, width, height)) {
        makeEmpty(src, out);
        return;
    }
    Image result;
    result.width = width;
    result.height = height;
    result.hasAlpha = src.hasAlpha;
    result.pixels.resize(std::size_t(width) * std::size_t(height));
    ImageRows rows(src);
    resamplePoint(rows, rowsOf(result));
    *out = std::move(result);
}

void halveBox(const ConstPixelRows& src, const PixelRows& dst) {
    // Each texel averages the block it covers: 2x2, or 2x1 / 1x2 where the
    // source is one texel thin; rounded to nearest.
    const std::size_t bx = src.width > 1 ? 2 : 1, by = src.height > 1 ? 2 : 1;
    const std::uint32_t n = std::uint32_t(bx * by);
    for (int y = 0; y < dst.height; ++y) {
        const std::uint32_t* top = src.row(int(std::size_t(y) * by));
        const std::uint32_t* bottom = top + (by > 1 ? src.pitch : 0);
        std::uint32_t* d = dst.row(y);
        for (int x = 0; x < dst.width; ++x) {
            const std::uint32_t* block[4] = {top + std::size_t(x) * bx, top + std::size_t(x) * bx + (bx - 1),
                                             bottom + std::size_t(x) * bx, bottom + std::size_t(x) * bx + (bx - 1)};
            std::uint32_t v = 0;
            for (int c = 0; c < 4; ++c) {
                const int shift = 24 - 8 * c;
                std::uint32_t sum = 0;
                for (std::size_t j = 0; j < by; ++j) {
                    for (std::size_t i = 0; i < bx; ++i) sum += (*block[j * 2 + i] >> shift) & 0xFF;
                }
                v |= ((sum + n / 2) / n) << shift;
            }
            d[x] = v;
        }
    }
}

void halveBox(const Image& src, Image* out) {
    if (out == nullptr) return;
    const int w = src.width > 1 ? src.width / 2 : 1;
    const int h = src.height > 1 ? src.height / 2 : 1;
    if (!usable(src, w, h)) {
        makeEmpty(src, out);
        return;
    }
    Image result;
    result.width = w;
    result.height = h;
    result.hasAlpha = src.hasAlpha;
    result.pixels.resize(std::size_t(w) * std::size_t(h));
    halveBox(ConstPixelRows{src.pixels.data(), src.width, src.height, src.width}, rowsOf(result));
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
