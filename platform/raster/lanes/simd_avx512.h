// Sixteen-lane AVX-512 vectors for the pixel loop; only pixel_avx512.cpp
// includes this (compiled with -mavx512f -mavx512bw -mavx512dq
// -ffp-contract=off). Lane masks stay vectors of all-ones or zero lanes, as
// in the other lane sets, so the loop is the same code; the compares and
// selects go through the mask registers.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace raster {
namespace simd_avx512 {

struct F {
    __m512 v;
};
struct I {
    __m512i v;
};

inline F operator+(F a, F b) { return {_mm512_add_ps(a.v, b.v)}; }
inline F operator-(F a, F b) { return {_mm512_sub_ps(a.v, b.v)}; }
inline F operator*(F a, F b) { return {_mm512_mul_ps(a.v, b.v)}; }
inline F operator/(F a, F b) { return {_mm512_div_ps(a.v, b.v)}; }
inline I operator&(I a, I b) { return {_mm512_and_si512(a.v, b.v)}; }
inline I operator|(I a, I b) { return {_mm512_or_si512(a.v, b.v)}; }

// The lane operations the pixel loop is written in.
struct Lanes {
    static constexpr int kWidth = 16;
    using F = simd_avx512::F;
    using I = simd_avx512::I;

    static F splat(float x) { return {_mm512_set1_ps(x)}; }
    static I splatI(std::int32_t x) { return {_mm512_set1_epi32(x)}; }
    static F iota() { return {_mm512_setr_ps(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)}; }
    static I iotaI() { return {_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)}; }
    // Same NaN rule as the SSE forms: the second operand when either is NaN.
    static F min(F a, F b) { return {_mm512_min_ps(a.v, b.v)}; }
    static F max(F a, F b) { return {_mm512_max_ps(a.v, b.v)}; }
    static I truncate(F a) { return {_mm512_cvttps_epi32(a.v)}; }
    static F toFloat(I a) { return {_mm512_cvtepi32_ps(a.v)}; }
    static I roundToInt(F a) { return {_mm512_cvtps_epi32(a.v)}; }
    // floor(a) when it fits an int32, INT32_MIN otherwise (NaN included).
    static I floorToInt(F a) {
        return {_mm512_cvttps_epi32(_mm512_roundscale_ps(a.v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC))};
    }
    static I packColor(I b, I g, I r, I a) {
        // Per 128-bit lane, as the SSE2 and AVX2 versions: each four pixels stay in place.
        const __m512i br = _mm512_packs_epi32(b.v, r.v);
        const __m512i ga = _mm512_packs_epi32(g.v, a.v);
        const __m512i bgLow = _mm512_unpacklo_epi16(br, ga);
        const __m512i raHigh = _mm512_unpackhi_epi16(br, ga);
        const __m512i p01 = _mm512_unpacklo_epi32(bgLow, raHigh);
        const __m512i p23 = _mm512_unpackhi_epi32(bgLow, raHigh);
        return {_mm512_packus_epi16(p01, p23)};
    }
    static I andNot(I mask, I a) { return {_mm512_andnot_si512(mask.v, a.v)}; }
    static I shiftRight(I a, int n) { return {_mm512_srli_epi32(a.v, unsigned(n))}; }
    static I greater(I a, I b) { return {_mm512_movm_epi32(_mm512_cmpgt_epi32_mask(a.v, b.v))}; }
    static __mmask16 lanesOf(I m) { return _mm512_movepi32_mask(m.v); }
    static I select(I m, I a, I b) { return {_mm512_mask_blend_epi32(lanesOf(m), b.v, a.v)}; }
    static F select(I m, F a, F b) { return {_mm512_mask_blend_ps(lanesOf(m), b.v, a.v)}; }
    static bool any(I m) { return _mm512_test_epi32_mask(m.v, m.v) != 0; }
    static bool all(I m) { return lanesOf(m) == 0xFFFF; }
    static I loadColor(const std::uint32_t* p) { return {_mm512_loadu_si512(p)}; }
    static void storeColor(std::uint32_t* p, I a) { _mm512_storeu_si512(p, a.v); }
    static I loadDepth(const std::uint16_t* p) {
        return {_mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)))};
    }
    // The lanes hold 0..65535 here, where this saturation and packus's agree.
    static void storeDepth(std::uint16_t* p, I a) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_cvtusepi32_epi16(a.v));
    }
    static I gather(const std::uint32_t* base, I column, I row, int pitch) {
        const __m512i index = _mm512_add_epi32(_mm512_mullo_epi32(row.v, _mm512_set1_epi32(pitch)), column.v);
        return {_mm512_i32gather_epi32(index, base, 4)};
    }
    // The same with a pitch of 1 << shift (every lane holds the same shift).
    static I gatherShifted(const std::uint32_t* base, I column, I row, I shift) {
        const __m512i index = _mm512_add_epi32(_mm512_sllv_epi32(row.v, shift.v), column.v);
        return {_mm512_i32gather_epi32(index, base, 4)};
    }
};

}  // namespace simd_avx512
}  // namespace raster
