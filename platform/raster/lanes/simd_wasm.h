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
    static I truncate(F a) { return {fixOverflow(wasm_i32x4_trunc_sat_f32x4(nanToLow(a.v)))}; }
    static F toFloat(I a) { return {wasm_f32x4_convert_i32x4(a.v)}; }
    // Round to nearest even.
    static I roundToInt(F a) {
        return {fixOverflow(wasm_i32x4_trunc_sat_f32x4(wasm_f32x4_nearest(nanToLow(a.v))))};
    }
    // floor(a) when it fits an int32, INT32_MIN otherwise (NaN included):
    // floor(a) is in range exactly when a is (from below, both give INT32_MIN).
    static I floorToInt(F a) {
        return {fixOverflow(wasm_i32x4_trunc_sat_f32x4(wasm_f32x4_floor(nanToLow(a.v))))};
    }
    // roundToInt(a) for an a within +-2^22 (not NaN): a + 1.5 * 2^23 lies in
    // [2^23, 2^24], where floats are the integers, so the addition rounds a
    // to the nearest even integer, which the low bits of the sum then hold.
    static I roundSmall(F a) { return {wasm_i32x4_sub(wasm_f32x4_add(a.v, magic()), magic())}; }
    // packColor(roundToInt(b), roundToInt(g), roundToInt(r), a) without the
    // general conversion: a channel is clamped to 0..255 as a float and
    // rounded as in roundSmall; where roundToInt gives INT32_MIN (NaN, 2^31
    // and above), which packs as 0, the lane is cleared.
    static I packRoundedColor(F b, F g, F r, I a) {
        return {wasm_v128_or(wasm_v128_or(roundedByte(b.v), wasm_i32x4_shl(roundedByte(g.v), 8)),
                             wasm_v128_or(wasm_i32x4_shl(roundedByte(r.v), 16), wasm_i32x4_shl(byte(a.v), 24)))};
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
    // No gather in WebAssembly: the four texel offsets are computed in one
    // vector, then each texel is loaded into its lane.
    static I gather(const std::uint32_t* base, I column, I row, int pitch) {
        return {fetch(base, wasm_i32x4_add(wasm_i32x4_mul(row.v, wasm_i32x4_splat(pitch)), column.v))};
    }
    // The same with a pitch of 1 << shift (every lane holds the same shift).
    static I gatherShifted(const std::uint32_t* base, I column, I row, I shift) {
        return {fetch(base, wasm_i32x4_add(wasm_i32x4_shl(row.v, wasm_i32x4_extract_lane(shift.v, 0)), column.v))};
    }

private:
    // The conversions saturate where x86 gives INT32_MIN for every value out
    // of range: NaN becomes -infinity first (pmax keeps its first operand
    // unless the second is greater, which NaN never is), so it converts to
    // INT32_MIN too, and the one value an in-range float cannot convert to,
    // INT32_MAX (the largest float below 2^31 is 2^31 - 128), is an overflow
    // and wraps to INT32_MIN by adding one.
    static v128_t nanToLow(v128_t a) { return wasm_f32x4_pmax(wasm_f32x4_splat(-__builtin_inff()), a); }
    static v128_t fixOverflow(v128_t t) { return wasm_i32x4_sub(t, wasm_i32x4_eq(t, wasm_i32x4_splat(INT32_MAX))); }
    static v128_t fetch(const std::uint32_t* base, v128_t offset) {
        v128_t t = wasm_v128_load32_zero(base + wasm_i32x4_extract_lane(offset, 0));
        t = wasm_v128_load32_lane(base + wasm_i32x4_extract_lane(offset, 1), t, 1);
        t = wasm_v128_load32_lane(base + wasm_i32x4_extract_lane(offset, 2), t, 2);
        return wasm_v128_load32_lane(base + wasm_i32x4_extract_lane(offset, 3), t, 3);
    }
    static v128_t magic() { return wasm_f32x4_splat(12582912.0f); }
    static v128_t roundedByte(v128_t x) {
        const v128_t inRange = wasm_f32x4_lt(x, wasm_f32x4_splat(2147483648.0f));  // false for NaN
        const v128_t clamped = wasm_f32x4_pmin(wasm_f32x4_splat(255.0f), wasm_f32x4_pmax(wasm_f32x4_splat(0.0f), x));
        return wasm_v128_and(wasm_f32x4_add(clamped, magic()), wasm_v128_and(inRange, wasm_i32x4_splat(0xFF)));
    }
    static v128_t byte(v128_t x) {
        return wasm_i32x4_max(wasm_i32x4_min(x, wasm_i32x4_splat(255)), wasm_i32x4_splat(0));
    }
};

}  // namespace simd_wasm
}  // namespace raster
