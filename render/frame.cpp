#include "render/render.h"

#include <cstring>

#include "graphics/graphics.h"
#include "scene/scene.h"
#include "settings/settings.h"

namespace {

const D3DCOLOR kClearColour = 0xFF000000;
const LONG kBackgroundDestinationWidth = 792;
const LONG kBackgroundDestinationHeight = 566;

IDirect3DDevice9* Device() { return GraphicsResources.device; }

}  // namespace

void RenderFrame() {
    Device()->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColour, 1.0f, 0);
    DrawBackground();
    ApplyRenderSettings();
    // A failed BeginScene skips the whole scene, but the frame is still shown.
    if (SUCCEEDED(Device()->BeginScene())) {
        SetupLightAndMaterial();
        SetupCamera();
        SetupProjection();
        DrawKeyedCube();
        DrawGate();
        DrawTumblingCube();
        DrawRollingCube();
        DrawBouncingCube();
        DrawStretchingCube();
        DrawSpinningPanel();
        Device()->EndScene();
    }
    Device()->Present(NULL, NULL, NULL, NULL);
}

void DrawBackground() {
    if (DemoSettings.backgroundEnabled == 0) return;

    // The source's right and bottom are exclusive: 799 x 599 of the 800 x 600 picture.
    RECT source = {0, 0, 799, 599};
    RECT destination = {0, 0, kBackgroundDestinationWidth, kBackgroundDestinationHeight};
    // Deliberate choice: the destination is clamped to the back buffer's real
    // size. 792 x 566 is the client area of a classic window frame; on
    // today's larger frames (784 x 561 inside 800 x 600) the fixed rectangle
    // would not fit and the device would refuse the copy in every frame, so
    // the picture would never show. On a 792 x 566 buffer nothing changes.
    D3DSURFACE_DESC description;
    ZeroMemory(&description, sizeof(description));
    if (SUCCEEDED(GraphicsResources.backBuffer->GetDesc(&description))) {
        if (static_cast<LONG>(description.Width) < destination.right)
            destination.right = static_cast<LONG>(description.Width);
        if (static_cast<LONG>(description.Height) < destination.bottom)
            destination.bottom = static_cast<LONG>(description.Height);
    }
    Device()->StretchRect(GraphicsResources.backgroundSurface, &source, GraphicsResources.backBuffer,
                          &destination, D3DTEXF_NONE);
}

void ApplyRenderSettings() {
    // Fog towards the background's white, or towards black over the clear colour.
    const D3DCOLOR fogColour = DemoSettings.backgroundEnabled != 0 ? 0xFFFFFFFF : 0x00000000;
    Device()->SetRenderState(D3DRS_FOGCOLOR, fogColour);
    Device()->SetRenderState(D3DRS_ZENABLE, DemoSettings.zBufferEnabled);
    switch (DemoSettings.cullModeIndex) {
        case 0:
            Device()->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
            break;
        case 1:
            Device()->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
            break;
        case 2:
            Device()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            break;
        default:
            break;  // the previous cull mode stays in force
    }
    Device()->SetRenderState(D3DRS_FOGENABLE, DemoSettings.fogEnabled);
    // The device takes the float's 32 bits unchanged as the state's value.
    DWORD densityBits = 0;
    std::memcpy(&densityBits, &DemoSettings.fogDensity, sizeof(densityBits));
    Device()->SetRenderState(D3DRS_FOGDENSITY, densityBits);
}
