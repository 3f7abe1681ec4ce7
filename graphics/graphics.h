// The Direct3D objects of the program, the render states set once, texture
// and background loading, the release at shutdown, and device start-up with
// its error reports.
#pragma once

#include <windows.h>
#include <d3d9.h>

// Every field but currentWelcomeTexture holds one reference of its own,
// given back only by ReleaseResources. currentWelcomeTexture borrows one of
// the two welcome textures.
struct GraphicsResourcesRecord {
    IDirect3D9* direct3D;
    IDirect3DDevice9* device;
    IDirect3DVertexBuffer9* cubeVertexBuffer;
    IDirect3DVertexBuffer9* panelVertexBuffer;
    IDirect3DTexture9* keyedCubeTexture;
    IDirect3DTexture9* textureA;
    IDirect3DTexture9* textureB;
    IDirect3DTexture9* textureC;
    IDirect3DTexture9* starTexture;
    IDirect3DTexture9* pillarTexture;
    IDirect3DTexture9* currentWelcomeTexture;
    IDirect3DTexture9* welcomeTexture1;
    IDirect3DTexture9* welcomeTexture2;
    IDirect3DTexture9* panelTexture;
    IDirect3DSurface9* backgroundSurface;
    IDirect3DSurface9* backBuffer;
};

extern GraphicsResourcesRecord GraphicsResources;

// Start-up routines: 0 on success, E_FAIL at the first failing call.
HRESULT SetFixedRenderStates();
HRESULT LoadTextures();
HRESULT LoadBackground();
// Releases every owned object (device-made ones, then the device, then the
// Direct3D object) and clears its field; null fields are skipped.
void ReleaseResources();

// Creates the Direct3D object and the device, loads the resources and takes
// the back buffer. E_FAIL only when no device could be made; later failures
// are reported and post the quit request.
HRESULT InitDirect3D();
// The device for the main window; returns CreateDevice's result unchanged.
HRESULT CreateRenderDevice();
// The start-up error box, owned by the main window.
void ReportError(const char* text);
