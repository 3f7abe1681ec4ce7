// Drawing helpers for the device tests: small vertex layouts, one-call
// draws inside a scene, matrices, and expected colours from the documented
// formulas (8-bit channels, round to nearest).
#pragma once

#include <d3d9.h>
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fixture.h"

namespace d3dtest {

// Position, normal, texture coordinate (FVF 0x112).
struct LitVertex {
    float x, y, z, nx, ny, nz, u, v;
};
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// Position, normal, colour, texture coordinate (FVF 0x152).
struct LitColorVertex {
    float x, y, z, nx, ny, nz;
    DWORD color;
    float u, v;
};
constexpr DWORD kLitColorFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Position, colour, texture coordinate (FVF 0x142), for draws without lighting.
struct ColorVertex {
    float x, y, z;
    DWORD color;
    float u, v;
};
constexpr DWORD kColorFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

inline D3DMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

inline D3DMATRIX Translation(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

// The program's projection: 45 degrees, aspect 1, near 1, far 100.
inline D3DMATRIX ProgramProjection() {
    D3DXMATRIX m;
    D3DXMatrixPerspectiveFovLH(&m, 0.785398163f, 1.0f, 1.0f, 100.0f);
    return m;
}

// Sets world, view and projection at once.
inline void SetTransforms(IDirect3DDevice9* device, const D3DMATRIX& world, const D3DMATRIX& view,
                          const D3DMATRIX& projection) {
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
}

// Copies the vertices into a fresh buffer, binds it and draws them as a
// triangle list inside a scene. Returns the draw's result.
template <typename Vertex>
HRESULT DrawList(IDirect3DDevice9* device, const std::vector<Vertex>& vertices, DWORD fvf) {
    IDirect3DVertexBuffer9* buffer = nullptr;
    const UINT bytes = UINT(vertices.size() * sizeof(Vertex));
    HRESULT hr = device->CreateVertexBuffer(bytes, 0, fvf, D3DPOOL_DEFAULT, &buffer, nullptr);
    if (FAILED(hr)) return hr;
    void* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    std::memcpy(data, vertices.data(), bytes);
    buffer->Unlock();
    device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
    device->SetFVF(fvf);
    device->BeginScene();
    hr = device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(vertices.size() / 3));
    device->EndScene();
    buffer->Release();
    return hr;
}

// Two triangles covering the whole viewport with identity transforms, at
// depth z, one colour; u and v run from (u0, v0) at the top-left corner to
// (u1, v1) at the bottom-right one.
inline std::vector<ColorVertex> ScreenQuad(float z, DWORD color, float u0 = 0, float v0 = 0,
                                           float u1 = 1, float v1 = 1) {
    const ColorVertex tl{-1, 1, z, color, u0, v0}, tr{1, 1, z, color, u1, v0};
    const ColorVertex bl{-1, -1, z, color, u0, v1}, br{1, -1, z, color, u1, v1};
    return {tl, tr, br, tl, br, bl};
}

// Reads the back buffer of a device whose size the test knows.
struct Image {
    UINT width = 0;
    UINT height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(UINT x, UINT y) const { return pixels[std::size_t(y) * width + x]; }
};

inline Image Read(IDirect3DDevice9* device) {
    Image image;
    IDirect3DSurface9* bb = nullptr;
    if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb))) {
        D3DSURFACE_DESC desc;
        bb->GetDesc(&desc);
        image.width = desc.Width;
        image.height = desc.Height;
        bb->Release();
    }
    image.pixels = ReadBackBuffer(device);
    return image;
}

inline int Red(std::uint32_t c) { return int((c >> 16) & 0xFF); }
inline int Green(std::uint32_t c) { return int((c >> 8) & 0xFF); }
inline int Blue(std::uint32_t c) { return int(c & 0xFF); }

// A colour channel in [0, 1] as the 8 bits a pixel stores.
inline int ToByte(double v) { return int(std::lround(std::fmin(1.0, std::fmax(0.0, v)) * 255.0)); }

// True when every channel of the pixel's RGB is within tolerance of (r, g, b).
inline ::testing::AssertionResult RgbNear(std::uint32_t pixel, int r, int g, int b,
                                          int tolerance = 1) {
    if (std::abs(Red(pixel) - r) <= tolerance && std::abs(Green(pixel) - g) <= tolerance &&
        std::abs(Blue(pixel) - b) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "pixel rgb (" << Red(pixel) << ", " << Green(pixel) << ", " << Blue(pixel)
           << "), expected (" << r << ", " << g << ", " << b << ") +-" << tolerance;
}

// Creates a managed A8R8G8B8 (or X8R8G8B8) texture of one level holding texels
// given row by row, top row first.
inline IDirect3DTexture9* MakeTexture(IDirect3DDevice9* device, UINT width, UINT height,
                                      const std::vector<std::uint32_t>& texels,
                                      D3DFORMAT format = D3DFMT_A8R8G8B8) {
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(device->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &texture,
                                     nullptr))) {
        return nullptr;
    }
    D3DLOCKED_RECT lr;
    texture->LockRect(0, &lr, nullptr, 0);
    for (UINT y = 0; y < height; ++y) {
        std::memcpy(static_cast<std::uint8_t*>(lr.pBits) + std::size_t(y) * lr.Pitch,
                    &texels[std::size_t(y) * width], width * 4);
    }
    texture->UnlockRect(0);
    return texture;
}

}  // namespace d3dtest
