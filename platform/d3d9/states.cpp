// The render-state and texture-stage-state numbers the platform defines, and
// the values a new device starts with.
#include "d3d9/device.h"

namespace d3d9 {
namespace {

struct StateDefault {
    DWORD state;
    DWORD value;
};

// Every render state of the platform, with its documented default. States
// that this layer does not act on (stencil, point sprites, tessellation...)
// are still recorded, so that a program setting them is not refused.
const StateDefault kRenderStateDefaults[] = {
    {7, D3DZB_FALSE},          // ZENABLE: TRUE with an automatic depth buffer (set below)
    {8, 3},                    // FILLMODE: SOLID
    {9, D3DSHADE_GOURAUD},     // SHADEMODE
    {14, TRUE},                // ZWRITEENABLE
    {15, FALSE},               // ALPHATESTENABLE
    {16, TRUE},                // LASTPIXEL
    {19, D3DBLEND_ONE},        // SRCBLEND
    {20, D3DBLEND_ZERO},       // DESTBLEND
    {22, D3DCULL_CCW},         // CULLMODE
    {23, D3DCMP_LESSEQUAL},    // ZFUNC
    {24, 0},                   // ALPHAREF
    {25, D3DCMP_ALWAYS},       // ALPHAFUNC
    {26, FALSE},               // DITHERENABLE
    {27, FALSE},               // ALPHABLENDENABLE
    {28, FALSE},               // FOGENABLE
    {29, FALSE},               // SPECULARENABLE
    {34, 0},                   // FOGCOLOR
    {35, D3DFOG_NONE},         // FOGTABLEMODE
    {36, 0},                   // FOGSTART 0.0
    {37, 0x3F800000},          // FOGEND 1.0
    {38, 0x3F800000},          // FOGDENSITY 1.0
    {48, FALSE},               // RANGEFOGENABLE
    {52, FALSE},               // STENCILENABLE
    {53, 1},                   // STENCILFAIL: KEEP
    {54, 1},                   // STENCILZFAIL: KEEP
    {55, 1},                   // STENCILPASS: KEEP
    {56, D3DCMP_ALWAYS},       // STENCILFUNC
    {57, 0},                   // STENCILREF
    {58, 0xFFFFFFFF},          // STENCILMASK
    {59, 0xFFFFFFFF},          // STENCILWRITEMASK
    {60, 0xFFFFFFFF},          // TEXTUREFACTOR
    {128, 0}, {129, 0}, {130, 0}, {131, 0}, {132, 0}, {133, 0}, {134, 0}, {135, 0},  // WRAP0-7
    {136, TRUE},               // CLIPPING
    {137, TRUE},               // LIGHTING
    {139, 0},                  // AMBIENT
    {140, D3DFOG_NONE},        // FOGVERTEXMODE
    {141, TRUE},               // COLORVERTEX
    {142, TRUE},               // LOCALVIEWER
    {143, FALSE},              // NORMALIZENORMALS
    {145, D3DMCS_COLOR1},      // DIFFUSEMATERIALSOURCE
    {146, D3DMCS_COLOR2},      // SPECULARMATERIALSOURCE
    {147, D3DMCS_MATERIAL},    // AMBIENTMATERIALSOURCE
    {148, D3DMCS_MATERIAL},    // EMISSIVEMATERIALSOURCE
    {151, 0},                  // VERTEXBLEND: DISABLE
    {152, 0},                  // CLIPPLANEENABLE
    {154, 0x3F800000},         // POINTSIZE 1.0
    {155, 0x3F800000},         // POINTSIZE_MIN 1.0
    {156, FALSE},              // POINTSPRITEENABLE
    {157, FALSE},              // POINTSCALEENABLE
    {158, 0x3F800000},         // POINTSCALE_A 1.0
    {159, 0},                  // POINTSCALE_B
    {160, 0},                  // POINTSCALE_C
    {161, TRUE},               // MULTISAMPLEANTIALIAS
    {162, 0xFFFFFFFF},         // MULTISAMPLEMASK
    {163, 0},                  // PATCHEDGESTYLE
    {165, 0},                  // DEBUGMONITORTOKEN
    {166, 0x42800000},         // POINTSIZE_MAX 64.0
    {167, FALSE},              // INDEXEDVERTEXBLENDENABLE
    {168, 0xF},                // COLORWRITEENABLE
    {170, 0},                  // TWEENFACTOR
    {171, D3DBLENDOP_ADD},     // BLENDOP
    {172, 3},                  // POSITIONDEGREE: CUBIC
    {173, 1},                  // NORMALDEGREE: LINEAR
    {174, FALSE},              // SCISSORTESTENABLE
    {175, 0},                  // SLOPESCALEDEPTHBIAS
    {176, FALSE},              // ANTIALIASEDLINEENABLE
    {178, 0x3F800000},         // MINTESSELLATIONLEVEL 1.0
    {179, 0x3F800000},         // MAXTESSELLATIONLEVEL 1.0
    {180, 0}, {181, 0}, {182, 0x3F800000}, {183, 0},  // ADAPTIVETESS_X/Y/Z/W
    {184, FALSE},              // ENABLEADAPTIVETESSELLATION
    {185, FALSE},              // TWOSIDEDSTENCILMODE
    {186, 1}, {187, 1}, {188, 1},  // CCW_STENCILFAIL/ZFAIL/PASS: KEEP
    {189, D3DCMP_ALWAYS},      // CCW_STENCILFUNC
    {190, 0xF}, {191, 0xF}, {192, 0xF},  // COLORWRITEENABLE1-3
    {193, 0xFFFFFFFF},         // BLENDFACTOR
    {194, 0},                  // SRGBWRITEENABLE
    {195, 0},                  // DEPTHBIAS
    {198, 0}, {199, 0}, {200, 0}, {201, 0}, {202, 0}, {203, 0}, {204, 0}, {205, 0},  // WRAP8-15
    {206, FALSE},              // SEPARATEALPHABLENDENABLE
    {207, D3DBLEND_ONE},       // SRCBLENDALPHA
    {208, D3DBLEND_ZERO},      // DESTBLENDALPHA
    {209, D3DBLENDOP_ADD},     // BLENDOPALPHA
};

struct KnownTable {
    bool known[kRenderStateCount] = {};
    KnownTable() {
        for (const StateDefault& d : kRenderStateDefaults) known[d.state] = true;
    }
};

const KnownTable& knownTable() {
    static const KnownTable table;
    return table;
}

}  // namespace

bool isKnownRenderState(DWORD state) {
    return state < static_cast<DWORD>(kRenderStateCount) && knownTable().known[state];
}

void defaultRenderStates(std::array<DWORD, kRenderStateCount>* states, bool depthBuffer) {
    states->fill(0);
    for (const StateDefault& d : kRenderStateDefaults) (*states)[d.state] = d.value;
    (*states)[D3DRS_ZENABLE] = depthBuffer ? D3DZB_TRUE : D3DZB_FALSE;
}

// Stage states: COLOROP..TEXCOORDINDEX (1-11), BUMPENVLSCALE/LOFFSET (22, 23),
// TEXTURETRANSFORMFLAGS (24), COLORARG0, ALPHAARG0, RESULTARG (26-28), CONSTANT (32).
bool isKnownStageState(DWORD type) {
    return (type >= 1 && type <= 11) || (type >= 22 && type <= 24) || (type >= 26 && type <= 28) ||
           type == 32;
}

void defaultStageStates(std::array<std::array<DWORD, kStageStateCount>, kStageCount>* stages) {
    for (int s = 0; s < kStageCount; ++s) {
        std::array<DWORD, kStageStateCount>& st = (*stages)[s];
        st.fill(0);
        st[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        st[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        st[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        st[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        st[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        st[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        st[D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(s);
        st[26] = D3DTA_CURRENT;  // COLORARG0
        st[27] = D3DTA_CURRENT;  // ALPHAARG0
        st[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
}

}  // namespace d3d9
