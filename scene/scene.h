// The scene: vertex data, transforms, camera, light and material, and the
// seven objects with their animation.
#pragma once

#include <windows.h>
#include <d3d9.h>

// Position, normal, texture coordinate: vertex format 0x112, 32 bytes.
struct CubeVertex {
    float x, y, z;
    float nx, ny, nz;
    float tu, tv;
};

// Position, normal, ARGB colour, texture coordinate: vertex format 0x152, 36 bytes.
struct PanelVertex {
    float x, y, z;
    float nx, ny, nz;
    DWORD diffuse;
    float tu, tv;
};

const DWORD kCubeFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
const DWORD kPanelFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Triangles drawn from the cube buffer: 0 until CreateGeometry fills it, then 12.
extern UINT cubeTriangleCount;

// Fills the two vertex buffers; 0 or E_FAIL at the first failing call.
HRESULT CreateGeometry();

// World = scale, then rotation about X, Y, Z, then translation.
void SetWorldTransform(float rotationX, float rotationY, float rotationZ, float translationX,
                       float translationY, float translationZ, float scaleX, float scaleY,
                       float scaleZ);
void SetupLightAndMaterial();
void SetupCamera();
void SetupProjection();

// Per-object animation values; statically initialised, never reset.
struct AnimationStateRecord {
    float keyedCubeAngle;
    float rollingCubeAngle;
    float bounceY;
    int bounceDirection;
    float stretchScale;
    float panelAngle;
    bool welcomeToggle;
};

extern AnimationStateRecord AnimationState;

// The tumbling cube's angle in radians for a millisecond count of the clock.
float TumblingCubeAngle(DWORD milliseconds);

void DrawKeyedCube();
void DrawGate();
void DrawTumblingCube();
void DrawRollingCube();
void DrawBouncingCube();
void DrawStretchingCube();
void DrawSpinningPanel();

// Timer tick: alternates the welcome sign's picture.
void ToggleWelcomeSign();
