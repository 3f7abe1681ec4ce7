// Four-lane NEON vectors for the pixel loop (AArch64, where NEON is always
// there), with the x86 semantics the scalar reference models: min/max keep
// the second operand when the comparison fails (NaN included, where NEON's
// own min/max would give NaN), and conversions of values out of the int32
// range (NaN included) give INT32_MIN where NEON saturates (and NaN gives 0).
#pragma once

#include <arm_neon.h>

#include <cstdint>

namespace raster {
namespace simd_neon {

struct F {
    float32x4_t v;
};
struct I {
    int32x4_t v;
};

inline F operator+(F a, F b) { return {vaddq_f32(a.v, b.v)}; }
inline F operator-(F a, F b) { return {vsubq_f32(a.v, b.v)}; }
inline F operator*(F a, F b) { return {vmulq_f32(a.v, b.v)}; }
inline F operator/(F a, F b) { return {vdivq_f32(a.v, b.v)}; }
inline I operator&(I a, I b) { return {vandq_s32(a.v, b.v)}; }
inline I operator|(I a, I b) { return {vorrq_s32(a.v, b.v)}; }

// The lane operations the pixel loop is written in.
struct Lanes {
    static constexpr int kWidth = 4;
    using F = simd_neon::F;
    using I = simd_neon::I;

    static F splat(float x) { return {vdupq_n_f32(x)}; }
    static I splatI(std::int32_t x) { return {vdupq_n_s32(x)}; }
    static F iota() {
        static constexpr float kLanes[4] = {0, 1, 2, 3};
        return {vld1q_f32(kLanes)};
    }
    static I iotaI() {
        static constexpr std::int32_t kLanes[4] = {0, 1, 2, 3};
        return {vld1q_s32(kLanes)};
    }
    static F min(F a, F b) { return {vbslq_f32(vcltq_f32(a.v, b.v), a.v, b.v)}; }
    static F max(F a, F b) { return {vbslq_f32(vcgtq_f32(a.v, b.v), a.v, b.v)}; }
    // Towards zero.
    static I truncate(F a) { return {inRange(a.v, vcvtq_s32_f32(a.v))}; }
    // Exact for every int32 lane, rounded to nearest even as on x86.
    static F toFloat(I a) { return {vcvtq_f32_s32(a.v)}; }
    // Round to nearest even (vcvtn), whatever the rounding mode.
    static I roundToInt(F a) { return {inRange(a.v, vcvtnq_s32_f32(a.v))}; }
    // floor(a) when it fits an int32, INT32_MIN otherwise (NaN included).
    static I floorToInt(F a) {
        const int32x4_t t = truncate(a).v;
        const uint32x4_t above = vcgtq_f32(vcvtq_f32_s32(t), a.v);
        const uint32x4_t outOfRange = vceqq_s32(t, vdupq_n_s32(INT32_MIN));
        // above is -1 in the lanes that step down.
        return {vaddq_s32(t, vreinterpretq_s32_u32(vbicq_u32(above, outOfRange)))};
    }
    // Channels saturated to 0..255 and packed as 0xAARRGGBB.
    static I packColor(I b, I g, I r, I a) {
        return {vorrq_s32(vorrq_s32(byte(b.v), vshlq_n_s32(byte(g.v), 8)),
                          vorrq_s32(vshlq_n_s32(byte(r.v), 16), vshlq_n_s32(byte(a.v), 24)))};
    }
    static I andNot(I mask, I a) { return {vbicq_s32(a.v, mask.v)}; }  // ~mask & a
    static I shiftRight(I a, int n) {
        return {vreinterpretq_s32_u32(vshlq_u32(vreinterpretq_u32_s32(a.v), vdupq_n_s32(-n)))};
    }
    static I greater(I a, I b) { return {vreinterpretq_s32_u32(vcgtq_s32(a.v, b.v))}; }
    static I select(I m, I a, I b) { return {vbslq_s32(vreinterpretq_u32_s32(m.v), a.v, b.v)}; }
    static F select(I m, F a, F b) { return {vbslq_f32(vreinterpretq_u32_s32(m.v), a.v, b.v)}; }
    static bool any(I m) { return vmaxvq_u32(vreinterpretq_u32_s32(m.v)) != 0; }
    static bool all(I m) { return vminvq_u32(vreinterpretq_u32_s32(m.v)) == 0xFFFFFFFFu; }
    static I loadColor(const std::uint32_t* p) { return {vreinterpretq_s32_u32(vld1q_u32(p))}; }
    static void storeColor(std::uint32_t* p, I a) { vst1q_u32(p, vreinterpretq_u32_s32(a.v)); }
    static I loadDepth(const std::uint16_t* p) { return {vreinterpretq_s32_u32(vmovl_u16(vld1_u16(p)))}; }
    // Saturated to 0..65535, as the SSE2 store's signed pack does.
    static void storeDepth(std::uint16_t* p, I a) { vst1_u16(p, vqmovun_s32(a.v)); }
    static I gather(const std::uint32_t* base, I column, I row, int pitch) {
        alignas(16) std::int32_t c[4], r[4];
        vst1q_s32(c, column.v);
        vst1q_s32(r, row.v);
        alignas(16) const std::uint32_t texels[4] = {
            base[std::ptrdiff_t(r[0]) * pitch + c[0]], base[std::ptrdiff_t(r[1]) * pitch + c[1]],
            base[std::ptrdiff_t(r[2]) * pitch + c[2]], base[std::ptrdiff_t(r[3]) * pitch + c[3]]};
        return {vreinterpretq_s32_u32(vld1q_u32(texels))};
    }
    // The same with a pitch of 1 << shift (every lane holds the same shift).
    static I gatherShifted(const std::uint32_t* base, I column, I row, I shift) {
        return gather(base, column, row, 1 << vgetq_lane_s32(shift.v, 0));
    }

private:
    // INT32_MIN where a is outside the int32 range or NaN (both comparisons
    // false), as cvttps2dq and cvtps2dq give.
    static int32x4_t inRange(float32x4_t a, int32x4_t converted) {
        const uint32x4_t fits =
            vandq_u32(vcgtq_f32(a, vdupq_n_f32(-2147483904.0f)), vcltq_f32(a, vdupq_n_f32(2147483648.0f)));
        return vbslq_s32(fits, converted, vdupq_n_s32(INT32_MIN));
    }
    static int32x4_t byte(int32x4_t x) { return vmaxq_s32(vminq_s32(x, vdupq_n_s32(255)), vdupq_n_s32(0)); }
};

}  // namespace simd_neon
}  // namespace raster
