// The per-pixel state of a draw, resolved once from its DrawState, and the
// pixel-loop variant that state needs.
#include "raster/pipeline.h"

namespace raster {
namespace {

// Flattens a DrawState into the PixelState that the pixel loops read, and picks the loop variant
// for it. resolvePixelState has to run first, since shadeVariant looks only at the resolved
// arguments, texture, tests and masks. A stage operation becomes a pair of arguments to multiply,
// so selecting one argument is that argument with One beside it. A texture that cannot be used
// turns the stage back into plain diffuse before the variant is chosen.
PixelState::Arg argumentOf(StageArg arg) {
    switch (arg) {
    case StageArg::Diffuse:
    case StageArg::Current: return PixelState::kArgDiffuse;  // on stage 0 CURRENT is the diffuse colour
    case StageArg::Texture: return PixelState::kArgTexture;
    case StageArg::One: break;
    }
    return PixelState::kArgOne;
}

void resolveOperation(StageOp op, StageArg arg1, StageArg arg2, PixelState::Arg out[2]) {
    switch (op) {
    case StageOp::SelectArg1:
        out[0] = argumentOf(arg1);
        out[1] = PixelState::kArgOne;
        break;
    case StageOp::SelectArg2:
        out[0] = argumentOf(arg2);
        out[1] = PixelState::kArgOne;
        break;
    case StageOp::Modulate:
    case StageOp::Disable:  // the callers handle Disable first
        out[0] = argumentOf(arg1);
        out[1] = argumentOf(arg2);
        break;
    }
}

// Pitch counts texels. The index just past the last texel must fit in 32 bits, and the 64-bit
// product keeps the check itself from overflowing: width and pitch 65536 with height 32768 give
// 2147483648, one too many, so the texture is refused.
bool usableTexture(const Texture* t) {
    return t && t->texels && t->width > 0 && t->height > 0 && t->pitch >= t->width &&
           std::int64_t(t->pitch) * (t->height - 1) + t->width <= INT32_MAX;
}

// A blend factor as coefficients of (1, src, srcAlpha, dst, dstAlpha).
void blendFactor(BlendFactor factor, float k[5]) {
    // All five start at zero because each case sets only its nonzero terms. InvSrcAlpha gives 1 -
    // srcAlpha, so a source alpha of 0.25 yields 0.75.
    for (int i = 0; i < 5; ++i) k[i] = 0.0f;
    switch (factor) {
    case BlendFactor::Zero: break;
    case BlendFactor::One: k[0] = 1; break;
    case BlendFactor::SrcColor: k[1] = 1; break;
    case BlendFactor::InvSrcColor: k[0] = 1; k[1] = -1; break;
    case BlendFactor::SrcAlpha: k[2] = 1; break;
    case BlendFactor::InvSrcAlpha: k[0] = 1; k[2] = -1; break;
    case BlendFactor::DestAlpha: k[4] = 1; break;
    case BlendFactor::InvDestAlpha: k[0] = 1; k[4] = -1; break;
    case BlendFactor::DestColor: k[3] = 1; break;
    case BlendFactor::InvDestColor: k[0] = 1; k[3] = -1; break;
    }
}

}  // namespace

// One bit for each outcome of a comparison; a function is the set of outcomes that pass. Always,
// and any value outside the enum, gets all three.
std::uint32_t compareBits(Compare compare) {
    switch (compare) {
    case Compare::Never: return 0;
    case Compare::Less: return kCmpLess;
    case Compare::Equal: return kCmpEqual;
    case Compare::LessEqual: return kCmpLess | kCmpEqual;
    case Compare::Greater: return kCmpGreater;
    case Compare::NotEqual: return kCmpLess | kCmpGreater;
    case Compare::GreaterEqual: return kCmpGreater | kCmpEqual;
    case Compare::Always: break;
    }
    return kCmpLess | kCmpEqual | kCmpGreater;
}

void resolvePixelState(const DrawState& state, bool depthTest, PixelState* ps) {
    // A disabled colour operation ends the stage for alpha too, whatever alphaOp says.
    if (state.colorOp == StageOp::Disable) {
        ps->colorArg[0] = ps->alphaArg[0] = PixelState::kArgDiffuse;
        ps->colorArg[1] = ps->alphaArg[1] = PixelState::kArgOne;
    } else {
        resolveOperation(state.colorOp, state.colorArg1, state.colorArg2, ps->colorArg);
        if (state.alphaOp == StageOp::Disable) {
            ps->alphaArg[0] = PixelState::kArgDiffuse;
            ps->alphaArg[1] = PixelState::kArgOne;
        } else {
            resolveOperation(state.alphaOp, state.alphaArg1, state.alphaArg2, ps->alphaArg);
        }
    }
    // Asks the resolved arguments, not the bound texture: a texture that no argument reads is left
    // out and cannot affect the variant.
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
            // A power of two shares no bit with the number below it: 64 & 63 is 0, but 96 & 95 is
            // 64. Zero would pass as well, but usableTexture has already refused it.
            ps->powerOfTwo = (state.texture->width & (state.texture->width - 1)) == 0 &&
                             (state.texture->height & (state.texture->height - 1)) == 0;
            ps->alphaFill = state.texture->hasAlpha ? 0u : 0xFF000000u;
        } else {
            // No texture while an operation reads it ends the cascade: the
            // diffuse colour and its alpha leave the stage.
            ps->colorArg[0] = ps->alphaArg[0] = PixelState::kArgDiffuse;
            ps->colorArg[1] = ps->alphaArg[1] = PixelState::kArgOne;
        }
    }

    ps->fog = state.fog != FogMode::None;
    ps->fogR = float((state.fogColor >> 16) & 0xFF) / 255.0f;
    ps->fogG = float((state.fogColor >> 8) & 0xFF) / 255.0f;
    ps->fogB = float(state.fogColor & 0xFF) / 255.0f;

    ps->alphaTest = state.alphaTest;
    ps->alphaFuncBits = compareBits(state.alphaFunc);
    ps->alphaRef = state.alphaRef;
    ps->depthTest = depthTest;
    // Without the depth test nothing is written to depth, even if the state asks for it.
    ps->depthWrite = depthTest && state.depthWrite;
    ps->depthFuncBits = compareBits(state.depthFunc);
    ps->blend = state.blend;
    blendFactor(state.srcBlend, ps->srcK);
    blendFactor(state.destBlend, ps->dstK);
    // Mask bits 1, 2, 4 and 8 stand for red, green, blue and alpha, so 7 gives 0x00FFFFFF. Only
    // all four give the full mask that kShadePlain requires.
    ps->writeMask = ((state.colorWriteMask & 1) ? 0x00FF0000u : 0u) | ((state.colorWriteMask & 2) ? 0x0000FF00u : 0u) |
                    ((state.colorWriteMask & 4) ? 0x000000FFu : 0u) | ((state.colorWriteMask & 8) ? 0xFF000000u : 0u);
}

unsigned shadeVariant(const PixelState& ps) {
    unsigned variant = 0;
    if (ps.depthTest) variant |= kShadeDepth;
    if (ps.fog) variant |= kShadeFog;
    if (ps.alphaTest) variant |= kShadeAlphaTest;
    if (ps.blend) variant |= kShadeBlend;
    // Plain means no depth test at all, or the less-or-equal test with writing on.
    const bool plainDepth = !ps.depthTest || (ps.depthWrite && ps.depthFuncBits == (kCmpLess | kCmpEqual));
    const bool plainTexture = !ps.texture || (ps.powerOfTwo && ps.texture->pitch == ps.texture->width);
    if (plainDepth && plainTexture && ps.writeMask == 0xFFFFFFFFu) variant |= kShadePlain;
    using A = PixelState;
    // Both argument orders count, as a product does not depend on order.
    const bool modulate = ps.texture && ((ps.colorArg[0] == A::kArgTexture && ps.colorArg[1] == A::kArgDiffuse) ||
                                         (ps.colorArg[0] == A::kArgDiffuse && ps.colorArg[1] == A::kArgTexture));
    // The general stages remain for combinations not matched below, such as a texture selected
    // without diffuse.
    StageMode stage = ps.texture ? kStageGeneralTexture : kStageGeneral;
    if (ps.colorArg[0] == A::kArgDiffuse && ps.colorArg[1] == A::kArgOne && ps.alphaArg[0] == A::kArgDiffuse &&
        ps.alphaArg[1] == A::kArgOne)
        stage = kStageDiffuse;
    else if (modulate && ps.alphaArg[0] == A::kArgTexture && ps.alphaArg[1] == A::kArgOne)
        stage = kStageModulateAlphaT;
    else if (modulate && ps.alphaArg[0] == A::kArgDiffuse && ps.alphaArg[1] == A::kArgOne)
        stage = kStageModulateAlphaD;
    return distinctVariant(variant | unsigned(stage) << kShadeStageShift);
}

}  // namespace raster
