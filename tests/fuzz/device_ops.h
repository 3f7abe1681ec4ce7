// The byte format the device fuzz target decodes, shared with the seed
// writer: a header (width u8, height u8, flags u8: bit 0 no depth buffer,
// bit 1 a lockable back buffer, bit 2 wide: 800 + 16 x the width byte
// pixels wide and at most 40 rows),
// then operations, each an opcode byte and its arguments in a fixed order.
// Reading past the end gives zeros, so every input is a valid program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzzdevice {

enum Op : std::uint8_t {
    kSetRenderState,    // state u8, value
    kSetStageState,     // stage u8, type u8, value
    kSetTransform,      // which u8, null u8, matrix
    kSetLight,          // index u8, null u8, type u8, 19 floats (diffuse rgb, specular r,
                        // ambient rg, position, direction, range, falloff, attenuation 0-2,
                        // theta, phi)
    kLightEnable,       // index u8, on u8
    kSetMaterial,       // null u8, 17 floats
    kSetViewport,       // null u8, x u16, y u16, w u16, h u16, minz f, maxz f
    kCreateVertexBuffer,  // slot u8, null u8, length u16, pool u8
    kWriteVertexBuffer,   // slot u8, offset u16, size u16, keep u8, count u8, count floats
    kUnlockVertexBuffer,  // slot u8
    kSetStream,         // stream u8, slot u8, offset u16, stride u8
    kSetFvf,            // fvf
    kCreateTexture,     // slot u8, null u8, w u8, h u8, levels u8, usage (u8, or two when the
                        // first is not 0 mod 4), format u8, pool u8
    kWriteTexture,      // slot u8, level u8, rect, keep u8, colour seed u32
    kUnlockTexture,     // slot u8, level u8
    kSetTexture,        // stage u8, slot u8
    kCreateSurface,     // slot u8, null u8, size u8 (< 64: the back buffer's, else w u8, h u8),
                        // format u8, pool u8
    kWriteSurface,      // surface u8, rect, keep u8, colour seed u32, write u8 (even: write)
    kUnlockSurface,     // surface u8
    kClear,             // count u8, null u8, rects (count of them), flags (u8, 0 mod 16: a u32
                        // follows, else a u8 does), colour u32, z
    kBeginScene,
    kEndScene,
    kDraw,              // type u8, start, count
    kStretchRect,       // src u8, src rect, dst u8, dst rect, filter u8
    kGetRenderTargetData,  // src u8, dst u8
    kPresent,           // rects u8
    kRelease,           // kind u8, slot u8
    kGetBackBuffer,     // bad u8
    kRepeat,            // count u8, times u8: the 1 + count % 16 operations before this one run again,
                        // 1 + times % 4 times over (replays among them are skipped)
    kOpCount
};

// Surfaces named by one byte: the back buffer, the offscreen slots and the
// top level of each texture slot.
constexpr int kSlots = 4;
constexpr std::uint8_t kBackBuffer = 0;
constexpr std::uint8_t offscreen(int slot) { return std::uint8_t(1 + slot); }
constexpr std::uint8_t textureLevel(int slot) { return std::uint8_t(1 + kSlots + slot); }
constexpr std::uint8_t kNullSurface = 1 + 2 * kSlots;
constexpr int kSurfaceNames = kNullSurface + 1;

// Floats: a mode byte, then the value. Mode 0 picks a special value, 1 a
// small signed eighth, 2 a signed 256th, 3 any bits.
enum FloatMode : std::uint8_t { kSpecial, kEighths, kFine, kBits };

// Rectangles: a mode byte (0 mod 3: null, 1: four u8, 2: four i16).
// Draw start and count: a mode byte (even: a u8 follows, odd: a u32).
// State values: a mode byte (0 mod 3: a u8 mod 16, 1: a float, 2: a u32).
// Bytes that say "null" or "keep" mean it when 0 mod 8 (null) or 0 mod 4
// (keep the lock open); pixels are written from a seed.

class Writer {
public:
    std::vector<std::uint8_t> bytes;
    Writer& u8(std::uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    Writer& u16(std::uint16_t v) { return u8(std::uint8_t(v)).u8(std::uint8_t(v >> 8)); }
    Writer& u32(std::uint32_t v) { return u16(std::uint16_t(v)).u16(std::uint16_t(v >> 16)); }
    Writer& f(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u8(kBits).u32(bits);
    }
    Writer& bits(std::uint32_t v) { return u8(kBits).u32(v); }
    Writer& big(std::uint32_t v) { return v < 256 ? u8(0).u8(std::uint8_t(v)) : u8(1).u32(v); }
    Writer& value(std::uint32_t v) { return v < 16 ? u8(0).u8(std::uint8_t(v)) : u8(2).u32(v); }
    Writer& rect(int left, int top, int right, int bottom) {
        return u8(2).u16(std::uint16_t(left)).u16(std::uint16_t(top)).u16(std::uint16_t(right)).u16(
            std::uint16_t(bottom));
    }
    Writer& nullRect() { return u8(0); }
    Writer& notNull() { return u8(1); }
    Writer& op(Op o) { return u8(o); }
};

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return pos_ >= size_; }
    std::size_t position() const { return pos_; }
    void seek(std::size_t pos) { pos_ = pos; }
    std::uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t u16() {
        const std::uint16_t lo = u8();
        return std::uint16_t(lo | u8() << 8);
    }
    std::uint32_t u32() {
        const std::uint32_t lo = u16();
        return lo | std::uint32_t(u16()) << 16;
    }
    std::uint32_t big() { return u8() % 2 == 0 ? u8() : u32(); }
    float f() {
        static const float kSpecials[] = {0.0f, 1.0f, -1.0f, 0.5f, -0.0f, 2.0f, 1e-30f, 1e30f, -1e30f,
                                          1e-45f, 3.4e38f, __builtin_inff(), -__builtin_inff(),
                                          __builtin_nanf("")};
        switch (u8() % 4) {
        case kSpecial: return kSpecials[u8() % (sizeof kSpecials / sizeof kSpecials[0])];
        case kEighths: return float(std::int8_t(u8())) / 8.0f;
        case kFine: return float(std::int16_t(u16())) / 256.0f;
        default: {
            const std::uint32_t bits = u32();
            float v;
            std::memcpy(&v, &bits, 4);
            return v;
        }
        }
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace fuzzdevice
