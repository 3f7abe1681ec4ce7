// The per-pixel pipeline, written once over a vector type S (simd_scalar,
// simd_sse2, simd_avx2) and compiled per instruction set. Every path runs the
// same float operations in the same order, so the SIMD loops reproduce the
// scalar reference exactly (no FMA contraction: the raster target builds with
// -ffp-contract=off).
//
// Order for one pixel: depth test (early; the write waits for the alpha
// test), texture stage 0, fog blend on rgb, alpha test, depth write, alpha
// blend, colour write mask. Everything here is a template over S, so the AVX2
// translation unit instantiates only its own copies: no AVX-encoded version
// of a shared inline function can end up in the baseline code.
#pragma once

#include "raster/pipeline.h"

#include <array>
#include <utility>

#if defined(__GNUC__)
#define RASTER_ALWAYS_INLINE __attribute__((always_inline))
#else
#define RASTER_ALWAYS_INLINE
#endif

namespace raster {

// Column or row of a point sample with wrap: i = min(n-1, floor(u' * n)),
// u' = u - floor(u). For power-of-two sizes floor(u*n) & (n-1) is the same
// value (u*n is exact) in fewer steps. The argument is clamped to +-2^30
// first, a multiple of every power-of-two size: huge coordinates and NaN
// read index 0, as their fraction is 0.
template <class S>
RASTER_ALWAYS_INLINE inline typename S::I texelIndex(typename S::F u, int size, bool powerOfTwo) {
    using F = typename S::F;
    const F limit = S::splat(1073741824.0f);
    if (powerOfTwo) {
        const F scaled = S::min(S::max(u * S::splat(float(size)), S::splat(-1073741824.0f)), limit);
        return S::floorToInt(scaled) & S::splatI(size - 1);
    }
    const F clamped = S::min(S::max(u, S::splat(-1073741824.0f)), limit);
    const F fraction = clamped - S::toFloat(S::floorToInt(clamped));
    return S::truncate(S::min(fraction * S::splat(float(size)), S::splat(float(size - 1))));
}

// round(clamp01(x) * scale), NaN -> 0.
template <class S>
RASTER_ALWAYS_INLINE inline typename S::I unitToInt(typename S::F x, float scale) {
    return S::roundToInt(S::min(S::max(x, S::splat(0.0f)), S::splat(1.0f)) * S::splat(scale));
}

template <class S>
RASTER_ALWAYS_INLINE inline typename S::F channel(typename S::I argb, int shift) {
    return S::toFloat(S::shiftRight(argb, shift) & S::splatI(0xFF)) * S::splat(1.0f / 255.0f);
}

// Lanes where `value (op) reference` holds; bits from compareBits().
template <class S>
RASTER_ALWAYS_INLINE inline typename S::I compareMask(typename S::I value, typename S::I reference, std::uint32_t bits) {
    auto lanes = [](bool on) { return S::splatI(on ? -1 : 0); };
    return (S::greater(reference, value) & lanes(bits & kCmpLess)) |
           (S::equal(value, reference) & lanes(bits & kCmpEqual)) |
           (S::greater(value, reference) & lanes(bits & kCmpGreater));
}

template <class S, unsigned kVariant>
void shadeTriangle(const Triangle& tri, const PixelState& ps, const Span* spans, int spanCount,
                   const RasterTarget& target) {
    using F = typename S::F;
    using I = typename S::I;
    constexpr int W = S::kWidth;
    constexpr bool kDepth = (kVariant & kShadeDepth) != 0;
    constexpr bool kFog = (kVariant & kShadeFog) != 0;
    constexpr bool kAlphaTest = (kVariant & kShadeAlphaTest) != 0;
    constexpr bool kBlend = (kVariant & kShadeBlend) != 0;
    constexpr unsigned kStage = kVariant >> kShadeStageShift;
    constexpr bool kTexture = kStage == kStageModulateAlphaT || kStage == kStageModulateAlphaD ||
                              kStage == kStageGeneralTexture;
    constexpr bool kGeneral = kStage == kStageGeneral || kStage == kStageGeneralTexture;

    F step[kPlaneCount];
    for (int k = 0; k < kPlaneCount; ++k) step[k] = S::splat(float(tri.planes[k].dx));
    const F one = S::splat(1.0f);
    const I allLanes = S::splatI(-1);
    auto pick = [](bool on) { return S::splatI(on ? -1 : 0); };
    const I c1D = pick(ps.colorArg[0] == PixelState::kArgDiffuse), c1T = pick(ps.colorArg[0] == PixelState::kArgTexture);
    const I c2D = pick(ps.colorArg[1] == PixelState::kArgDiffuse), c2T = pick(ps.colorArg[1] == PixelState::kArgTexture);
    const I a1D = pick(ps.alphaArg[0] == PixelState::kArgDiffuse), a1T = pick(ps.alphaArg[0] == PixelState::kArgTexture);
    const I a2D = pick(ps.alphaArg[1] == PixelState::kArgDiffuse), a2T = pick(ps.alphaArg[1] == PixelState::kArgTexture);
    const I writeMask = S::splatI(std::int32_t(ps.writeMask));
    const Texture* texture = ps.texture;

    for (int s = 0; s < spanCount; ++s) {
        const Span span = spans[s];
        // Plane values at the span's first pixel, in double; float steps along it.
        F start[kPlaneCount];
        for (int k = 0; k < kPlaneCount; ++k) {
            if ((k == 0 && !kDepth) || ((k == 6 || k == 7) && !kTexture) || (k == 8 && !kFog)) continue;
            const Plane& p = tri.planes[k];
            start[k] = S::splat(float(p.base + p.dy * span.y + p.dx * span.x0));
        }
        std::uint32_t* colorRow = target.color + std::ptrdiff_t(span.y) * target.colorPitch;
        std::uint16_t* depthRow = kDepth ? target.depth + std::ptrdiff_t(span.y) * target.depthPitch : nullptr;

        // Shades W pixels from x; lanes outside `lanes` keep their values.
        auto group = [&](int x, I lanes, std::uint32_t* color, std::uint16_t* depth) RASTER_ALWAYS_INLINE {
            const F offset = S::splat(float(x - span.x0)) + S::iota();
            I mask = lanes;
            I depthOld = S::splatI(0), depthNew = S::splatI(0);
            if constexpr (kDepth) {
                depthNew = unitToInt<S>(start[0] + offset * step[0], 65535.0f);
                depthOld = S::loadDepth(depth);
                mask = mask & compareMask<S>(depthNew, depthOld, ps.depthFuncBits);
                if (!S::any(mask)) return;
            }
            const F w = one / (start[1] + offset * step[1]);
            const F dr = (start[2] + offset * step[2]) * w;
            const F dg = (start[3] + offset * step[3]) * w;
            const F db = (start[4] + offset * step[4]) * w;
            const F da = (start[5] + offset * step[5]) * w;
            F tr = one, tg = one, tb = one, ta = one;
            if constexpr (kTexture) {
                const F u = (start[6] + offset * step[6]) * w;
                const F v = (start[7] + offset * step[7]) * w;
                const I column = texelIndex<S>(u, texture->width, ps.powerOfTwo);
                const I row = texelIndex<S>(v, texture->height, ps.powerOfTwo);
                const I texel = S::gather(texture->texels, column, row, texture->pitch) |
                                S::splatI(std::int32_t(ps.alphaFill));
                tr = channel<S>(texel, 16);
                tg = channel<S>(texel, 8);
                tb = channel<S>(texel, 0);
                ta = channel<S>(texel, 24);
            }
            F r, g, b, a;
            if constexpr (kStage == kStageDiffuse) {
                r = dr, g = dg, b = db, a = da;
            } else if constexpr (!kGeneral) {
                r = tr * dr, g = tg * dg, b = tb * db;
                a = kStage == kStageModulateAlphaT ? ta : da;
            } else {
                // out = arg1 * arg2, each argument diffuse, texel or 1.
                r = S::select(c1D, dr, S::select(c1T, tr, one)) * S::select(c2D, dr, S::select(c2T, tr, one));
                g = S::select(c1D, dg, S::select(c1T, tg, one)) * S::select(c2D, dg, S::select(c2T, tg, one));
                b = S::select(c1D, db, S::select(c1T, tb, one)) * S::select(c2D, db, S::select(c2T, tb, one));
                a = S::select(a1D, da, S::select(a1T, ta, one)) * S::select(a2D, da, S::select(a2T, ta, one));
            }
            if constexpr (kFog) {
                const F f = (start[8] + offset * step[8]) * w;
                const F rest = one - f;
                r = r * f + S::splat(ps.fogR) * rest;
                g = g * f + S::splat(ps.fogG) * rest;
                b = b * f + S::splat(ps.fogB) * rest;
            }
            if constexpr (kAlphaTest) {
                mask = mask & compareMask<S>(unitToInt<S>(a, 255.0f), S::splatI(ps.alphaRef), ps.alphaFuncBits);
                if (!S::any(mask)) return;
            }
            if constexpr (kDepth) {
                if (ps.depthWrite) S::storeDepth(depth, S::select(mask, depthNew, depthOld));
            }
            const I old = S::loadColor(color);
            if constexpr (kBlend) {
                const F dR = channel<S>(old, 16), dG = channel<S>(old, 8), dB = channel<S>(old, 0);
                const F dA = channel<S>(old, 24);
                auto factor = [&](const float* k, F src, F dst) {
                    return S::splat(k[0]) + S::splat(k[1]) * src + S::splat(k[2]) * a + S::splat(k[3]) * dst +
                           S::splat(k[4]) * dA;
                };
                const F outR = r * factor(ps.srcK, r, dR) + dR * factor(ps.dstK, r, dR);
                const F outG = g * factor(ps.srcK, g, dG) + dG * factor(ps.dstK, g, dG);
                const F outB = b * factor(ps.srcK, b, dB) + dB * factor(ps.dstK, b, dB);
                // Colour factors read alpha on the alpha channel.
                const F outA = a * factor(ps.srcK, a, dA) + dA * factor(ps.dstK, a, dA);
                r = outR, g = outG, b = outB, a = outA;
            }
            const F scale = S::splat(255.0f);
            const I packed = S::packColor(S::roundToInt(b * scale), S::roundToInt(g * scale),
                                          S::roundToInt(r * scale), S::roundToInt(a * scale));
            const I merged = (packed & writeMask) | S::andNot(writeMask, old);
            S::storeColor(color, S::select(mask, merged, old));
        };

        int x = span.x0;
        for (; x + W <= span.x1; x += W) group(x, allLanes, colorRow + x, kDepth ? depthRow + x : nullptr);
        if (x < span.x1) {
            if (span.x1 - span.x0 >= W) {
                // Tail: the last W pixels of the span, lanes already done masked off.
                const int last = span.x1 - W;
                const I lanes = S::greater(S::iotaI(), S::splatI(x - last - 1));
                group(last, lanes, colorRow + last, kDepth ? depthRow + last : nullptr);
            } else {
                // A span shorter than one vector works on a copy.
                const int count = span.x1 - x;
                alignas(32) std::uint32_t colorCopy[W] = {};
                alignas(32) std::uint16_t depthCopy[W] = {};
                for (int i = 0; i < count; ++i) colorCopy[i] = colorRow[x + i];
                if (kDepth)
                    for (int i = 0; i < count; ++i) depthCopy[i] = depthRow[x + i];
                group(x, S::greater(S::splatI(count), S::iotaI()), colorCopy, depthCopy);
                for (int i = 0; i < count; ++i) colorRow[x + i] = colorCopy[i];
                if (kDepth)
                    for (int i = 0; i < count; ++i) depthRow[x + i] = depthCopy[i];
            }
        }
    }
}

template <class S, std::size_t... kIndex>
constexpr std::array<ShadeFn, sizeof...(kIndex)> makeShadeTable(std::index_sequence<kIndex...>) {
    return {{&shadeTriangle<S, unsigned(kIndex)>...}};
}

}  // namespace raster
