// Bitmap decoding and the image operations behind the D3DX loaders.
// Portable code: no device, no Windows types beyond plain integers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace image {

// Largest picture accepted from a file: a side and a total pixel count. A file
// that declares more is rejected before anything is allocated for it. The
// total bounds what a few bytes of RLE can make the loaders allocate: a
// 64 MB picture, and at most 4x that for its power-of-two texture.
constexpr int kMaxSide = 16384;
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// Fuzzing builds check against a smaller total: the same code paths, but an
// input claiming a large valid picture (a few bytes of RLE suffice) no longer
// costs a thousand times the others and starves the search.
constexpr std::size_t kMaxPixels = std::size_t(1) << 16;
#else
constexpr std::size_t kMaxPixels = std::size_t(1) << 24;
#endif
// Largest file read into memory.
constexpr std::size_t kMaxFileBytes = std::size_t(256) << 20;

// A decoded picture: rows top to bottom, pixels 0xAARRGGBB. Pictures without
// an alpha channel have alpha 0xFF everywhere and hasAlpha false.
struct Image {
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    std::vector<std::uint32_t> pixels;
    // How a decoded file stored its pixels (the loaders report it as the
    // file's format).
    enum class Stored { Palette, Rgb555, Rgb565, Rgb24, Rgb32 };
    Stored stored = Stored::Rgb32;
};

enum class Status {
    Ok,
    NotFound,      // the file cannot be opened or read
    InvalidData,   // malformed, truncated, unsupported or too large
};

// Reads a whole regular file (at most kMaxFileBytes; InvalidData past it).
// Anything else behind the name (a FIFO, a socket, a device, a directory, a
// dangling link) is NotFound, as a missing file, and never blocks.
Status readFile(const char* path, std::vector<std::uint8_t>* out);

// Rows of pixels that the operations below write in place, or read: an
// Image's, or a locked surface's, whose rows lie `pitch` pixels apart.
template <typename Pixel>
struct Rows {
    Pixel* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t pitch = 0;
    Pixel* row(int y) const { return pixels + std::ptrdiff_t(y) * pitch; }
};
using PixelRows = Rows<std::uint32_t>;
using ConstPixelRows = Rows<const std::uint32_t>;

// A picture handed over one row at a time (0xAARRGGBB, 0 at the top), so
// that a file can be filtered straight into its destination without a whole
// decoded copy of it held on the way.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Row y (0 <= y < height()): width() pixels, valid until the next call.
    virtual const std::uint32_t* row(int y) = 0;
};

// The rows of a decoded picture.
class ImageRows : public RowSource {
public:
    explicit ImageRows(const Image& img);
    int width() const override { return width_; }
    int height() const override { return height_; }
    const std::uint32_t* row(int y) override { return pixels_ + std::ptrdiff_t(y) * width_; }

private:
    const std::uint32_t* pixels_;
    int width_, height_;
};

// Decodes a Windows bitmap held in memory. On failure *out is left untouched.
// Accepts the core, info, V2-V5 headers; 1/4/8-bit palettes; RLE4 and RLE8;
// 16-bit 555/565 and bit fields; 24-bit; 32-bit (with or without an alpha
// mask); bottom-up and top-down rows.
Status decodeBmp(const std::uint8_t* data, std::size_t size, Image* out);

// The same decoding one row at a time, for the loaders: open() checks the
// whole file as decodeBmp does (it fails exactly where decodeBmp fails, and
// nothing can fail after it), then row() decodes each row as it is asked
// for, with the pixels decodeBmp gives; rows are asked for only after a
// successful open(). The data must outlive the reader.
// RLE pictures, whose rows can only be found by walking the stream, are
// decoded whole by open().
class BmpRows : public RowSource {
public:
    BmpRows();
    ~BmpRows() override;
    BmpRows(const BmpRows&) = delete;
    BmpRows& operator=(const BmpRows&) = delete;

    Status open(const std::uint8_t* data, std::size_t size);
    int width() const override;
    int height() const override;
    bool hasAlpha() const;
    Image::Stored stored() const;
    // Every pixel exactly equal to key becomes 0x00000000 in the rows given
    // from then on (as applyColorKey); 0 keys nothing.
    void setColorKey(std::uint32_t key) { key_ = key; }
    const std::uint32_t* row(int y) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::uint32_t key_ = 0;
};

// Every pixel exactly equal to key (all 32 bits) becomes 0x00000000.
void applyColorKey(Image* img, std::uint32_t key);

// Resamples the whole picture into width x height with the triangle filter
// (each source pixel contributes by the area it covers); all four channels
// are filtered. Same size copies the pixels unchanged.
// Channels are filtered straight (not premultiplied) and rounded to nearest,
// so transparent black texels darken and thin their neighbours. A side that
// is not positive (or beyond 2^24) on either picture gives an empty 0x0 *out.
void resampleTriangle(const Image& src, int width, int height, Image* out);
// Point sampling at destination pixel centres: source column
// floor((x + 0.5) * srcWidth / width), likewise for rows.
void resamplePoint(const Image& src, int width, int height, Image* out);

// The same filters from a row source straight into rows the caller holds
// (a locked surface), with the same pixels: the destination's size is the
// one resampled to, and the same size copies. False, with nothing written,
// when a side is not positive or beyond 2^24.
bool resampleTriangle(RowSource& src, const PixelRows& dst);
bool resamplePoint(RowSource& src, const PixelRows& dst);

// Next mip level: half size (at least 1), each texel the average of the 2x2
// (or 2x1, 1x2) block it covers.
void halveBox(const Image& src, Image* out);
// The same from rows into rows (from one locked mip level into the next):
// dst must be src's half size as above.
void halveBox(const ConstPixelRows& src, const PixelRows& dst);

// Smallest power of two >= v (v >= 1); 0 gives 1, and values above 2^31
// give 2^31.
std::uint32_t roundUpPow2(std::uint32_t v);

// Levels of a full mip chain for a width x height top level: each level
// halves the larger side (rounding down) until it is 1.
std::uint32_t fullMipCount(std::uint32_t width, std::uint32_t height);

}  // namespace image
