#include <windows.h>
// mmsystem.h needs the Windows types declared first.
#include <mmsystem.h>

#include "graphics/graphics.h"
#include "scene/scene.h"
#include "settings/settings.h"

AnimationStateRecord AnimationState = {
    0.0f,  // keyedCubeAngle
    0.0f,  // rollingCubeAngle
    0.0f,  // bounceY
    1,     // bounceDirection: rising
    1.0f,  // stretchScale
    0.0f,  // panelAngle
    true,  // welcomeToggle
};

namespace {

const float kAngleStep = 0.01f;
const float kMoveStep = 0.02f;
const UINT kPanelTriangleCount = 2;

IDirect3DDevice9* Device() { return GraphicsResources.device; }

// With textures off every draw binds no texture.
void BindTexture(IDirect3DTexture9* texture) {
    Device()->SetTexture(0, DemoSettings.texturesEnabled != 0 ? texture : NULL);
}

void BindCubeStream() {
    Device()->SetStreamSource(0, GraphicsResources.cubeVertexBuffer, 0, sizeof(CubeVertex));
}

void BindPanelStream() {
    Device()->SetStreamSource(0, GraphicsResources.panelVertexBuffer, 0, sizeof(PanelVertex));
}

void SetColourArguments() {
    Device()->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    Device()->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
}

void SetModulatedColour() {
    SetColourArguments();
    Device()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
}

void SetOpaque() {
    Device()->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    Device()->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
}

void DrawCube() { Device()->DrawPrimitive(D3DPT_TRIANGLELIST, 0, cubeTriangleCount); }

void DrawPanel() { Device()->DrawPrimitive(D3DPT_TRIANGLELIST, 0, kPanelTriangleCount); }

// Stream, colour arguments and opaque drawing, shared by the cubes after the
// gate; they rely on the colour operation the gate left.
void PrepareOpaqueCube() {
    BindCubeStream();
    SetColourArguments();
    SetOpaque();
}

}  // namespace

float TumblingCubeAngle(DWORD milliseconds) {
    // The count is unsigned: 2^31 ms and more still give a positive angle.
    return static_cast<float>(milliseconds) * 0.001f;
}

void DrawKeyedCube() {
    AnimationState.keyedCubeAngle = AnimationState.keyedCubeAngle + kAngleStep;
    SetWorldTransform(0.0f, AnimationState.keyedCubeAngle, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    BindCubeStream();
    SetModulatedColour();
    Device()->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    Device()->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    // The alpha test stays on with blending off, so key-coloured texels are
    // always cut out.
    Device()->SetRenderState(D3DRS_ALPHABLENDENABLE, DemoSettings.alphaBlendEnabled);
    Device()->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    BindTexture(GraphicsResources.keyedCubeTexture);
    Device()->SetFVF(kCubeFvf);
    DrawCube();
}

void DrawGate() {
    SetModulatedColour();
    SetOpaque();

    // The pillars use the cube format the keyed cube has just set.
    SetWorldTransform(0.0f, 0.0f, 0.0f, -2.5f, 0.0f, DemoSettings.gateZ, 1.0f, 5.0f, 1.0f);
    BindCubeStream();
    BindTexture(GraphicsResources.pillarTexture);
    DrawCube();

    SetWorldTransform(0.0f, 0.0f, 0.0f, 2.5f, 0.0f, DemoSettings.gateZ, 1.0f, 5.0f, 1.0f);
    DrawCube();

    // Nearly half a turn, so that the sign faces the camera.
    SetWorldTransform(0.0f, 3.14f, 0.0f, 0.0f, 0.0f, DemoSettings.gateZ, 3.0f, 3.0f, 1.0f);
    BindPanelStream();
    BindTexture(GraphicsResources.currentWelcomeTexture);
    Device()->SetFVF(kPanelFvf);
    DrawPanel();
}

void DrawTumblingCube() {
    const float t = TumblingCubeAngle(timeGetTime());
    SetWorldTransform(t, t, t, -4.0f, 1.0f, 14.0f, 1.0f, 1.0f, 1.0f);
    PrepareOpaqueCube();
    BindTexture(GraphicsResources.textureA);
    Device()->SetFVF(kCubeFvf);  // the welcome sign left the panel format
    DrawCube();
}

void DrawRollingCube() {
    AnimationState.rollingCubeAngle = AnimationState.rollingCubeAngle + kAngleStep;
    SetWorldTransform(AnimationState.rollingCubeAngle, 0.0f, 0.0f, 0.5f, 0.0f, 14.0f, 2.0f, 2.0f, 2.0f);
    PrepareOpaqueCube();
    BindTexture(GraphicsResources.textureB);
    DrawCube();
}

void DrawBouncingCube() {
    AnimationState.bounceY =
        AnimationState.bounceY + static_cast<float>(AnimationState.bounceDirection) * kMoveStep;
    // The value that crossed a bound is drawn; the turn shows from the next frame.
    if (AnimationState.bounceY > 3.0f) {
        AnimationState.bounceDirection = -1;
    } else if (AnimationState.bounceY < -1.0f) {
        AnimationState.bounceDirection = 1;
    }
    SetWorldTransform(0.0f, 0.0f, 0.0f, -1.5f, AnimationState.bounceY, 13.0f, 1.0f, 1.0f, 1.0f);
    PrepareOpaqueCube();
    BindTexture(GraphicsResources.textureC);
    DrawCube();
}

void DrawStretchingCube() {
    AnimationState.stretchScale = AnimationState.stretchScale + kMoveStep;
    // Unlike the bouncing cube, a value past the bound is never drawn.
    if (AnimationState.stretchScale > 5.0f) AnimationState.stretchScale = 1.0f;
    SetWorldTransform(0.0f, 0.0f, 0.0f, -3.5f, 1.0f, 7.0f, 1.0f, AnimationState.stretchScale, 1.0f);
    PrepareOpaqueCube();
    BindTexture(GraphicsResources.starTexture);
    DrawCube();
}

void DrawSpinningPanel() {
    AnimationState.panelAngle = AnimationState.panelAngle + kAngleStep;
    SetModulatedColour();
    // The panel's alpha is its vertex alpha, 96: exactly the alpha reference.
    Device()->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    Device()->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    Device()->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    Device()->SetRenderState(D3DRS_ALPHABLENDENABLE, DemoSettings.alphaBlendEnabled);
    Device()->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    SetWorldTransform(AnimationState.panelAngle, 2.0f * AnimationState.panelAngle, 0.0f, 4.0f, 2.0f,
                      7.0f, 3.0f, 3.0f, 1.0f);
    BindPanelStream();
    BindTexture(GraphicsResources.panelTexture);
    Device()->SetFVF(kPanelFvf);
    DrawPanel();
}

void ToggleWelcomeSign() {
    if (AnimationState.welcomeToggle) {
        GraphicsResources.currentWelcomeTexture = GraphicsResources.welcomeTexture1;
        AnimationState.welcomeToggle = false;
    } else {
        GraphicsResources.currentWelcomeTexture = GraphicsResources.welcomeTexture2;
        AnimationState.welcomeToggle = true;
    }
}
