// Four-lane WebAssembly SIMD vectors for the pixel loop (-msimd128), with the
// x86 semantics the scalar reference models: min/max keep the second operand
// when the comparison fails (NaN included), and conversions of values out of
// the int32 range (NaN included) give INT32_MIN where WebAssembly saturates.
#pragma once

#include <wasm_simd128.h>

#include <cstdint>
#include <cstring>

namespace raster {
namespace simd_wasm {

struct F {
    v128_t v;
};
struct I {
    v128_t v;
};

inline F operator+(F a, F b) { return {wasm_f32x4_add(a.v, b.v)}; }
inline F operator-(F a, F b) { return {wasm_f32x4_sub(a.v, b.v)}; }
inline F operator*(F a, F b) { return {wasm_f32x4_mul(a.v, b.v)}; }
inline F operator/(F a, F b) { return {wasm_f32x4_div(a.v, b.v)}; }
inline I operator&(I a, I b) { return {wasm_v128_and(a.v, b.v)}; }
inline I operator|(I a, I b) { return {wasm_v128_or(a.v, b.v)}; }

struct Lanes {
    static constexpr int kWidth = 4;
    using F = simd_wasm::F;
    using I = simd_wasm::I;

    static F splat(float x) { return {wasm_f32x4_splat(x)}; }
    static I splatI(std::int32_t x) { return {wasm_i32x4_splat(x)}; }
    static F iota() { return {wasm_f32x4_make(0, 1, 2, 3)}; }
    static I iotaI() { return {wasm_i32x4_make(0, 1, 2, 3)}; }
    // pmin(b, a) is a < b ? a : b, pmax(b, a) is a > b ? a : b.
    static F min(F a, F b) { return {wasm_f32x4_pmin(b.v, a.v)}; }
    static F max(F a, F b) { return {wasm_f32x4_pmax(b.v, a.v)}; }
    static I truncate(F a) { return {inRange(a.v, wasm_i32x4_trunc_sat_f32x4(a.v))}; }
    static F toFloat(I a) { return {wasm_f32x4_convert_i32x4(a.v)}; }
    // Round to nearest even.
    static I roundToInt(F a) { return {inRange(a.v, wasm_i32x4_trunc_sat_f32x4(wasm_f32x4_nearest(a.v)))}; }
    // floor(a) when it fits an int32, INT32_MIN otherwise (NaN included).
    static I floorToInt(F a) {
        const I t = truncate(a);
        const v128_t above = wasm_f32x4_gt(wasm_f32x4_convert_i32x4(t.v), a.v);
        const v128_t outOfRange = wasm_i32x4_eq(t.v, wasm_i32x4_splat(INT32_MIN));
        return {wasm_i32x4_add(t.v, wasm_v128_andnot(above, outOfRange))};
    }
    // Channels saturated to 0..255 and packed as 0xAARRGGBB.
    static I packColor(I b, I g, I r, I a) {
        return {wasm_v128_or(wasm_v128_or(byte(b.v), wasm_i32x4_shl(byte(g.v), 8)),
                             wasm_v128_or(wasm_i32x4_shl(byte(r.v), 16), wasm_i32x4_shl(byte(a.v), 24)))};
    }
    static I andNot(I mask, I a) { return {wasm_v128_andnot(a.v, mask.v)}; }  // ~mask & a
    static I shiftRight(I a, int n) { return {wasm_u32x4_shr(a.v, n)}; }
    static I greater(I a, I b) { return {wasm_i32x4_gt(a.v, b.v)}; }
    static I select(I m, I a, I b) { return {wasm_v128_bitselect(a.v, b.v, m.v)}; }
    static F select(I m, F a, F b) { return {wasm_v128_bitselect(a.v, b.v, m.v)}; }
    static bool any(I m) { return wasm_v128_any_true(m.v); }
    static bool all(I m) { return wasm_i32x4_all_true(m.v); }  // masks are 0 or -1 per lane
    static I loadColor(const std::uint32_t* p) { return {wasm_v128_load(p)}; }
    static void storeColor(std::uint32_t* p, I a) { wasm_v128_store(p, a.v); }
    static I loadDepth(const std::uint16_t* p) { return {wasm_u32x4_load16x4(p)}; }
    // Saturated to 0..65535, as the SSE2 store's signed pack does.
    static void storeDepth(std::uint16_t* p, I a) {
        const v128_t packed = wasm_u16x8_narrow_i32x4(a.v, a.v);
        const std::uint64_t low = wasm_i64x2_extract_lane(packed, 0);
        std::memcpy(p, &low, sizeof(low));
    }
    static I gather(const std::uint32_t* base, I column, I row, int pitch) {
        alignas(16) std::int32_t c[4], r[4];
        wasm_v128_store(c, column.v);
        wasm_v128_store(r, row.v);
        return {wasm_i32x4_make(std::int32_t(base[std::ptrdiff_t(r[0]) * pitch + c[0]]),
                                std::int32_t(base[std::ptrdiff_t(r[1]) * pitch + c[1]]),
                                std::int32_t(base[std::ptrdiff_t(r[2]) * pitch + c[2]]),
                                std::int32_t(base[std::ptrdiff_t(r[3]) * pitch + c[3]]))};
    }
    // The same with a pitch of 1 << shift (every lane holds the same shift).
    static I gatherShifted(const std::uint32_t* base, I column, I row, I shift) {
        return gather(base, column, row, 1 << wasm_i32x4_extract_lane(shift.v, 0));
    }

private:
    // INT32_MIN where a is outside the int32 range or NaN, as cvttps2dq gives.
    static v128_t inRange(v128_t a, v128_t converted) {
        const v128_t fits = wasm_v128_and(wasm_f32x4_gt(a, wasm_f32x4_splat(-2147483904.0f)),
                                          wasm_f32x4_lt(a, wasm_f32x4_splat(2147483648.0f)));
        return wasm_v128_bitselect(converted, wasm_i32x4_splat(INT32_MIN), fits);
    }
    static v128_t byte(v128_t x) {
        return wasm_i32x4_max(wasm_i32x4_min(x, wasm_i32x4_splat(255)), wasm_i32x4_splat(0));
    }
};

}  // namespace simd_wasm
}  // namespace raster
