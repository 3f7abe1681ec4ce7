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
#include <type_traits>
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

// Two conversions a lane set may do in fewer steps than its general
// roundToInt (the WebAssembly one, whose float-to-int conversion takes
// several instructions to give x86's results): a value already clamped to
// +-2^22, and the colour channels on their way to packColor. Lane sets
// without them use the general forms, which these must equal bit for bit.
template <class S, class = void>
struct Rounding {
    using F = typename S::F;
    using I = typename S::I;
    // roundToInt(a) for an a within +-2^22 (not NaN).
    static RASTER_ALWAYS_INLINE I small(F a) { return S::roundToInt(a); }
    static RASTER_ALWAYS_INLINE I packColor(F b, F g, F r, I a) {
        return S::packColor(S::roundToInt(b), S::roundToInt(g), S::roundToInt(r), a);
    }
};
template <class S>
struct Rounding<S, std::void_t<decltype(&S::roundSmall), decltype(&S::packRoundedColor)>> {
    using F = typename S::F;
    using I = typename S::I;
    static RASTER_ALWAYS_INLINE I small(F a) { return S::roundSmall(a); }
    static RASTER_ALWAYS_INLINE I packColor(F b, F g, F r, I a) { return S::packRoundedColor(b, g, r, a); }
};

// Lanes where `value (op) reference` holds, for a comparison resolved once
// per draw: less, equal and greater lanes enabled or not, and the common
// LESSEQUAL on its own (one compare).
template <class S>
struct LaneCompare {
    typename S::I less, equal, greater;
    bool lessEqual;
    explicit LaneCompare(std::uint32_t bits)
        : less(S::splatI(bits & kCmpLess ? -1 : 0)), equal(S::splatI(bits & kCmpEqual ? -1 : 0)),
          greater(S::splatI(bits & kCmpGreater ? -1 : 0)), lessEqual(bits == (kCmpLess | kCmpEqual)) {}
    RASTER_ALWAYS_INLINE typename S::I operator()(typename S::I value, typename S::I reference) const {
        const typename S::I above = S::greater(value, reference);
        if (lessEqual) return S::andNot(above, S::splatI(-1));
        const typename S::I below = S::greater(reference, value);
        return (above & greater) | (below & less) | S::andNot(above | below, equal);
    }
};

// The pixel loop of one variant, as one stage function per step of the
// pipeline. Colours run on the 0..255 scale: a texel channel is its byte as a
// float, the diffuse colour is scaled by 255 (or multiplies a texel channel
// directly, which lands on the same scale), so no conversion back and forth
// per stage. Everything the loop reads is copied out of the pixel state and
// the triangle first: the colour stores could alias them otherwise and force
// reloads per pixel group.
template <class S, unsigned kVariant>
class PixelLoop {
    using F = typename S::F;
    using I = typename S::I;

public:
    static constexpr int W = S::kWidth;
    static constexpr bool kDepth = (kVariant & kShadeDepth) != 0;
    static constexpr bool kFog = (kVariant & kShadeFog) != 0;
    static constexpr bool kAlphaTest = (kVariant & kShadeAlphaTest) != 0;
    static constexpr bool kBlend = (kVariant & kShadeBlend) != 0;
    static constexpr bool kPlain = (kVariant & kShadePlain) != 0;
    static constexpr unsigned kStage = kVariant >> kShadeStageShift;
    static constexpr bool kTexture =
        kStage == kStageModulateAlphaT || kStage == kStageModulateAlphaD || kStage == kStageGeneralTexture;
    static constexpr bool kGeneral = kStage == kStageGeneral || kStage == kStageGeneralTexture;
    // The output alpha is the texel's own byte: no float round trip.
    static constexpr bool kTexelAlpha = kStage == kStageModulateAlphaT;

    // What one group of W pixels carries from stage to stage.
    struct Group {
        F offset;  // distances of the lanes from the span's origin (exact small integers)
        I mask;    // lanes still being drawn
        std::uint32_t* color;
        std::uint16_t* depth;
        I depthOld, depthNew;
        F w;       // 1 / rhw: the perspective divide
        I texel;
        F tr, tg, tb;  // texel channels, 0..255
        F r, g, b, a;
        I alphaOut;
        I old;     // the stored colour, once read
    };

    PixelLoop(const Triangle& tri, const PixelState& ps)
        : depthMax(S::splat(65535.0f)), one(S::splat(1.0f)), zero(S::splat(0.0f)), c255(S::splat(255.0f)),
          inverse255(S::splat(1.0f / 255.0f)), allLanes(S::splatI(-1)), byteMask(S::splatI(0xFF)),
          c1D(pick(ps.colorArg[0] == PixelState::kArgDiffuse)), c1T(pick(ps.colorArg[0] == PixelState::kArgTexture)),
          c2D(pick(ps.colorArg[1] == PixelState::kArgDiffuse)), c2T(pick(ps.colorArg[1] == PixelState::kArgTexture)),
          a1D(pick(ps.alphaArg[0] == PixelState::kArgDiffuse)), a1T(pick(ps.alphaArg[0] == PixelState::kArgTexture)),
          a2D(pick(ps.alphaArg[1] == PixelState::kArgDiffuse)), a2T(pick(ps.alphaArg[1] == PixelState::kArgTexture)),
          writeMask(S::splatI(std::int32_t(ps.writeMask))), fullWrite(kPlain || ps.writeMask == 0xFFFFFFFFu),
          fogR(S::splat(ps.fogR * 255.0f)), fogG(S::splat(ps.fogG * 255.0f)), fogB(S::splat(ps.fogB * 255.0f)),
          alphaRef(S::splatI(ps.alphaRef)), alphaCompare(ps.alphaFuncBits), depthCompare(ps.depthFuncBits),
          depthWrite(kPlain || ps.depthWrite),
          // SRCALPHA over INVSRCALPHA, the usual pair: the other terms of the
          // factors are zero, so sA and 1 - sA are exactly what they sum to.
          alphaOver(ps.srcK[0] == 0 && ps.srcK[1] == 0 && ps.srcK[2] == 1 && ps.srcK[3] == 0 && ps.srcK[4] == 0 &&
                    ps.dstK[0] == 1 && ps.dstK[1] == 0 && ps.dstK[2] == -1 && ps.dstK[3] == 0 && ps.dstK[4] == 0),
          texture(kTexture ? ps.texture : nullptr), texels(texture ? texture->texels : nullptr),
          texPitch(texture ? texture->pitch : 0), columnOf(texture ? texture->width : 1, ps.powerOfTwo),
          rowOf(texture ? texture->height : 1, ps.powerOfTwo),
          alphaFill(S::splatI(texture ? std::int32_t(ps.alphaFill) : 0)),
          // Power-of-two textures: the u and v planes are scaled by the size
          // up front. Scaling by a power of two is exact, so this is the same u*n.
          powerOfTwo((kPlain && kTexture) || (texture && ps.powerOfTwo)) {
        for (int i = 0; i < 5; ++i) srcK[i] = S::splat(ps.srcK[i]), dstK[i] = S::splat(ps.dstK[i]);
        // Plain textures: the row's offset is a shift, its pitch being a power of two.
        int pitchShift = 0;
        while (kPlain && kTexture && (1 << pitchShift) < texPitch) ++pitchShift;
        rowShift = S::splatI(pitchShift);
        for (int k = 0; k < kPlaneCount; ++k) planeScale[k] = 1.0;
        planeScale[kPlaneDepth] = 65535.0;  // the depth plane scaled to the 16-bit range
        if (powerOfTwo) planeScale[kPlaneU] = texture->width, planeScale[kPlaneV] = texture->height;
        for (int k = 0; k < kPlaneCount; ++k) {
            step[k] = S::splat(float(tri.planes[k].dx * planeScale[k]));
            planes[k] = tri.planes[k];
        }
    }

    // Plane values at the span's origin, in double; float steps along it.
    RASTER_ALWAYS_INLINE void beginSpan(const Span& span) {
        for (int k = 0; k < kPlaneCount; ++k) {
            if (!planeUsed(k)) continue;
            const Plane& p = planes[k];
            const double value = p.base + p.dy * span.y + p.dx * span.origin;
            start[k] = S::splat(float(value * planeScale[k]));
        }
    }

    // Shades one group of W pixels; lanes outside `lanes` keep their values.
    RASTER_ALWAYS_INLINE void shade(F offset, I lanes, std::uint32_t* color, std::uint16_t* depth) const {
        Group g;
        g.offset = offset, g.mask = lanes, g.color = color, g.depth = depth;
        if (!testDepth(g)) return;
        divide(g);
        sampleTexture(g);
        combineStage(g);
        applyFog(g);
        if (!testAlpha(g)) return;
        writeDepth(g);
        blend(g);
        writeColor(g);
    }

private:
    static I pick(bool on) { return S::splatI(on ? -1 : 0); }
    static constexpr bool planeUsed(int k) {
        return !((k == kPlaneDepth && !kDepth) || ((k == kPlaneU || k == kPlaneV) && !kTexture) ||
                 (k == kPlaneFog && !kFog));
    }
    RASTER_ALWAYS_INLINE F plane(const Group& g, int k) const { return start[k] + g.offset * step[k]; }
    // A perspective-correct attribute: its plane divided by the rhw plane.
    RASTER_ALWAYS_INLINE F attribute(const Group& g, int k) const { return plane(g, k) * g.w; }

    // Early depth test; the write waits for the alpha test.
    RASTER_ALWAYS_INLINE bool testDepth(Group& g) const {
        g.depthOld = g.depthNew = S::splatI(0);
        if constexpr (kDepth) {
            g.depthNew = Rounding<S>::small(S::min(S::max(plane(g, kPlaneDepth), zero), depthMax));
            g.depthOld = S::loadDepth(g.depth);
            g.mask = g.mask & (kPlain ? S::andNot(S::greater(g.depthNew, g.depthOld), allLanes)
                                      : depthCompare(g.depthNew, g.depthOld));
            if (!S::any(g.mask)) return false;
        }
        return true;
    }

    RASTER_ALWAYS_INLINE void divide(Group& g) const { g.w = one / plane(g, kPlaneRhw); }

    RASTER_ALWAYS_INLINE void sampleTexture(Group& g) const {
        g.texel = S::splatI(0);
        g.tr = g.tg = g.tb = one;
        if constexpr (kTexture) {
            const F u = attribute(g, kPlaneU), v = attribute(g, kPlaneV);
            const I column = powerOfTwo ? columnOf.wrapScaled(u) : columnOf(u);
            const I row = powerOfTwo ? rowOf.wrapScaled(v) : rowOf(v);
            g.texel = (kPlain ? S::gatherShifted(texels, column, row, rowShift)
                              : S::gather(texels, column, row, texPitch)) |
                      alphaFill;
            g.tr = S::toFloat(S::shiftRight(g.texel, 16) & byteMask);
            g.tg = S::toFloat(S::shiftRight(g.texel, 8) & byteMask);
            g.tb = S::toFloat(g.texel & byteMask);
        }
    }

    // Texture stage 0.
    RASTER_ALWAYS_INLINE void combineStage(Group& g) const {
        if constexpr (kStage == kStageDiffuse) {
            g.r = attribute(g, kPlaneRed) * c255, g.g = attribute(g, kPlaneGreen) * c255;
            g.b = attribute(g, kPlaneBlue) * c255, g.a = attribute(g, kPlaneAlpha) * c255;
        } else if constexpr (!kGeneral) {
            g.r = g.tr * attribute(g, kPlaneRed), g.g = g.tg * attribute(g, kPlaneGreen);
            g.b = g.tb * attribute(g, kPlaneBlue);
            if constexpr (kTexelAlpha)
                g.a = S::toFloat(S::shiftRight(g.texel, 24));
            else
                g.a = attribute(g, kPlaneAlpha) * c255;
        } else {
            // out = arg1 * arg2, each argument diffuse, texel or 1, on 0..1.
            const F dr = attribute(g, kPlaneRed), dg = attribute(g, kPlaneGreen);
            const F db = attribute(g, kPlaneBlue), da = attribute(g, kPlaneAlpha);
            const F ur = g.tr * inverse255, ug = g.tg * inverse255, ub = g.tb * inverse255;
            const F ua = kTexture ? S::toFloat(S::shiftRight(g.texel, 24)) * inverse255 : one;
            g.r = S::select(c1D, dr, S::select(c1T, ur, one)) * S::select(c2D, dr, S::select(c2T, ur, one)) * c255;
            g.g = S::select(c1D, dg, S::select(c1T, ug, one)) * S::select(c2D, dg, S::select(c2T, ug, one)) * c255;
            g.b = S::select(c1D, db, S::select(c1T, ub, one)) * S::select(c2D, db, S::select(c2T, ub, one)) * c255;
            g.a = S::select(a1D, da, S::select(a1T, ua, one)) * S::select(a2D, da, S::select(a2T, ua, one)) * c255;
        }
    }

    // Fog blends rgb towards the fog colour; alpha stays.
    RASTER_ALWAYS_INLINE void applyFog(Group& g) const {
        if constexpr (kFog) {
            const F f = attribute(g, kPlaneFog);
            g.r = fogR + (g.r - fogR) * f;
            g.g = fogG + (g.g - fogG) * f;
            g.b = fogB + (g.b - fogB) * f;
        }
    }

    RASTER_ALWAYS_INLINE bool testAlpha(Group& g) const {
        if constexpr (kAlphaTest) {
            const I alpha8 =
                kTexelAlpha ? S::shiftRight(g.texel, 24) : Rounding<S>::small(S::min(S::max(g.a, zero), c255));
            g.mask = g.mask & alphaCompare(alpha8, alphaRef);
            if (!S::any(g.mask)) return false;
        }
        return true;
    }

    RASTER_ALWAYS_INLINE void writeDepth(Group& g) const {
        if constexpr (kDepth) {
            if (depthWrite) S::storeDepth(g.depth, S::select(g.mask, g.depthNew, g.depthOld));
        }
    }

    // Alpha blending with the stored colour; leaves the output alpha in alphaOut.
    RASTER_ALWAYS_INLINE void blend(Group& g) const {
        if constexpr (kBlend) {
            g.old = S::loadColor(g.color);
            // Factors on 0..1; the colours stay on 0..255.
            const F dR = S::toFloat(S::shiftRight(g.old, 16) & byteMask);
            const F dG = S::toFloat(S::shiftRight(g.old, 8) & byteMask);
            const F dB = S::toFloat(g.old & byteMask);
            const F dA = S::toFloat(S::shiftRight(g.old, 24));
            const F sA = g.a * inverse255, dA1 = dA * inverse255;
            if (alphaOver) {
                const F keep = one - sA;
                g.r = g.r * sA + dR * keep;
                g.g = g.g * sA + dG * keep;
                g.b = g.b * sA + dB * keep;
                g.alphaOut = S::roundToInt(g.a * sA + dA * keep);
            } else {
                auto factor = [&](const F* k, F src, F dst) RASTER_ALWAYS_INLINE {
                    return k[0] + k[1] * (src * inverse255) + k[2] * sA + k[3] * (dst * inverse255) + k[4] * dA1;
                };
                const F outR = g.r * factor(srcK, g.r, dR) + dR * factor(dstK, g.r, dR);
                const F outG = g.g * factor(srcK, g.g, dG) + dG * factor(dstK, g.g, dG);
                const F outB = g.b * factor(srcK, g.b, dB) + dB * factor(dstK, g.b, dB);
                // Colour factors read alpha on the alpha channel.
                const F outA = g.a * factor(srcK, g.a, dA) + dA * factor(dstK, g.a, dA);
                g.r = outR, g.g = outG, g.b = outB;
                g.alphaOut = S::roundToInt(outA);
            }
        } else if constexpr (kTexelAlpha) {
            g.alphaOut = S::shiftRight(g.texel, 24);
        } else {
            g.alphaOut = S::roundToInt(g.a);
        }
    }

    // Packs and stores under the lane mask and the colour write mask.
    RASTER_ALWAYS_INLINE void writeColor(Group& g) const {
        I packed = Rounding<S>::packColor(g.b, g.g, g.r, g.alphaOut);
        // Without blending the old colour is only read where some of it
        // stays: a partial group or a partial write mask.
        if (!kBlend && fullWrite && S::all(g.mask)) {
            S::storeColor(g.color, packed);
            return;
        }
        if constexpr (!kBlend) g.old = S::loadColor(g.color);
        if (!fullWrite) packed = (packed & writeMask) | S::andNot(writeMask, g.old);
        S::storeColor(g.color, S::select(g.mask, packed, g.old));
    }

    const F depthMax, one, zero, c255, inverse255;
    const I allLanes, byteMask;
    const I c1D, c1T, c2D, c2T, a1D, a1T, a2D, a2T;  // stage arguments: diffuse or texel lanes
    const I writeMask;
    const bool fullWrite;
    const F fogR, fogG, fogB;
    const I alphaRef;
    const LaneCompare<S> alphaCompare, depthCompare;
    const bool depthWrite;
    const bool alphaOver;
    F srcK[5], dstK[5];
    const Texture* const texture;
    const std::uint32_t* const texels;
    const int texPitch;
    const TexelAxis<S> columnOf, rowOf;
    const I alphaFill;
    const bool powerOfTwo;
    I rowShift;
    double planeScale[kPlaneCount];
    Plane planes[kPlaneCount];
    F step[kPlaneCount];
    F start[kPlaneCount];
};

template <class S, unsigned kVariant>
void shadeTriangle(const Triangle& tri, const PixelState& ps, const Span* spans, int spanCount,
                   const RasterTarget& target) {
    using F = typename S::F;
    using I = typename S::I;
    using Loop = PixelLoop<S, kVariant>;
    constexpr int W = S::kWidth;
    constexpr bool kDepth = Loop::kDepth;
    Loop loop(tri, ps);
    const F widthStep = S::splat(float(W));
    const I allLanes = S::splatI(-1);
    std::uint32_t* const colorBase = target.color;
    std::uint16_t* const depthBase = target.depth;
    const std::ptrdiff_t colorPitch = target.colorPitch, depthPitch = target.depthPitch;

    for (int s = 0; s < spanCount; ++s) {
        const Span span = spans[s];
        loop.beginSpan(span);
        std::uint32_t* colorRow = colorBase + std::ptrdiff_t(span.y) * colorPitch;
        std::uint16_t* depthRow = kDepth ? depthBase + std::ptrdiff_t(span.y) * depthPitch : nullptr;

        // One call site for the pixel groups keeps the code (and the build
        // time of the many variants) small: the last group of a span either
        // overlaps the previous one with those lanes masked off, or, for a
        // span shorter than a vector, works on a copy.
        const int x0 = span.x0, x1 = span.x1;
        alignas(32) std::uint32_t colorCopy[W];
        alignas(32) std::uint16_t depthCopy[W];
        F offset = S::splat(float(x0 - span.origin)) + S::iota();
        for (int x = x0; x < x1; x += W, offset = offset + widthStep) {
            I lanes = allLanes;
            std::uint32_t* color = colorRow + x;
            std::uint16_t* depth = kDepth ? depthRow + x : nullptr;
            int copied = 0;
            if (x + W > x1) {
                if (x1 - x0 >= W) {
                    const int last = x1 - W;
                    lanes = S::greater(S::iotaI(), S::splatI(x - last - 1));
                    offset = S::splat(float(last - span.origin)) + S::iota();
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
            loop.shade(offset, lanes, color, depth);
            for (int i = 0; i < copied; ++i) colorRow[x + i] = colorCopy[i];
            if (kDepth)
                for (int i = 0; i < copied; ++i) depthRow[x + i] = depthCopy[i];
        }
    }
}

template <class S, std::size_t... kIndex>
constexpr std::array<ShadeFn, sizeof...(kIndex)> makeShadeTable(std::index_sequence<kIndex...>) {
    return {{&shadeTriangle<S, distinctVariant(unsigned(kIndex))>...}};
}

}  // namespace raster
