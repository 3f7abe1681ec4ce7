// One-lane "vector" with the exact semantics of the x86 SIMD instructions the
// vector paths use (min/max operand order, truncating conversion of
// out-of-range values to INT32_MIN), so the scalar pixel loop is the
// reference the SIMD loops must reproduce bit for bit.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace raster {
namespace simd_scalar {

struct F {
    float v;
};
struct I {
    std::int32_t v;
};

inline F operator+(F a, F b) { return {a.v + b.v}; }
inline F operator-(F a, F b) { return {a.v - b.v}; }
inline F operator*(F a, F b) { return {a.v * b.v}; }
inline F operator/(F a, F b) { return {a.v / b.v}; }
inline I operator&(I a, I b) { return {a.v & b.v}; }
inline I operator|(I a, I b) { return {a.v | b.v}; }

// The lane operations the pixel loop is written in.
struct Lanes {
    static constexpr int kWidth = 1;
    using F = simd_scalar::F;
    using I = simd_scalar::I;

    static F splat(float x) { return {x}; }
    static I splatI(std::int32_t x) { return {x}; }
    static F iota() { return {0.0f}; }
    static I iotaI() { return {0}; }
    static F min(F a, F b) { return {a.v < b.v ? a.v : b.v}; }
    static F max(F a, F b) { return {a.v > b.v ? a.v : b.v}; }
    static I truncate(F a) {
        return {a.v > -2147483904.0f && a.v < 2147483648.0f ? std::int32_t(a.v) : INT32_MIN};
    }
    static F toFloat(I a) { return {float(a.v)}; }
    // Round to nearest even, as cvtps2dq in the default rounding mode.
    static I roundToInt(F a) {
        return {a.v > -2147483904.0f && a.v < 2147483648.0f ? std::int32_t(std::nearbyint(a.v)) : INT32_MIN};
    }
    // floor(a) when it fits an int32, INT32_MIN otherwise (NaN included).
    static I floorToInt(F a) {
        const I t = truncate(a);
        return {t.v != INT32_MIN && float(t.v) > a.v ? t.v - 1 : t.v};
    }
    // Channels saturated to 0..255 and packed as 0xAARRGGBB.
    static I packColor(I b, I g, I r, I a) {
        auto sat = [](std::int32_t x) { return std::uint32_t(x < 0 ? 0 : x > 255 ? 255 : x); };
        return {std::int32_t(sat(a.v) << 24 | sat(r.v) << 16 | sat(g.v) << 8 | sat(b.v))};
    }
    static I andNot(I mask, I a) { return {~mask.v & a.v}; }  // ~mask & a
    static I shiftRight(I a, int n) { return {std::int32_t(std::uint32_t(a.v) >> n)}; }
    static I greater(I a, I b) { return {a.v > b.v ? -1 : 0}; }
    static I select(I m, I a, I b) { return {(m.v & a.v) | (~m.v & b.v)}; }
    static F select(I m, F a, F b) {
        std::int32_t ia, ib;
        std::memcpy(&ia, &a.v, 4);
        std::memcpy(&ib, &b.v, 4);
        const std::int32_t r = (m.v & ia) | (~m.v & ib);
        F out;
        std::memcpy(&out.v, &r, 4);
        return out;
    }
    static bool any(I m) { return m.v != 0; }
    static bool all(I m) { return m.v == -1; }
    static I loadColor(const std::uint32_t* p) { return {std::int32_t(*p)}; }
    static void storeColor(std::uint32_t* p, I a) { *p = std::uint32_t(a.v); }
    static I loadDepth(const std::uint16_t* p) { return {*p}; }
    static void storeDepth(std::uint16_t* p, I a) { *p = std::uint16_t(a.v); }
    static I gather(const std::uint32_t* base, I column, I row, int pitch) {
        return {std::int32_t(base[std::ptrdiff_t(row.v) * pitch + column.v])};
    }
    // The same with a pitch of 1 << shift.
    static I gatherShifted(const std::uint32_t* base, I column, I row, I shift) {
        return {std::int32_t(base[(std::ptrdiff_t(row.v) << shift.v) + column.v])};
    }
};

}  // namespace simd_scalar
}  // namespace raster
