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
// value (u*n is exact) in fewer steps; a product beyond the int32 range (or
// NaN) floors to INT32_MIN, a multiple of every size, so it reads index 0.
// Other sizes clamp u to +-2^30 first (NaN -> -2^30), whose fraction is 0.
template <class S>
struct TexelAxis {
    typename S::F size, lastIndex;
    typename S::I mask;
    bool powerOfTwo;
    TexelAxis(int n, bool pow2)
        : size(S::splat(float(n))), lastIndex(S::splat(float(n - 1))), mask(S::splatI(n - 1)), powerOfTwo(pow2) {}
    // Power-of-two sizes only: the index of u already multiplied by the size.
    RASTER_ALWAYS_INLINE typename S::I wrapScaled(typename S::F scaled) const { return S::floorToInt(scaled) & mask; }
    RASTER_ALWAYS_INLINE typename S::I operator()(typename S::F u) const {
        using F = typename S::F;
        if (powerOfTwo) return wrapScaled(u * size);
        const F clamped = S::min(S::max(u, S::splat(-1073741824.0f)), S::splat(1073741824.0f));
        const F fraction = clamped - S::toFloat(S::floorToInt(clamped));
        return S::truncate(S::min(fraction * size, lastIndex));
    }
};

// Lanes where `value (op) reference` holds, for a comparison resolved once
// per draw: less, equal and greater lanes enabled or not, and the common
// LESSEQUAL on its own (one compare).
template <class S>
struct Compare {
    typename S::I less, equal, greater;
    bool lessEqual;
    explicit Compare(std::uint32_t bits)
        : less(S::splatI(bits & kCmpLess ? -1 : 0)), equal(S::splatI(bits & kCmpEqual ? -1 : 0)),
          greater(S::splatI(bits & kCmpGreater ? -1 : 0)), lessEqual(bits == (kCmpLess | kCmpEqual)) {}
    RASTER_ALWAYS_INLINE typename S::I operator()(typename S::I value, typename S::I reference) const {
        const typename S::I above = S::greater(value, reference);
        if (lessEqual) return S::andNot(above, S::splatI(-1));
        const typename S::I below = S::greater(reference, value);
        return (above & greater) | (below & less) | S::andNot(above | below, equal);
    }
};

// The pixel loop of one variant. Colours run on the 0..255 scale: a texel
// channel is its byte as a float, the diffuse colour is scaled by 255 (or
// multiplies a texel channel directly, which lands on the same scale), so
// no conversion back and forth per stage.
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
    constexpr bool kPlain = (kVariant & kShadePlain) != 0;
    constexpr unsigned kStage = kVariant >> kShadeStageShift;
    constexpr bool kTexture = kStage == kStageModulateAlphaT || kStage == kStageModulateAlphaD ||
                              kStage == kStageGeneralTexture;
    constexpr bool kGeneral = kStage == kStageGeneral || kStage == kStageGeneralTexture;
    // The output alpha is the texel's own byte: no float round trip.
    constexpr bool kTexelAlpha = kStage == kStageModulateAlphaT;

    // Everything the loop reads is copied out of ps and tri first: the colour
    // stores could alias them otherwise and force reloads per pixel group.
    F step[kPlaneCount];
    const F depthMax = S::splat(65535.0f);
    const F one = S::splat(1.0f), zero = S::splat(0.0f), c255 = S::splat(255.0f);
    const F inverse255 = S::splat(1.0f / 255.0f);
    const F widthStep = S::splat(float(W));
    const I allLanes = S::splatI(-1), byteMask = S::splatI(0xFF);
    auto pick = [](bool on) { return S::splatI(on ? -1 : 0); };
    const I c1D = pick(ps.colorArg[0] == PixelState::kArgDiffuse), c1T = pick(ps.colorArg[0] == PixelState::kArgTexture);
    const I c2D = pick(ps.colorArg[1] == PixelState::kArgDiffuse), c2T = pick(ps.colorArg[1] == PixelState::kArgTexture);
    const I a1D = pick(ps.alphaArg[0] == PixelState::kArgDiffuse), a1T = pick(ps.alphaArg[0] == PixelState::kArgTexture);
    const I a2D = pick(ps.alphaArg[1] == PixelState::kArgDiffuse), a2T = pick(ps.alphaArg[1] == PixelState::kArgTexture);
    const I writeMask = S::splatI(std::int32_t(ps.writeMask));
    const bool fullWrite = kPlain || ps.writeMask == 0xFFFFFFFFu;
    const F fogR = S::splat(ps.fogR * 255.0f), fogG = S::splat(ps.fogG * 255.0f), fogB = S::splat(ps.fogB * 255.0f);
    const I alphaRef = S::splatI(ps.alphaRef);
    const Compare<S> alphaCompare(ps.alphaFuncBits), depthCompare(ps.depthFuncBits);
    const bool depthWrite = kPlain || ps.depthWrite;
    F srcK[5], dstK[5];
    for (int i = 0; i < 5; ++i) srcK[i] = S::splat(ps.srcK[i]), dstK[i] = S::splat(ps.dstK[i]);
    // SRCALPHA over INVSRCALPHA, the usual pair: the other terms of the
    // factors are zero, so sA and 1 - sA are exactly what they sum to.
    const bool alphaOver = ps.srcK[0] == 0 && ps.srcK[1] == 0 && ps.srcK[2] == 1 && ps.srcK[3] == 0 &&
                           ps.srcK[4] == 0 && ps.dstK[0] == 1 && ps.dstK[1] == 0 && ps.dstK[2] == -1 &&
                           ps.dstK[3] == 0 && ps.dstK[4] == 0;
    const Texture* texture = kTexture ? ps.texture : nullptr;
    const std::uint32_t* texels = texture ? texture->texels : nullptr;
    const int texPitch = texture ? texture->pitch : 0;
    const TexelAxis<S> columnOf(texture ? texture->width : 1, ps.powerOfTwo);
    const TexelAxis<S> rowOf(texture ? texture->height : 1, ps.powerOfTwo);
    const I alphaFill = S::splatI(texture ? std::int32_t(ps.alphaFill) : 0);
    // Power-of-two textures: the u and v planes are scaled by the size up
    // front. Scaling by a power of two is exact, so this is the same u*n.
    const bool powerOfTwo = (kPlain && kTexture) || (texture && ps.powerOfTwo);
    // Plain textures: the row's offset is a shift, its pitch being a power of two.
    int pitchShift = 0;
    while (kPlain && kTexture && (1 << pitchShift) < texPitch) ++pitchShift;
    const I rowShift = S::splatI(pitchShift);
    double planeScale[kPlaneCount];
    for (int k = 0; k < kPlaneCount; ++k) planeScale[k] = 1.0;
    planeScale[0] = 65535.0;
    if (powerOfTwo) planeScale[6] = texture->width, planeScale[7] = texture->height;
    for (int k = 0; k < kPlaneCount; ++k) step[k] = S::splat(float(tri.planes[k].dx * planeScale[k]));
    std::uint32_t* const colorBase = target.color;
    std::uint16_t* const depthBase = target.depth;
    const std::ptrdiff_t colorPitch = target.colorPitch, depthPitch = target.depthPitch;

    for (int s = 0; s < spanCount; ++s) {
        const Span span = spans[s];
        // Plane values at the span's first pixel, in double; float steps along it.
        F start[kPlaneCount];
        for (int k = 0; k < kPlaneCount; ++k) {
            if ((k == 0 && !kDepth) || ((k == 6 || k == 7) && !kTexture) || (k == 8 && !kFog)) continue;
            const Plane& p = tri.planes[k];
            const double value = p.base + p.dy * span.y + p.dx * span.x0;
            start[k] = S::splat(float(value * planeScale[k]));
        }
        std::uint32_t* colorRow = colorBase + std::ptrdiff_t(span.y) * colorPitch;
        std::uint16_t* depthRow = kDepth ? depthBase + std::ptrdiff_t(span.y) * depthPitch : nullptr;

        // Shades W pixels; offset holds their distances from the span start
        // (exact small integers). Lanes outside `lanes` keep their values.
        auto group = [&](F offset, I lanes, std::uint32_t* color, std::uint16_t* depth) RASTER_ALWAYS_INLINE {
            I mask = lanes;
            I depthOld = S::splatI(0), depthNew = S::splatI(0);
            if constexpr (kDepth) {
                // The depth plane is already scaled to the 16-bit range.
                depthNew = S::roundToInt(S::min(S::max(start[0] + offset * step[0], zero), depthMax));
                depthOld = S::loadDepth(depth);
                mask = mask & (kPlain ? S::andNot(S::greater(depthNew, depthOld), allLanes)
                                      : depthCompare(depthNew, depthOld));
                if (!S::any(mask)) return;
            }
            const F w = one / (start[1] + offset * step[1]);
            auto diffuse = [&](int k) RASTER_ALWAYS_INLINE { return (start[k] + offset * step[k]) * w; };
            F r, g, b, a;
            I texel = S::splatI(0);
            F tr = one, tg = one, tb = one;  // texel channels, 0..255
            if constexpr (kTexture) {
                const I column = powerOfTwo ? columnOf.wrapScaled(diffuse(6)) : columnOf(diffuse(6));
                const I row = powerOfTwo ? rowOf.wrapScaled(diffuse(7)) : rowOf(diffuse(7));
                texel = (kPlain ? S::gatherShifted(texels, column, row, rowShift)
                                : S::gather(texels, column, row, texPitch)) |
                        alphaFill;
                tr = S::toFloat(S::shiftRight(texel, 16) & byteMask);
                tg = S::toFloat(S::shiftRight(texel, 8) & byteMask);
                tb = S::toFloat(texel & byteMask);
            }
            if constexpr (kStage == kStageDiffuse) {
                r = diffuse(2) * c255, g = diffuse(3) * c255, b = diffuse(4) * c255, a = diffuse(5) * c255;
            } else if constexpr (!kGeneral) {
                r = tr * diffuse(2), g = tg * diffuse(3), b = tb * diffuse(4);
                if constexpr (kTexelAlpha)
                    a = S::toFloat(S::shiftRight(texel, 24));
                else
                    a = diffuse(5) * c255;
            } else {
                // out = arg1 * arg2, each argument diffuse, texel or 1, on 0..1.
                const F dr = diffuse(2), dg = diffuse(3), db = diffuse(4), da = diffuse(5);
                const F ur = tr * inverse255, ug = tg * inverse255, ub = tb * inverse255;
                const F ua = kTexture ? S::toFloat(S::shiftRight(texel, 24)) * inverse255 : one;
                r = S::select(c1D, dr, S::select(c1T, ur, one)) * S::select(c2D, dr, S::select(c2T, ur, one)) * c255;
                g = S::select(c1D, dg, S::select(c1T, ug, one)) * S::select(c2D, dg, S::select(c2T, ug, one)) * c255;
                b = S::select(c1D, db, S::select(c1T, ub, one)) * S::select(c2D, db, S::select(c2T, ub, one)) * c255;
                a = S::select(a1D, da, S::select(a1T, ua, one)) * S::select(a2D, da, S::select(a2T, ua, one)) * c255;
            }
            if constexpr (kFog) {
                const F f = diffuse(8);
                r = fogR + (r - fogR) * f;
                g = fogG + (g - fogG) * f;
                b = fogB + (b - fogB) * f;
            }
            if constexpr (kAlphaTest) {
                const I alpha8 = kTexelAlpha ? S::shiftRight(texel, 24)
                                             : S::roundToInt(S::min(S::max(a, zero), c255));
                mask = mask & alphaCompare(alpha8, alphaRef);
                if (!S::any(mask)) return;
            }
            if constexpr (kDepth) {
                if (depthWrite) S::storeDepth(depth, S::select(mask, depthNew, depthOld));
            }
            I old = S::splatI(0);
            if constexpr (kBlend) old = S::loadColor(color);
            I alphaOut;
            if constexpr (kBlend) {
                // Factors on 0..1; the colours stay on 0..255.
                const F dR = S::toFloat(S::shiftRight(old, 16) & byteMask);
                const F dG = S::toFloat(S::shiftRight(old, 8) & byteMask);
                const F dB = S::toFloat(old & byteMask);
                const F dA = S::toFloat(S::shiftRight(old, 24));
                const F sA = a * inverse255, dA1 = dA * inverse255;
                if (alphaOver) {
                    const F keep = one - sA;
                    r = r * sA + dR * keep;
                    g = g * sA + dG * keep;
                    b = b * sA + dB * keep;
                    alphaOut = S::roundToInt(a * sA + dA * keep);
                } else {
                    auto factor = [&](const F* k, F src, F dst) RASTER_ALWAYS_INLINE {
                        return k[0] + k[1] * (src * inverse255) + k[2] * sA + k[3] * (dst * inverse255) + k[4] * dA1;
                    };
                    const F outR = r * factor(srcK, r, dR) + dR * factor(dstK, r, dR);
                    const F outG = g * factor(srcK, g, dG) + dG * factor(dstK, g, dG);
                    const F outB = b * factor(srcK, b, dB) + dB * factor(dstK, b, dB);
                    // Colour factors read alpha on the alpha channel.
                    const F outA = a * factor(srcK, a, dA) + dA * factor(dstK, a, dA);
                    r = outR, g = outG, b = outB;
                    alphaOut = S::roundToInt(outA);
                }
            } else if constexpr (kTexelAlpha) {
                alphaOut = S::shiftRight(texel, 24);
            } else {
                alphaOut = S::roundToInt(a);
            }
            I packed = S::packColor(S::roundToInt(b), S::roundToInt(g), S::roundToInt(r), alphaOut);
            // Without blending the old colour is only read where some of it
            // stays: a partial group or a partial write mask.
            if (!kBlend && fullWrite && S::all(mask)) {
                S::storeColor(color, packed);
                return;
            }
            if constexpr (!kBlend) old = S::loadColor(color);
            if (!fullWrite) packed = (packed & writeMask) | S::andNot(writeMask, old);
            S::storeColor(color, S::select(mask, packed, old));
        };

        // One call site for the pixel groups keeps the code (and the build
        // time of the many variants) small: the last group of a span either
        // overlaps the previous one with those lanes masked off, or, for a
        // span shorter than a vector, works on a copy.
        const int x0 = span.x0, x1 = span.x1;
        alignas(32) std::uint32_t colorCopy[W];
        alignas(32) std::uint16_t depthCopy[W];
        F offset = S::iota();
        for (int x = x0; x < x1; x += W, offset = offset + widthStep) {
            I lanes = allLanes;
            std::uint32_t* color = colorRow + x;
            std::uint16_t* depth = kDepth ? depthRow + x : nullptr;
            int copied = 0;
            if (x + W > x1) {
                if (x1 - x0 >= W) {
                    const int last = x1 - W;
                    lanes = S::greater(S::iotaI(), S::splatI(x - last - 1));
                    offset = S::splat(float(last - x0)) + S::iota();
                    color = colorRow + last;
                    depth = kDepth ? depthRow + last : nullptr;
                } else {
                    copied = x1 - x;
                    for (int i = 0; i < W; ++i) colorCopy[i] = i < copied ? color[i] : 0;
                    if (kDepth)
                        for (int i = 0; i < W; ++i) depthCopy[i] = i < copied ? depth[i] : 0;
                    lanes = S::greater(S::splatI(copied), S::iotaI());
                    color = colorCopy;
                    depth = kDepth ? depthCopy : nullptr;
                }
            }
            group(offset, lanes, color, depth);
            for (int i = 0; i < copied; ++i) colorRow[x + i] = colorCopy[i];
            if (kDepth)
                for (int i = 0; i < copied; ++i) depthRow[x + i] = depthCopy[i];
        }
    }
}

template <class S, std::size_t... kIndex>
constexpr std::array<ShadeFn, sizeof...(kIndex)> makeShadeTable(std::index_sequence<kIndex...>) {
    return {{&shadeTriangle<S, unsigned(kIndex)>...}};
}

}  // namespace raster
