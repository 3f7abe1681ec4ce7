/*
 * Keeps the program's Direct3D objects in one global record, fills it with the textures and the
 * background, and empties it at the end. The loaders need a device in the record and write what
 * they create straight into its fields, so a load that stops halfway leaves earlier objects there
 * for ReleaseResources. Fields not reached stay null, and the release passes over them.
 */
#include "graphics/graphics.h"

#include <d3dx9.h>

GraphicsResourcesRecord GraphicsResources = {};

namespace {

struct FixedState {
    D3DRENDERSTATETYPE state;
    DWORD value;
};

// Source colour is weighted by its alpha and the target by the remainder; the alpha test keeps 96
// and above and drops 95. These entries set factors and modes only: none of them switches
// blending, alpha testing or fog on.
const FixedState kFixedStates[] = {
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_ALPHAREF, 96},
    {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL},
    {D3DRS_FOGVERTEXMODE, D3DFOG_EXP2},
};

struct PlainTexture {
    const char* fileName;
    IDirect3DTexture9** field;
};

template <typename Interface>
void ReleaseField(Interface** field) {
    if (*field != NULL) {
        (*field)->Release();
        *field = NULL;
    }
}

}  // namespace

HRESULT SetFixedRenderStates() {
    for (const FixedState& fixed : kFixedStates) {
        if (FAILED(GraphicsResources.device->SetRenderState(fixed.state, fixed.value))) return E_FAIL;
    }
    return S_OK;
}

// Keying needs a format with alpha, hence the explicit A8R8G8B8: a keyed texel gets alpha 0, below
// the reference of 96, and is dropped once alpha testing is on.
HRESULT LoadTextures() {
    // Pure red texels of the keyed cube's picture become transparent black.
    HRESULT hr = D3DXCreateTextureFromFileExA(
        GraphicsResources.device, "texture.bmp", D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
        D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_TRIANGLE, D3DX_FILTER_TRIANGLE, 0xFFFF0000,
        NULL, NULL, &GraphicsResources.keyedCubeTexture);
    if (FAILED(hr)) return E_FAIL;

    const PlainTexture plain[] = {
        {"Texture_A.bmp", &GraphicsResources.textureA},
        {"Texture_B.bmp", &GraphicsResources.textureB},
        {"Texture_C.bmp", &GraphicsResources.textureC},
        {"Texture_Star.bmp", &GraphicsResources.starTexture},
        {"texture03.bmp", &GraphicsResources.panelTexture},
        {"Texture_Pillar.bmp", &GraphicsResources.pillarTexture},
        {"Texture_Welcome1.bmp", &GraphicsResources.welcomeTexture1},
        {"Texture_Welcome2.bmp", &GraphicsResources.welcomeTexture2},
    };
    for (const PlainTexture& texture : plain) {
        hr = D3DXCreateTextureFromFileA(GraphicsResources.device, texture.fileName, texture.field);
        if (FAILED(hr)) return E_FAIL;
    }
    return S_OK;
}

// The default pool lets StretchRect read the surface. Null rectangles fit the whole picture to the
// whole surface, so a bitmap of another size is scaled.
HRESULT LoadBackground() {
    HRESULT hr = GraphicsResources.device->CreateOffscreenPlainSurface(
        800, 600, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &GraphicsResources.backgroundSurface, NULL);
    if (FAILED(hr)) return E_FAIL;
    // The surface stays in the record even when the picture cannot be loaded.
    hr = D3DXLoadSurfaceFromFileA(GraphicsResources.backgroundSurface, NULL, NULL, "Background.bmp",
                                  NULL, D3DX_DEFAULT, 0, NULL);
    return FAILED(hr) ? E_FAIL : S_OK;
}

// Objects made by a device can hold a reference to it, so the device goes after them.
void ReleaseResources() {
    ReleaseField(&GraphicsResources.backgroundSurface);
    ReleaseField(&GraphicsResources.cubeVertexBuffer);
    ReleaseField(&GraphicsResources.panelVertexBuffer);
    ReleaseField(&GraphicsResources.panelTexture);
    ReleaseField(&GraphicsResources.welcomeTexture2);
    ReleaseField(&GraphicsResources.welcomeTexture1);
    ReleaseField(&GraphicsResources.pillarTexture);
    ReleaseField(&GraphicsResources.starTexture);
    ReleaseField(&GraphicsResources.textureC);
    ReleaseField(&GraphicsResources.textureB);
    ReleaseField(&GraphicsResources.textureA);
    ReleaseField(&GraphicsResources.keyedCubeTexture);
    ReleaseField(&GraphicsResources.backBuffer);
    ReleaseField(&GraphicsResources.device);
    ReleaseField(&GraphicsResources.direct3D);
    // currentWelcomeTexture borrows its texture: it is neither released nor cleared.
}
