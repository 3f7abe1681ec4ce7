// Windows bitmap decoding: every header generation from the 12-byte core
// header to V5, palettes, RLE, bit fields, 24 and 32 bits.
//
// Every read is checked against the data held in memory, every size is
// checked against the caps before anything is allocated for it, and every
// loop is bounded by the input or the picture size, so a malformed file
// costs at most one picture's worth of memory and one pass over its bytes.
#include "d3dx/image.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace image {

namespace {

constexpr std::size_t kFileHeaderBytes = 14;

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;

constexpr std::uint32_t kOpaque = 0xFF000000u;

std::uint16_t read16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t read32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// One colour channel of a bit-field pixel: where it sits and how to widen it
// to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    // Widened values for channels of at most 8 bits, indexed by the raw value.
    std::array<std::uint8_t, 256> expand{};

    // Bit replication: the n-bit value is repeated from the top bit down, so
    // the largest value maps to 255 and zero to 0 (31 -> 255 for 5 bits,
    // 63 -> 255 for 6, 1 -> 255 for 1). Wider channels keep their top 8 bits.
    std::uint8_t widen(std::uint32_t pixel) const {
        const std::uint32_t v = (pixel & mask) >> shift;
        if (bits <= 8) return expand[v];
        return std::uint8_t(v >> (bits - 8));
    }
};

// A mask is valid when its set bits form one run inside the pixel's width.
bool makeChannel(std::uint32_t mask, int bpp, Channel* c) {
    c->mask = mask;
    if (mask == 0) return true;
    if (bpp < 32 && (mask >> bpp) != 0) return false;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    const std::uint32_t run = mask >> shift;
    if ((run & (run + 1)) != 0) return false;  // not contiguous
    int bits = 0;
    while (bits < 32 && ((run >> bits) & 1u) != 0) ++bits;
    c->shift = shift;
    c->bits = bits;
    if (bits <= 8) {
        const std::uint32_t maxValue = (1u << bits) - 1;
        for (std::uint32_t v = 0; v <= maxValue; ++v) {
            std::uint32_t out = 0;
            int filled = 0;
            while (filled < 8) {
                const int room = 8 - filled;
                out |= room >= bits ? v << (room - bits) : v >> (bits - room);
                filled += bits;
            }
            c->expand[v] = std::uint8_t(out);
        }
    }
    return true;
}

// Everything the header says about the pixel data, in a uniform form.
struct Layout {
    std::uint32_t headerSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;  // always positive; topDown tells the row order
    bool topDown = false;
    int bpp = 0;
    std::uint32_t compression = kBiRgb;
    std::size_t pixelOffset = 0;
    std::size_t paletteOffset = 0;
    std::size_t paletteCount = 0;
    std::size_t paletteEntryBytes = 4;
    std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
};

bool parseHeaders(const std::uint8_t* data, std::size_t size, Layout* l) {
    if (size < kFileHeaderBytes + 4) return false;
    if (data[0] != 'B' || data[1] != 'M') return false;
    l->pixelOffset = read32(data + 10);
    l->headerSize = read32(data + 14);
    const std::uint32_t hs = l->headerSize;
    if (hs != 12 && hs != 40 && hs != 52 && hs != 56 && hs != 108 && hs != 124) return false;
    if (size < kFileHeaderBytes + hs) return false;
    const std::uint8_t* h = data + kFileHeaderBytes;

    std::uint32_t clrUsed = 0;
    std::size_t headersEnd = kFileHeaderBytes + hs;
    if (hs == 12) {
        // The core header: unsigned 16-bit sizes, always bottom-up, no
        // compression, palette of 3-byte entries.
        l->width = read16(h + 4);
        l->height = read16(h + 6);
        if (read16(h + 8) != 1) return false;
        l->bpp = read16(h + 10);
        l->paletteEntryBytes = 3;
    } else {
        l->width = std::int32_t(read32(h + 4));
        const std::int64_t height = std::int32_t(read32(h + 8));
        if (read16(h + 12) != 1) return false;
        l->bpp = read16(h + 14);
        l->compression = read32(h + 16);
        clrUsed = read32(h + 32);
        l->topDown = height < 0;
        l->height = height < 0 ? -height : height;
        if (hs >= 52) {
            for (int i = 0; i < 3; ++i) l->masks[i] = read32(h + 40 + 4 * i);
        }
        if (hs >= 56) l->masks[3] = read32(h + 52);
        if (hs == 40 && l->compression == kBiBitfields) {
            // The plain info header keeps its three masks right after it.
            if (size < headersEnd + 12) return false;
            for (int i = 0; i < 3; ++i) l->masks[i] = read32(data + headersEnd + 4 * i);
            headersEnd += 12;
        }
    }

    if (l->width <= 0 || l->height == 0) return false;
    if (l->width > kMaxSide || l->height > kMaxSide) return false;
    if (std::uint64_t(l->width) * std::uint64_t(l->height) > kMaxPixels) return false;

    switch (l->bpp) {
        case 1: case 4: case 8: case 16: case 24: case 32: break;
        default: return false;
    }
    switch (l->compression) {
        case kBiRgb: break;
        case kBiRle8: if (l->bpp != 8) return false; break;
        case kBiRle4: if (l->bpp != 4) return false; break;
        case kBiBitfields: if (l->bpp != 16 && l->bpp != 32) return false; break;
        default: return false;  // JPEG, PNG and anything unknown
    }
    const bool rle = l->compression == kBiRle8 || l->compression == kBiRle4;
    if (rle && l->topDown) return false;

    if (l->pixelOffset < headersEnd || l->pixelOffset >= size) return false;

    l->paletteOffset = headersEnd;
    if (l->bpp <= 8) {
        const std::size_t full = std::size_t(1) << l->bpp;
        std::size_t count = (clrUsed == 0 || clrUsed > full) ? full : clrUsed;
        // Writers that store fewer entries than the header implies place the
        // pixels right after the ones they wrote: never read a palette entry
        // out of the pixel data. Missing entries stay black.
        const std::size_t room = (l->pixelOffset - headersEnd) / l->paletteEntryBytes;
        if (count > room) count = room;
        l->paletteCount = count;
    }
    return true;
}

bool makeChannels(const Layout& l, Channel ch[4]) {
    std::uint32_t m[4] = {l.masks[0], l.masks[1], l.masks[2], l.masks[3]};
    if (l.compression == kBiRgb) {
        // Uncompressed 16-bit pixels are X1R5G5B5; 32-bit ones keep their top
        // byte unused (the picture is opaque whatever it holds).
        if (l.bpp == 16) { m[0] = 0x7C00; m[1] = 0x03E0; m[2] = 0x001F; }
        else { m[0] = 0x00FF0000; m[1] = 0x0000FF00; m[2] = 0x000000FF; }
        m[3] = 0;
    }
    if (m[0] == 0 || m[1] == 0 || m[2] == 0) return false;
    if ((m[0] & m[1]) || (m[0] & m[2]) || (m[1] & m[2]) || (m[3] & (m[0] | m[1] | m[2]))) return false;
    for (int i = 0; i < 4; ++i) {
        if (!makeChannel(m[i], l.bpp, &ch[i])) return false;
    }
    return true;
}

void readPalette(const std::uint8_t* data, const Layout& l, std::array<std::uint32_t, 256>* pal) {
    // Entries the file does not supply, and indices past the palette, are
    // opaque black rather than a read beyond it.
    pal->fill(kOpaque);
    const std::uint8_t* p = data + l.paletteOffset;
    for (std::size_t i = 0; i < l.paletteCount; ++i, p += l.paletteEntryBytes) {
        (*pal)[i] = kOpaque | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
    }
}

// What decoding an uncompressed picture's rows needs, worked out once.
struct RowDecoder {
    Layout layout;
    const std::uint8_t* rows = nullptr;  // the first stored row
    std::uint64_t stride = 0;
    Channel ch[4];
    std::array<std::uint32_t, 256> pal;

    // Checks that every row is there (the last one needs no padding after
    // it) and that the masks are usable, before a single pixel is allocated.
    bool prepare(const std::uint8_t* data, std::size_t size, const Layout& l) {
        layout = l;
        const std::uint64_t h = std::uint64_t(l.height);
        const std::uint64_t rowBits = std::uint64_t(l.width) * std::uint64_t(l.bpp);
        stride = ((rowBits + 31) & ~std::uint64_t(31)) >> 3;
        const std::uint64_t rowBytes = (rowBits + 7) >> 3;
        const std::uint64_t needed = stride * (h - 1) + rowBytes;
        if (needed > size - l.pixelOffset) return false;
        if (l.bpp >= 16 && l.bpp != 24) {
            if (!makeChannels(l, ch)) return false;
        }
        if (l.bpp <= 8) readPalette(data, l, &pal);
        rows = data + l.pixelOffset;
        return true;
    }

    // Picture row y (0 at the top) into d.
    void decode(std::uint64_t y, std::uint32_t* d) const {
        const Layout& l = layout;
        const std::uint64_t w = std::uint64_t(l.width);
        const std::uint64_t stored = l.topDown ? y : std::uint64_t(l.height) - 1 - y;
        const std::uint8_t* s = rows + stored * stride;
        switch (l.bpp) {
            case 1:
                for (std::uint64_t x = 0; x < w; ++x) d[x] = pal[(s[x >> 3] >> (7 - (x & 7))) & 1];
                break;
            case 4:
                for (std::uint64_t x = 0; x < w; ++x) d[x] = pal[(s[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
                break;
            case 8:
                for (std::uint64_t x = 0; x < w; ++x) d[x] = pal[s[x]];
                break;
            case 24:
                for (std::uint64_t x = 0; x < w; ++x, s += 3) {
                    d[x] = kOpaque | (std::uint32_t(s[2]) << 16) | (std::uint32_t(s[1]) << 8) | s[0];
                }
                break;
            default: {
                const bool wide = l.bpp == 32;
                const bool alpha = ch[3].mask != 0;
                for (std::uint64_t x = 0; x < w; ++x) {
                    const std::uint32_t v = wide ? read32(s + 4 * x) : read16(s + 2 * x);
                    const std::uint32_t a = alpha ? ch[3].widen(v) : 0xFFu;
                    d[x] = (a << 24) | (std::uint32_t(ch[0].widen(v)) << 16) |
                           (std::uint32_t(ch[1].widen(v)) << 8) | ch[2].widen(v);
                }
                break;
            }
        }
    }
};

// RLE8 and RLE4, rows bottom-up as stored. Pixels that a delta or an early
// end of line or picture skips keep palette index 0. Every run must fit its
// row and the picture, and the stream must reach its end-of-picture code,
// unless it stops right after finishing the last row (a common omission that
// loses nothing).
//
// A few bytes of stream can describe the largest picture, so the stream is
// walked twice: first with no picture at all, to prove it well formed before
// anything is allocated, then again to draw it. `pal` and `pixels` are null
// on the first walk.
bool walkRle(const std::uint8_t* data, std::size_t size, const Layout& l,
             const std::array<std::uint32_t, 256>* pal, std::uint32_t* pixels) {
    const bool four = l.compression == kBiRle4;
    const std::size_t w = std::size_t(l.width);
    const std::size_t h = std::size_t(l.height);
    // Stored row y is picture row h - 1 - y.
    auto row = [&](std::size_t y, std::size_t x) { return pixels + (h - 1 - y) * w + x; };

    const std::uint8_t* p = data + l.pixelOffset;
    const std::uint8_t* end = data + size;
    std::size_t x = 0, y = 0;
    for (;;) {
        if (end - p < 2) return y >= h;
        const std::size_t count = p[0];
        const std::uint8_t value = p[1];
        p += 2;
        if (count > 0) {
            if (y >= h || count > w - x) return false;
            if (pixels != nullptr) {
                std::uint32_t* d = row(y, x);
                if (four) {
                    const std::uint32_t pair[2] = {(*pal)[value >> 4], (*pal)[value & 15]};
                    for (std::size_t i = 0; i < count; ++i) d[i] = pair[i & 1];
                } else {
                    std::fill(d, d + count, (*pal)[value]);
                }
            }
            x += count;
            continue;
        }
        switch (value) {
            case 0:  // end of line
                if (y >= h) return false;
                x = 0;
                ++y;
                break;
            case 1:  // end of picture
                return true;
            case 2: {  // delta: right dx, up dy rows
                if (end - p < 2) return false;
                const std::size_t dx = p[0], dy = p[1];
                p += 2;
                if (dx > w - x || dy > h - y) return false;
                x += dx;
                y += dy;
                break;
            }
            default: {  // absolute run of `value` pixels, padded to 16 bits
                const std::size_t n = value;
                const std::size_t bytes = four ? (n + 1) / 2 : n;
                const std::size_t padded = bytes + (bytes & 1);
                if (std::size_t(end - p) < bytes) return false;
                if (y >= h || n > w - x) return false;
                if (pixels != nullptr) {
                    std::uint32_t* d = row(y, x);
                    for (std::size_t i = 0; i < n; ++i) {
                        d[i] = (*pal)[four ? (p[i >> 1] >> ((i & 1) ? 0 : 4)) & 15 : p[i]];
                    }
                }
                x += n;
                // The final padding byte may be missing at the very end.
                p += std::min<std::size_t>(padded, std::size_t(end - p));
                break;
            }
        }
    }
}

bool decodeRle(const std::uint8_t* data, std::size_t size, const Layout& l, Image* img) {
    if (!walkRle(data, size, l, nullptr, nullptr)) return false;
    std::array<std::uint32_t, 256> pal;
    readPalette(data, l, &pal);
    img->width = int(l.width);
    img->height = int(l.height);
    img->hasAlpha = false;
    img->pixels.assign(std::size_t(l.width) * std::size_t(l.height), pal[0]);
    return walkRle(data, size, l, &pal, img->pixels.data());
}

}  // namespace

// Only a regular file is read. Anything else behind the name (a FIFO, a
// socket, a device node, a directory) fails like a missing file: a FIFO
// would block the open until a writer comes and then feed whatever it is
// given, a device can be endless or have effects on being opened. The name
// is looked at once before opening, so that a device is not even opened
// (opening some has effects of its own); what decides is the descriptor's
// own type, so a name swapped between that look and the open still cannot
// bring anything else in. The open itself never blocks (O_NONBLOCK: a FIFO
// slipped in meanwhile opens at once, and is then refused).
Status readFile(const char* path, std::vector<std::uint8_t>* out) {
    if (path == nullptr || out == nullptr) return Status::NotFound;
    struct stat info {};
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return Status::NotFound;
    int fd;
    do {
        fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Status::NotFound;
    const auto fail = [fd](Status status) {
        close(fd);
        return status;
    };
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return fail(Status::NotFound);
    // A regular file tells its size up front: refuse an oversized one before
    // reading any of it. One that grows while it is read is capped too.
    if (std::uint64_t(info.st_size) > kMaxFileBytes) return fail(Status::InvalidData);
    // Blocking reads from here on: a regular file may still answer "try
    // again" to a non-blocking read (a network file system, a lease).
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(Status::NotFound);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(std::size_t(info.st_size));
    std::uint8_t chunk[1 << 16];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(Status::NotFound);
        }
        if (got == 0) break;
        if (bytes.size() + std::size_t(got) > kMaxFileBytes) return fail(Status::InvalidData);
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    close(fd);
    *out = std::move(bytes);
    return Status::Ok;
}

namespace {

bool isRle(const Layout& l) { return l.compression == kBiRle8 || l.compression == kBiRle4; }

Image::Stored storedAs(const Layout& l) {
    switch (l.bpp) {
        case 16:
            return l.compression == kBiBitfields && l.masks[1] == 0x07E0 ? Image::Stored::Rgb565
                                                                          : Image::Stored::Rgb555;
        case 24: return Image::Stored::Rgb24;
        case 32: return Image::Stored::Rgb32;
        default: return Image::Stored::Palette;
    }
}

bool hasAlphaChannel(const Layout& l) { return l.bpp != 24 && l.compression == kBiBitfields && l.masks[3] != 0; }

}  // namespace

struct BmpRows::Impl {
    Layout layout;
    RowDecoder decoder;
    Image decoded;                        // an RLE picture, decoded whole
    std::vector<std::uint32_t> scratch;   // the row last asked for
};

BmpRows::BmpRows() = default;
BmpRows::~BmpRows() = default;

Status BmpRows::open(const std::uint8_t* data, std::size_t size) {
    impl_.reset();
    if (data == nullptr || size > kMaxFileBytes) return Status::InvalidData;
    auto impl = std::make_unique<Impl>();
    bool ok = parseHeaders(data, size, &impl->layout);
    if (ok && isRle(impl->layout)) {
        ok = decodeRle(data, size, impl->layout, &impl->decoded);
    } else if (ok) {
        ok = impl->decoder.prepare(data, size, impl->layout);
    }
    if (!ok) return Status::InvalidData;
    impl->scratch.resize(std::size_t(impl->layout.width));
    impl_ = std::move(impl);
    return Status::Ok;
}

int BmpRows::width() const { return impl_ ? int(impl_->layout.width) : 0; }
int BmpRows::height() const { return impl_ ? int(impl_->layout.height) : 0; }
bool BmpRows::hasAlpha() const { return impl_ && hasAlphaChannel(impl_->layout); }
Image::Stored BmpRows::stored() const { return impl_ ? storedAs(impl_->layout) : Image::Stored::Rgb32; }

const std::uint32_t* BmpRows::row(int y) {
    const std::size_t w = std::size_t(impl_->layout.width);
    std::uint32_t* d = impl_->scratch.data();
    if (isRle(impl_->layout)) {
        const std::uint32_t* decoded = impl_->decoded.pixels.data() + std::size_t(y) * w;
        if (key_ == 0) return decoded;
        std::copy(decoded, decoded + w, d);
    } else {
        impl_->decoder.decode(std::uint64_t(y), d);
    }
    if (key_ != 0) {
        for (std::size_t x = 0; x < w; ++x) {
            if (d[x] == key_) d[x] = 0;
        }
    }
    return d;
}

Status decodeBmp(const std::uint8_t* data, std::size_t size, Image* out) {
    if (data == nullptr || out == nullptr || size > kMaxFileBytes) return Status::InvalidData;
    Layout layout;
    if (!parseHeaders(data, size, &layout)) return Status::InvalidData;
    Image img;
    if (isRle(layout)) {
        if (!decodeRle(data, size, layout, &img)) return Status::InvalidData;
    } else {
        RowDecoder decoder;
        if (!decoder.prepare(data, size, layout)) return Status::InvalidData;
        img.width = int(layout.width);
        img.height = int(layout.height);
        img.hasAlpha = hasAlphaChannel(layout);
        img.pixels.resize(std::size_t(layout.width) * std::size_t(layout.height));
        for (int y = 0; y < img.height; ++y)
            decoder.decode(std::uint64_t(y), img.pixels.data() + std::size_t(y) * std::size_t(img.width));
    }
    img.stored = storedAs(layout);
    *out = std::move(img);
    return Status::Ok;
}

}  // namespace image
