// Eight-lane AVX2 vectors for the pixel loop; only pixel_avx2.cpp includes
// this (compiled with -mavx2 -mfma -ffp-contract=off).
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace raster {
namespace simd_avx2 {

struct F {
    __m256 v;
};
struct I {
    __m256i v;
};

inline F operator+(F a, F b) { return {_mm256_add_ps(a.v, b.v)}; }
inline F operator-(F a, F b) { return {_mm256_sub_ps(a.v, b.v)}; }
inline F operator*(F a, F b) { return {_mm256_mul_ps(a.v, b.v)}; }
inline F operator/(F a, F b) { return {_mm256_div_ps(a.v, b.v)}; }
inline I operator&(I a, I b) { return {_mm256_and_si256(a.v, b.v)}; }
inline I operator|(I a, I b) { return {_mm256_or_si256(a.v, b.v)}; }

// The lane operations the pixel loop is written in.
struct Lanes {
    static constexpr int kWidth = 8;
    using F = simd_avx2::F;
    using I = simd_avx2::I;

    static F splat(float x) { return {_mm256_set1_ps(x)}; }
    static I splatI(std::int32_t x) { return {_mm256_set1_epi32(x)}; }
    static F iota() { return {_mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7)}; }
    static I iotaI() { return {_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)}; }
    // When either operand is NaN, min and max return b, so swapping the arguments changes the
    // result for NaN.
    static F min(F a, F b) { return {_mm256_min_ps(a.v, b.v)}; }
    static F max(F a, F b) { return {_mm256_max_ps(a.v, b.v)}; }
    // Drops the fraction toward zero; NaN and values outside int32 become INT32_MIN.
    static I truncate(F a) { return {_mm256_cvttps_epi32(a.v)}; }
    static F toFloat(I a) { return {_mm256_cvtepi32_ps(a.v)}; }
    // Follows the current MXCSR rounding mode; under the default, ties go to even, so 2.5 gives 2
    // and 3.5 gives 4.
    static I roundToInt(F a) { return {_mm256_cvtps_epi32(a.v)}; }
    // floor(a) when it fits an int32, INT32_MIN otherwise (NaN included).
    static I floorToInt(F a) { return {_mm256_cvttps_epi32(_mm256_floor_ps(a.v))}; }
    static I packColor(I b, I g, I r, I a) {
        // Per 128-bit lane, as the SSE2 version: pixels 0-3 and 4-7 stay in place.
        const __m256i br = _mm256_packs_epi32(b.v, r.v);
        const __m256i ga = _mm256_packs_epi32(g.v, a.v);
        const __m256i bgLow = _mm256_unpacklo_epi16(br, ga);
        const __m256i raHigh = _mm256_unpackhi_epi16(br, ga);
        const __m256i p01 = _mm256_unpacklo_epi32(bgLow, raHigh);
        const __m256i p23 = _mm256_unpackhi_epi32(bgLow, raHigh);
        // Saturation happens in two steps, to int16 and then to 0..255: 40000 becomes 32767, then
        // 255, and -5 ends as 0. Each pixel's bytes are B, G, R, A in memory, which reads as
        // 0xAARRGGBB.
        return {_mm256_packus_epi16(p01, p23)};
    }
    static I andNot(I mask, I a) { return {_mm256_andnot_si256(mask.v, a.v)}; }
    static I shiftRight(I a, int n) { return {_mm256_srli_epi32(a.v, n)}; }
    static I greater(I a, I b) { return {_mm256_cmpgt_epi32(a.v, b.v)}; }
    // The blend tests the top bit of every byte, so each mask lane must be all ones or zero, as
    // greater produces.
    static I select(I m, I a, I b) { return {_mm256_blendv_epi8(b.v, a.v, m.v)}; }
    static F select(I m, F a, F b) { return {_mm256_blendv_ps(b.v, a.v, _mm256_castsi256_ps(m.v))}; }
    static bool any(I m) { return !_mm256_testz_si256(m.v, m.v); }
    static bool all(I m) { return _mm256_movemask_epi8(m.v) == -1; }
    static I loadColor(const std::uint32_t* p) {
        return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))};
    }
    static void storeColor(std::uint32_t* p, I a) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a.v);
    }
    static I loadDepth(const std::uint16_t* p) {
        // Zero extension keeps depths of 32768 and above positive for the signed compare in
        // greater.
        return {_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))};
    }
    static void storeDepth(std::uint16_t* p, I a) {
        const __m128i lo = _mm256_castsi256_si128(a.v);
        const __m128i hi = _mm256_extracti128_si256(a.v, 1);
        // Packing the two halves as 128-bit vectors keeps pixels 0-7 in order; a 256-bit pack
        // would interleave the halves. Values saturate to 0..65535.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi32(lo, hi));
    }
    static I gather(const std::uint32_t* base, I column, I row, int pitch) {
        // The index is 32-bit, so row * pitch + column must fit an int32. Row 2, pitch 64, column
        // 5 gives texel 133, which the scale of 4 turns into byte offset 532.
        const __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(row.v, _mm256_set1_epi32(pitch)), column.v);
        return {_mm256_i32gather_epi32(reinterpret_cast<const int*>(base), index, 4)};
    }
    // The same with a pitch of 1 << shift (every lane holds the same shift).
    static I gatherShifted(const std::uint32_t* base, I column, I row, I shift) {
        const __m256i index = _mm256_add_epi32(_mm256_sllv_epi32(row.v, shift.v), column.v);
        return {_mm256_i32gather_epi32(reinterpret_cast<const int*>(base), index, 4)};
    }
};

}  // namespace simd_avx2
}  // namespace raster
