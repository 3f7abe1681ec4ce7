// Four-lane SSE2 vectors for the pixel loop (the x86-64 baseline).
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace raster {
namespace simd_sse2 {

struct F {
    __m128 v;
};
struct I {
    __m128i v;
};

inline F operator+(F a, F b) { return {_mm_add_ps(a.v, b.v)}; }
inline F operator-(F a, F b) { return {_mm_sub_ps(a.v, b.v)}; }
inline F operator*(F a, F b) { return {_mm_mul_ps(a.v, b.v)}; }
inline F operator/(F a, F b) { return {_mm_div_ps(a.v, b.v)}; }
inline I operator&(I a, I b) { return {_mm_and_si128(a.v, b.v)}; }
inline I operator|(I a, I b) { return {_mm_or_si128(a.v, b.v)}; }

// The lane operations the pixel loop is written in.
struct Lanes {
    static constexpr int kWidth = 4;
    using F = simd_sse2::F;
    using I = simd_sse2::I;

    static F splat(float x) { return {_mm_set1_ps(x)}; }
    static I splatI(std::int32_t x) { return {_mm_set1_epi32(x)}; }
    static F iota() { return {_mm_setr_ps(0, 1, 2, 3)}; }
    static I iotaI() { return {_mm_setr_epi32(0, 1, 2, 3)}; }
    static F min(F a, F b) { return {_mm_min_ps(a.v, b.v)}; }
    static F max(F a, F b) { return {_mm_max_ps(a.v, b.v)}; }
    static I truncate(F a) { return {_mm_cvttps_epi32(a.v)}; }
    static F toFloat(I a) { return {_mm_cvtepi32_ps(a.v)}; }
    static I roundToInt(F a) { return {_mm_cvtps_epi32(a.v)}; }
    // floor(a) when it fits an int32, INT32_MIN otherwise (NaN included).
    static I floorToInt(F a) {
        const __m128i t = _mm_cvttps_epi32(a.v);
        const __m128i above = _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), a.v));
        const __m128i outOfRange = _mm_cmpeq_epi32(t, _mm_set1_epi32(INT32_MIN));
        return {_mm_add_epi32(t, _mm_andnot_si128(outOfRange, above))};
    }
    static I packColor(I b, I g, I r, I a) {
        // int32 -> int16 -> uint8 with saturation, interleaved to B,G,R,A bytes.
        const __m128i br = _mm_packs_epi32(b.v, r.v);  // b0..b3 r0..r3
        const __m128i ga = _mm_packs_epi32(g.v, a.v);  // g0..g3 a0..a3
        const __m128i bgLow = _mm_unpacklo_epi16(br, ga);   // b0 g0 b1 g1 b2 g2 b3 g3
        const __m128i raHigh = _mm_unpackhi_epi16(br, ga);  // r0 a0 r1 a1 ...
        const __m128i p01 = _mm_unpacklo_epi32(bgLow, raHigh);  // b0 g0 r0 a0 b1 g1 r1 a1
        const __m128i p23 = _mm_unpackhi_epi32(bgLow, raHigh);
        return {_mm_packus_epi16(p01, p23)};
    }
    static I andNot(I mask, I a) { return {_mm_andnot_si128(mask.v, a.v)}; }
    static I shiftRight(I a, int n) { return {_mm_srli_epi32(a.v, n)}; }
    static I greater(I a, I b) { return {_mm_cmpgt_epi32(a.v, b.v)}; }
    static I select(I m, I a, I b) {
        return {_mm_or_si128(_mm_and_si128(m.v, a.v), _mm_andnot_si128(m.v, b.v))};
    }
    static F select(I m, F a, F b) {
        const __m128 mf = _mm_castsi128_ps(m.v);
        return {_mm_or_ps(_mm_and_ps(mf, a.v), _mm_andnot_ps(mf, b.v))};
    }
    static bool any(I m) { return _mm_movemask_epi8(m.v) != 0; }
    static bool all(I m) { return _mm_movemask_epi8(m.v) == 0xFFFF; }
    static I loadColor(const std::uint32_t* p) {
        return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
    }
    static void storeColor(std::uint32_t* p, I a) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a.v);
    }
    static I loadDepth(const std::uint16_t* p) {
        const __m128i d = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return {_mm_unpacklo_epi16(d, _mm_setzero_si128())};
    }
    static void storeDepth(std::uint16_t* p, I a) {
        // packs is signed: shift 0..65535 into the int16 range and back.
        const __m128i biased = _mm_sub_epi32(a.v, _mm_set1_epi32(32768));
        const __m128i packed = _mm_xor_si128(_mm_packs_epi32(biased, biased), _mm_set1_epi16(-32768));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), packed);
    }
    static I gather(const std::uint32_t* base, I column, I row, int pitch) {
        alignas(16) std::int32_t c[4], r[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(c), column.v);
        _mm_store_si128(reinterpret_cast<__m128i*>(r), row.v);
        return {_mm_setr_epi32(std::int32_t(base[std::ptrdiff_t(r[0]) * pitch + c[0]]),
                               std::int32_t(base[std::ptrdiff_t(r[1]) * pitch + c[1]]),
                               std::int32_t(base[std::ptrdiff_t(r[2]) * pitch + c[2]]),
                               std::int32_t(base[std::ptrdiff_t(r[3]) * pitch + c[3]]))};
    }
    // The same with a pitch of 1 << shift (every lane holds the same shift).
    static I gatherShifted(const std::uint32_t* base, I column, I row, I shift) {
        return gather(base, column, row, 1 << _mm_cvtsi128_si32(shift.v));
    }
};

}  // namespace simd_sse2
}  // namespace raster
