// The device's recorded state in the rasterizer's own terms: the one place
// where Direct3D numbers become raster enums and where each derived fact (fog
// on, depth test on, which material sources apply) is decided.
//
// Accepted but not acted on (recorded, returned by the getters, never drawn):
//   FOGTABLEMODE: only vertex fog is drawn; there is no per-pixel table fog.
//   SPECULARENABLE, SPECULARMATERIALSOURCE, LOCALVIEWER, the material's
//   specular colour and power, the lights' specular colours: no specular
//   highlight is computed (the vertex's specular colour still serves as a
//   material source, COLOR2).
//   Stencil, clip planes, point sprites, tessellation, dithering, texture
//   factor and the stages after stage 0.
#include <cstring>

#include "d3d9/device.h"

namespace d3d9 {
namespace {

// The vertex-format bits beyond those the program names.
constexpr DWORD kFvfPositionMask = 0x400E;
constexpr DWORD kFvfPointSize = 0x020;
constexpr DWORD kFvfTexCountMask = 0xF00;
constexpr int kFvfTexCountShift = 8;

float floatFromBits(DWORD bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

raster::Color toColor(const D3DCOLORVALUE& c) { return {c.r, c.g, c.b, c.a}; }
raster::Vec3 toVec(const D3DVECTOR& v) { return {v.x, v.y, v.z}; }

raster::Matrix toMatrix(const D3DMATRIX& m) {
    raster::Matrix r;
    std::memcpy(r.m, m.m, sizeof r.m);
    return r;
}

// Values outside each list fall back as the comments say: a careful choice
// for numbers the application may pass through SetRenderState unchecked.

// Unknown sources read the material.
raster::MaterialSource materialSource(DWORD value) {
    switch (value) {
    case D3DMCS_COLOR1: return raster::MaterialSource::Color1;
    case D3DMCS_COLOR2: return raster::MaterialSource::Color2;
    default: return raster::MaterialSource::Material;
    }
}

// Unknown modes cull nothing.
raster::Cull cull(DWORD value) {
    switch (value) {
    case D3DCULL_CW: return raster::Cull::Clockwise;
    case D3DCULL_CCW: return raster::Cull::CounterClockwise;
    default: return raster::Cull::None;
    }
}

// Only FLAT is flat; PHONG and unknown values shade as GOURAUD.
raster::ShadeMode shadeMode(DWORD value) {
    return value == D3DSHADE_FLAT ? raster::ShadeMode::Flat : raster::ShadeMode::Gouraud;
}

// Unknown operations modulate, as stage 0 does by default.
raster::StageOp stageOp(DWORD value) {
    switch (value) {
    case D3DTOP_DISABLE: return raster::StageOp::Disable;
    case D3DTOP_SELECTARG1: return raster::StageOp::SelectArg1;
    case D3DTOP_SELECTARG2: return raster::StageOp::SelectArg2;
    default: return raster::StageOp::Modulate;
    }
}

// The modifier bits (complement, alpha replicate) are not modelled; the
// arguments beyond TEXTURE read as opaque white.
raster::StageArg stageArg(DWORD value) {
    switch (value & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: return raster::StageArg::Diffuse;
    case D3DTA_CURRENT: return raster::StageArg::Current;
    case D3DTA_TEXTURE: return raster::StageArg::Texture;
    default: return raster::StageArg::One;
    }
}

// Unknown functions always pass.
raster::Compare compare(DWORD value) {
    switch (value) {
    case D3DCMP_NEVER: return raster::Compare::Never;
    case D3DCMP_LESS: return raster::Compare::Less;
    case D3DCMP_EQUAL: return raster::Compare::Equal;
    case D3DCMP_LESSEQUAL: return raster::Compare::LessEqual;
    case D3DCMP_GREATER: return raster::Compare::Greater;
    case D3DCMP_NOTEQUAL: return raster::Compare::NotEqual;
    case D3DCMP_GREATEREQUAL: return raster::Compare::GreaterEqual;
    default: return raster::Compare::Always;
    }
}

// Factors outside the modelled set fall back to the defaults (source ONE,
// destination ZERO), so such a pixel is written unblended.
raster::BlendFactor blendFactor(DWORD value, raster::BlendFactor fallback) {
    switch (value) {
    case D3DBLEND_ZERO: return raster::BlendFactor::Zero;
    case D3DBLEND_ONE: return raster::BlendFactor::One;
    case D3DBLEND_SRCCOLOR: return raster::BlendFactor::SrcColor;
    case D3DBLEND_INVSRCCOLOR: return raster::BlendFactor::InvSrcColor;
    case D3DBLEND_SRCALPHA: return raster::BlendFactor::SrcAlpha;
    case D3DBLEND_INVSRCALPHA: return raster::BlendFactor::InvSrcAlpha;
    case D3DBLEND_DESTALPHA: return raster::BlendFactor::DestAlpha;
    case D3DBLEND_INVDESTALPHA: return raster::BlendFactor::InvDestAlpha;
    case D3DBLEND_DESTCOLOR: return raster::BlendFactor::DestColor;
    case D3DBLEND_INVDESTCOLOR: return raster::BlendFactor::InvDestColor;
    default: return fallback;
    }
}

// Vertex fog in the given mode; NONE and unknown modes draw no fog.
raster::FogMode fogMode(DWORD value) {
    switch (value) {
    case D3DFOG_EXP: return raster::FogMode::Exp;
    case D3DFOG_EXP2: return raster::FogMode::Exp2;
    case D3DFOG_LINEAR: return raster::FogMode::Linear;
    default: return raster::FogMode::None;
    }
}

}  // namespace

bool vertexLayoutOf(DWORD fvf, raster::VertexLayout* layout) {
    if ((fvf & kFvfPositionMask) != D3DFVF_XYZ) return false;
    raster::VertexLayout l;
    std::uint32_t offset = 12;
    if (fvf & D3DFVF_NORMAL) {
        l.normal = int(offset);
        offset += 12;
    }
    if (fvf & kFvfPointSize) offset += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        l.diffuse = int(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        l.specular = int(offset);
        offset += 4;
    }
    // Texture coordinate sets: 2 floats each unless D3DFVF_TEXCOORDSIZEn
    // (two bits per set from bit 16: 0 -> 2, 1 -> 3, 2 -> 4, 3 -> 1 floats).
    // Only set 0 is read, but every set counts towards the vertex size.
    const DWORD sets = (fvf & kFvfTexCountMask) >> kFvfTexCountShift;
    if (sets > 8) return false;
    for (DWORD i = 0; i < sets; ++i) {
        static constexpr std::uint32_t kFloats[4] = {2, 3, 4, 1};
        const std::uint32_t floats = kFloats[(fvf >> (16 + 2 * i)) & 3];
        if (i == 0 && floats >= 2) l.texCoord = int(offset);
        offset += 4 * floats;
    }
    l.size = offset;
    *layout = l;
    return true;
}

void Device::rebuildDrawState() {
    const auto rs = [this](D3DRENDERSTATETYPE s) { return renderStates_[s]; };
    raster::DrawState& d = drawState_;
    d.world = toMatrix(transforms_[D3DTS_WORLD]);
    d.view = toMatrix(transforms_[D3DTS_VIEW]);
    d.projection = toMatrix(transforms_[D3DTS_PROJECTION]);
    d.viewport = {static_cast<int>(viewport_.X), static_cast<int>(viewport_.Y),
                  static_cast<int>(viewport_.Width), static_cast<int>(viewport_.Height),
                  viewport_.MinZ, viewport_.MaxZ};

    d.lighting = rs(D3DRS_LIGHTING) != FALSE;
    d.normalizeNormals = rs(D3DRS_NORMALIZENORMALS) != FALSE;
    d.ambient = rs(D3DRS_AMBIENT);
    // The material sources are honoured only while COLORVERTEX is on.
    const bool colorVertex = rs(D3DRS_COLORVERTEX) != FALSE;
    const auto source = [&](D3DRENDERSTATETYPE s) {
        return colorVertex ? materialSource(rs(s)) : raster::MaterialSource::Material;
    };
    d.diffuseSource = source(D3DRS_DIFFUSEMATERIALSOURCE);
    d.ambientSource = source(D3DRS_AMBIENTMATERIALSOURCE);
    d.emissiveSource = source(D3DRS_EMISSIVEMATERIALSOURCE);
    d.material = {toColor(material_.Diffuse), toColor(material_.Ambient), toColor(material_.Emissive)};
    for (int i = 0; i < kMaxLights; ++i) {
        const D3DLIGHT9& l = lights_[i];
        raster::Light& r = d.lights[i];
        // SetLight accepts only the three types; anything else lights nothing.
        r.enabled = lightEnabled_[i];
        switch (l.Type) {
        case D3DLIGHT_POINT: r.type = raster::LightType::Point; break;
        case D3DLIGHT_SPOT: r.type = raster::LightType::Spot; break;
        case D3DLIGHT_DIRECTIONAL: r.type = raster::LightType::Directional; break;
        default: r.enabled = false; break;
        }
        r.diffuse = toColor(l.Diffuse);
        r.ambient = toColor(l.Ambient);
        r.position = toVec(l.Position);
        r.direction = toVec(l.Direction);
        r.range = l.Range;
        r.falloff = l.Falloff;
        r.attenuation0 = l.Attenuation0;
        r.attenuation1 = l.Attenuation1;
        r.attenuation2 = l.Attenuation2;
        r.theta = l.Theta;
        r.phi = l.Phi;
    }

    d.fog = rs(D3DRS_FOGENABLE) != FALSE ? fogMode(rs(D3DRS_FOGVERTEXMODE)) : raster::FogMode::None;
    d.rangeFog = rs(D3DRS_RANGEFOGENABLE) != FALSE;
    d.fogStart = floatFromBits(rs(D3DRS_FOGSTART));
    d.fogEnd = floatFromBits(rs(D3DRS_FOGEND));
    d.fogDensity = floatFromBits(rs(D3DRS_FOGDENSITY));
    d.fogColor = rs(D3DRS_FOGCOLOR);

    d.cull = cull(rs(D3DRS_CULLMODE));
    d.shadeMode = shadeMode(rs(D3DRS_SHADEMODE));

    const std::array<DWORD, kStageStateCount>& st = stageStates_[0];
    d.colorOp = stageOp(st[D3DTSS_COLOROP]);
    d.colorArg1 = stageArg(st[D3DTSS_COLORARG1]);
    d.colorArg2 = stageArg(st[D3DTSS_COLORARG2]);
    d.alphaOp = stageOp(st[D3DTSS_ALPHAOP]);
    d.alphaArg1 = stageArg(st[D3DTSS_ALPHAARG1]);
    d.alphaArg2 = stageArg(st[D3DTSS_ALPHAARG2]);
    d.texture = textures_[0] != nullptr ? &textures_[0]->rasterTexture() : nullptr;

    d.alphaTest = rs(D3DRS_ALPHATESTENABLE) != FALSE;
    d.alphaFunc = compare(rs(D3DRS_ALPHAFUNC));
    d.alphaRef = static_cast<std::uint8_t>(rs(D3DRS_ALPHAREF) & 0xFF);
    // Any ZENABLE but FALSE tests depth (W-buffering is not modelled).
    d.depthTest = hasDepth_ && rs(D3DRS_ZENABLE) != D3DZB_FALSE;
    d.depthWrite = rs(D3DRS_ZWRITEENABLE) != FALSE;
    // A depth function of 0 (no function at all) keeps the default LESSEQUAL.
    d.depthFunc = rs(D3DRS_ZFUNC) == 0 ? raster::Compare::LessEqual : compare(rs(D3DRS_ZFUNC));
    d.blend = rs(D3DRS_ALPHABLENDENABLE) != FALSE;
    d.srcBlend = blendFactor(rs(D3DRS_SRCBLEND), raster::BlendFactor::One);
    d.destBlend = blendFactor(rs(D3DRS_DESTBLEND), raster::BlendFactor::Zero);
    d.colorWriteMask = static_cast<std::uint8_t>(rs(D3DRS_COLORWRITEENABLE) & 0xF);
    drawStateDirty_ = false;
}

}  // namespace d3d9
