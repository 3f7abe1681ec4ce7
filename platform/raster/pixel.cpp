// Per-draw resolution of the pixel state and the SSE2 span table (the
// scalar reference table is in pixel_scalar.cpp, built on its own).
#include "raster/pixel_impl.h"
#if defined(__SSE2__)
#include "raster/simd_sse2.h"
#endif

namespace raster {
namespace {

// Turns the numeric render states of a draw into the compact form the pixel loops run on, then
// picks the loop. resolvePixelState comes first: it reduces texture operations to products of two
// arguments, comparisons to less/equal/greater bits and blend factors to five coefficients.
// shadeVariant reads only that resolved state and packs it into a variant number, which
// shadeFunction maps to a loop for the chosen instruction set. Nothing is kept between calls; the
// SSE2 table is constant.
constexpr std::uint32_t kTopDisable = 1, kTopSelectArg1 = 2, kTopSelectArg2 = 3;
constexpr std::uint32_t kTaSelectMask = 0xF, kTaDiffuse = 0, kTaCurrent = 1, kTaTexture = 2;
constexpr std::uint32_t kFogExp = 1, kFogLinear = 3;

PixelState::Arg argumentOf(std::uint32_t ta) {
    // Only the low four bits choose the argument, so 0x12 selects the texture just as 2 does.
    switch (ta & kTaSelectMask) {
    case kTaDiffuse:
    case kTaCurrent: return PixelState::kArgDiffuse;  // on stage 0 CURRENT is the diffuse colour
    case kTaTexture: return PixelState::kArgTexture;
    default: return PixelState::kArgOne;
    }
}

// Operations other than the four modelled ones behave as MODULATE, the
// stage-0 default.
void resolveOperation(std::uint32_t op, std::uint32_t arg1, std::uint32_t arg2, PixelState::Arg out[2]) {
    switch (op) {
    case kTopSelectArg1:
        out[0] = argumentOf(arg1);
        // Multiplying by one passes the selected argument through, so the loops need only the
        // product form.
        out[1] = PixelState::kArgOne;
        break;
    case kTopSelectArg2:
        out[0] = argumentOf(arg2);
        out[1] = PixelState::kArgOne;
        break;
    default:
        out[0] = argumentOf(arg1);
        out[1] = argumentOf(arg2);
        break;
    }
}

bool usableTexture(const Texture* t) {
    // The last row needs only width texels, not a full pitch: pitch 4, width 3, height 2 spans 4 *
    // 1 + 3 = 7. The 64-bit product cannot wrap, and the limit keeps texel offsets within the
    // int32 lanes that the gathers compute them in.
    return t && t->texels && t->width > 0 && t->height > 0 && t->pitch >= t->width &&
           std::int64_t(t->pitch) * (t->height - 1) + t->width <= INT32_MAX;
}

// D3DBLEND factor as coefficients of (1, src, srcAlpha, dst, dstAlpha).
void blendFactor(std::uint32_t blend, bool source, float k[5]) {
    // The cases below set only their nonzero terms, so the array has to be cleared first.
    for (int i = 0; i < 5; ++i) k[i] = 0.0f;
    switch (blend) {
    case 1: break;                              // ZERO
    case 2: k[0] = 1; break;                    // ONE
    case 3: k[1] = 1; break;                    // SRCCOLOR
    case 4: k[0] = 1; k[1] = -1; break;         // INVSRCCOLOR
    case 5: k[2] = 1; break;                    // SRCALPHA
    case 6: k[0] = 1; k[2] = -1; break;         // INVSRCALPHA
    case 7: k[4] = 1; break;                    // DESTALPHA
    case 8: k[0] = 1; k[4] = -1; break;         // INVDESTALPHA
    case 9: k[3] = 1; break;                    // DESTCOLOR
    case 10: k[0] = 1; k[3] = -1; break;        // INVDESTCOLOR
    default:
        // Factors outside the modelled set fall back to the defaults
        // (source ONE, destination ZERO): the pixel is written unblended.
        if (source) k[0] = 1;
        break;
    }
}

}  // namespace

std::uint32_t compareBits(std::uint32_t d3dcmp) {
    switch (d3dcmp) {
    case 1: return 0;                                   // NEVER
    case 2: return kCmpLess;                            // LESS
    case 3: return kCmpEqual;                           // EQUAL
    case 4: return kCmpLess | kCmpEqual;                // LESSEQUAL
    case 5: return kCmpGreater;                         // GREATER
    case 6: return kCmpLess | kCmpGreater;              // NOTEQUAL
    case 7: return kCmpGreater | kCmpEqual;             // GREATEREQUAL
    default: return kCmpLess | kCmpEqual | kCmpGreater;  // ALWAYS (and unknown values)
    }
}

void resolvePixelState(const DrawState& state, bool hasDepth, PixelState* ps) {
    // A disabled colour operation switches off the whole stage, whatever alphaOp says; a disabled
    // alpha operation alone passes the diffuse alpha.
    if (state.colorOp == kTopDisable) {
        ps->colorArg[0] = ps->alphaArg[0] = PixelState::kArgDiffuse;
        ps->colorArg[1] = ps->alphaArg[1] = PixelState::kArgOne;
    } else {
        resolveOperation(state.colorOp, state.colorArg1, state.colorArg2, ps->colorArg);
        if (state.alphaOp == kTopDisable) {
            ps->alphaArg[0] = PixelState::kArgDiffuse;
            ps->alphaArg[1] = PixelState::kArgOne;
        } else {
            resolveOperation(state.alphaOp, state.alphaArg1, state.alphaArg2, ps->alphaArg);
        }
    }
    // Tested on the resolved arguments, so an argument that a select operation ignores does not
    // count as a texture read.
    bool readsTexture = false;
    for (int i = 0; i < 2; ++i)
        readsTexture = readsTexture || ps->colorArg[i] == PixelState::kArgTexture ||
                       ps->alphaArg[i] == PixelState::kArgTexture;
    ps->texture = nullptr;
    ps->powerOfTwo = false;
    ps->alphaFill = 0;
    if (readsTexture) {
        if (usableTexture(state.texture)) {
            ps->texture = state.texture;
            // A power of two shares no bit with its predecessor: 64 & 63 is 0, while 48 & 47 is
            // 32. usableTexture has already ruled out zero and negative sizes.
            ps->powerOfTwo = (state.texture->width & (state.texture->width - 1)) == 0 &&
                             (state.texture->height & (state.texture->height - 1)) == 0;
            // ORed into each fetched texel, which makes alpha read as 255 when the texture has
            // none.
            ps->alphaFill = state.texture->hasAlpha ? 0u : 0xFF000000u;
        } else {
            // No texture while an operation reads it ends the cascade: the
            // diffuse colour and its alpha leave the stage.
            ps->colorArg[0] = ps->alphaArg[0] = PixelState::kArgDiffuse;
            ps->colorArg[1] = ps->alphaArg[1] = PixelState::kArgOne;
        }
    }

    ps->fog = state.fogEnable && state.fogVertexMode >= kFogExp && state.fogVertexMode <= kFogLinear;
    ps->fogR = float((state.fogColor >> 16) & 0xFF) / 255.0f;
    ps->fogG = float((state.fogColor >> 8) & 0xFF) / 255.0f;
    ps->fogB = float(state.fogColor & 0xFF) / 255.0f;

    ps->alphaTest = state.alphaTestEnable;
    ps->alphaFuncBits = compareBits(state.alphaFunc);
    ps->alphaRef = std::int32_t(state.alphaRef & 0xFF);
    ps->depthTest = state.zEnable && hasDepth;
    // Depth is written only when the test runs, even if zWriteEnable is set.
    ps->depthWrite = ps->depthTest && state.zWriteEnable;
    // An unset zFunc of 0 means LESSEQUAL here; passed on as it is, compareBits would turn it into
    // ALWAYS.
    ps->depthFuncBits = compareBits(state.zFunc == 0 ? 4 : state.zFunc);
    ps->blend = state.alphaBlendEnable;
    blendFactor(state.srcBlend, true, ps->srcK);
    blendFactor(state.destBlend, false, ps->dstK);
    // Enable bits run red, green, blue, alpha from the lowest, while the stored colour is
    // 0xAARRGGBB. A value of 7 gives 0x00FFFFFF, which keeps the stored alpha.
    ps->writeMask = ((state.colorWriteEnable & 1) ? 0x00FF0000u : 0u) |
                    ((state.colorWriteEnable & 2) ? 0x0000FF00u : 0u) |
                    ((state.colorWriteEnable & 4) ? 0x000000FFu : 0u) |
                    ((state.colorWriteEnable & 8) ? 0xFF000000u : 0u);
}

unsigned shadeVariant(const PixelState& ps) {
    unsigned variant = 0;
    if (ps.depthTest) variant |= kShadeDepth;
    if (ps.fog) variant |= kShadeFog;
    if (ps.alphaTest) variant |= kShadeAlphaTest;
    if (ps.blend) variant |= kShadeBlend;
    // A plain loop ignores depthWrite, depthFuncBits, writeMask and the texture pitch, so the flag
    // may be set only when each already has the value that loop assumes.
    const bool plainDepth = !ps.depthTest || (ps.depthWrite && ps.depthFuncBits == (kCmpLess | kCmpEqual));
    const bool plainTexture = !ps.texture || (ps.powerOfTwo && ps.texture->pitch == ps.texture->width);
    if (plainDepth && plainTexture && ps.writeMask == 0xFFFFFFFFu) variant |= kShadePlain;
    using A = PixelState;
    // The product commutes, so both argument orders share one loop.
    const bool modulate = ps.texture && ((ps.colorArg[0] == A::kArgTexture && ps.colorArg[1] == A::kArgDiffuse) ||
                                         (ps.colorArg[0] == A::kArgDiffuse && ps.colorArg[1] == A::kArgTexture));
    // The general loops handle every combination; the tests below replace them only on an exact
    // match. Alpha as texel times diffuse, for example, stays general.
    StageMode stage = ps.texture ? kStageGeneralTexture : kStageGeneral;
    if (ps.colorArg[0] == A::kArgDiffuse && ps.colorArg[1] == A::kArgOne && ps.alphaArg[0] == A::kArgDiffuse &&
        ps.alphaArg[1] == A::kArgOne)
        stage = kStageDiffuse;
    else if (modulate && ps.alphaArg[0] == A::kArgTexture && ps.alphaArg[1] == A::kArgOne)
        stage = kStageModulateAlphaT;
    else if (modulate && ps.alphaArg[0] == A::kArgDiffuse && ps.alphaArg[1] == A::kArgOne)
        stage = kStageModulateAlphaD;
    // The shift binds tighter than the OR. Depth, plain and kStageModulateAlphaT give 1 | 16 | (1
    // << 5) = 49.
    return variant | unsigned(stage) << kShadeStageShift;
}

namespace {
#if defined(__SSE2__)
constexpr auto kSse2Table = makeShadeTable<simd_sse2::Isa>(std::make_index_sequence<kShadeVariantCount>{});
#endif
}  // namespace

ShadeFn sse2ShadeFunction(unsigned variant) {
#if defined(__SSE2__)
    // The modulo keeps the index inside the table for any argument.
    return kSse2Table[variant % kShadeVariantCount];
#else
    return scalarShadeFunction(variant);
#endif
}

ShadeFn shadeFunction(Isa isa, unsigned variant) {
    // Without compiled AVX2 loops this falls through to the SSE2 request below, which itself
    // yields the scalar loop in builds without SSE2.
    if (isa == Isa::Avx2 && avx2Compiled()) return avx2ShadeFunction(variant);
    if (isa == Isa::Simd128) return simd128Compiled() ? simd128ShadeFunction(variant) : scalarShadeFunction(variant);
    if (isa != Isa::Scalar) return sse2ShadeFunction(variant);
    return scalarShadeFunction(variant);
}

}  // namespace raster
