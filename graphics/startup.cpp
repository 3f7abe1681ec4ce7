/*
 * Brings up Direct3D for the window in mainWindow and fills GraphicsResources in a fixed order:
 * the Direct3D object, a display mode check, the device, then states, textures, background and
 * back buffer. Each step uses what the earlier ones stored in the record, so the order matters.
 */
#include "graphics/graphics.h"

#include "app/app.h"  // only for mainWindow: the device and its error boxes belong to it

void ReportError(const char* text) {
    MessageBoxA(mainWindow, text, "Osterly - Error", MB_OK | MB_ICONEXCLAMATION);
}

// Zeroed fields carry meaning: a back buffer size of 0 takes the window's client area. The unknown
// format takes that of the desktop, which InitDirect3D has already checked. With the discard swap
// effect the old picture is undefined after a present, so a frame has to draw everything.
HRESULT CreateRenderDevice() {
    D3DPRESENT_PARAMETERS parameters;
    ZeroMemory(&parameters, sizeof(parameters));
    parameters.BackBufferFormat = D3DFMT_UNKNOWN;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = mainWindow;
    parameters.Windowed = TRUE;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D16;
    return GraphicsResources.direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mainWindow,
                                                    D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                                    &parameters, &GraphicsResources.device);
}

HRESULT InitDirect3D() {
    GraphicsResources.direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (GraphicsResources.direct3D == NULL) {
        ReportError("Couldn't create main Direct3D object.");
        return E_FAIL;
    }

    D3DDISPLAYMODE mode;
    ZeroMemory(&mode, sizeof(mode));
    if (FAILED(GraphicsResources.direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) {
        ReportError("Couldn't determine display mode.");
        return E_FAIL;
    }
    if (mode.Format != D3DFMT_X8R8G8B8) {
        ReportError("This application requires the 32-bit display mode.");
        return E_FAIL;
    }
    if (FAILED(CreateRenderDevice())) {
        ReportError("Couldn't create main Direct3D device.");
        return E_FAIL;
    }

    // From here on a failure is reported and ends the program through the
    // message loop, after start-up has run to its end.
    if (FAILED(SetFixedRenderStates())) {
        ReportError("Couldn't set rendering states.");
        PostQuitMessage(0);
    }
    if (FAILED(LoadTextures())) {
        ReportError("Couldn't load textures.");
        PostQuitMessage(0);
    }
    // Borrowed without AddRef, and set only after LoadTextures has had its chance to fill
    // welcomeTexture1.
    GraphicsResources.currentWelcomeTexture = GraphicsResources.welcomeTexture1;
    if (FAILED(LoadBackground())) {
        ReportError("Couldn't load background bitmap.");
        PostQuitMessage(0);
    }
    // Success adds a reference to the back buffer, which ReleaseResources gives back before it
    // releases the device.
    if (FAILED(GraphicsResources.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO,
                                                       &GraphicsResources.backBuffer))) {
        ReportError("Couldn't acquire back buffer.");
        PostQuitMessage(0);
    }
    return S_OK;
}
