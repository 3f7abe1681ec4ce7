/*
 * Keeps the vertices of a unit cube and a flat panel as constant tables and copies them into two
 * vertex buffers. CreateGeometry needs GraphicsResources.device to exist and leaves the buffers in
 * GraphicsResources, where the draw functions in objects.cpp bind them with the vertex structs'
 * sizes as strides. The cube is centred on the origin, so each object's size and place come from
 * SetWorldTransform.
 */
#include <cstring>

#include "graphics/graphics.h"
#include "scene/scene.h"

UINT cubeTriangleCount = 0;

namespace {

// Faces front (-z), right (+x), back (+z), left (-x), top (+y), bottom (-y);
// each triangle is clockwise seen from the side its normal points to.
const CubeVertex kCubeVertices[36] = {
    {-0.5f, 0.5f, -0.5f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f},
    {0.5f, -0.5f, -0.5f, 0.0f, 0.0f, -1.0f, 1.0f, 1.0f},
    {-0.5f, -0.5f, -0.5f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f},
    {-0.5f, 0.5f, -0.5f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f},
    {0.5f, 0.5f, -0.5f, 0.0f, 0.0f, -1.0f, 1.0f, 0.0f},
    {0.5f, -0.5f, -0.5f, 0.0f, 0.0f, -1.0f, 1.0f, 1.0f},

    {0.5f, 0.5f, -0.5f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {0.5f, -0.5f, 0.5f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f},
    {0.5f, -0.5f, -0.5f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f},
    {0.5f, 0.5f, -0.5f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {0.5f, 0.5f, 0.5f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f},
    {0.5f, -0.5f, 0.5f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f},

    {0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
    {-0.5f, -0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f},
    {0.5f, -0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f},
    {0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
    {-0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f},
    {-0.5f, -0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f},

    {-0.5f, 0.5f, 0.5f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {-0.5f, -0.5f, -0.5f, -1.0f, 0.0f, 0.0f, 1.0f, 1.0f},
    {-0.5f, -0.5f, 0.5f, -1.0f, 0.0f, 0.0f, 0.0f, 1.0f},
    {-0.5f, 0.5f, 0.5f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {-0.5f, 0.5f, -0.5f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f},
    {-0.5f, -0.5f, -0.5f, -1.0f, 0.0f, 0.0f, 1.0f, 1.0f},

    {-0.5f, 0.5f, -0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
    {-0.5f, 0.5f, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f},
    {0.5f, 0.5f, -0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f},
    {-0.5f, 0.5f, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f},
    {0.5f, 0.5f, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f},
    {0.5f, 0.5f, -0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f},

    {-0.5f, -0.5f, -0.5f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f},
    {0.5f, -0.5f, -0.5f, 0.0f, -1.0f, 0.0f, 0.0f, 1.0f},
    {-0.5f, -0.5f, 0.5f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f},
    {0.5f, -0.5f, -0.5f, 0.0f, -1.0f, 0.0f, 0.0f, 1.0f},
    {0.5f, -0.5f, 0.5f, 0.0f, -1.0f, 0.0f, 1.0f, 1.0f},
    {-0.5f, -0.5f, 0.5f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f},
};

// A 1.5 x 1.5 square in the plane z = 0.2, facing +z; alpha 96 is exactly
// the alpha-test reference, so the panel passes the test.
const DWORD kPanelColour = 0x60FFFFFF;
const PanelVertex kPanelVertices[6] = {
    {0.75f, 0.75f, 0.2f, 0.0f, 0.0f, 1.0f, kPanelColour, 0.0f, 0.0f},
    {-0.75f, -0.75f, 0.2f, 0.0f, 0.0f, 1.0f, kPanelColour, 1.0f, 1.0f},
    {0.75f, -0.75f, 0.2f, 0.0f, 0.0f, 1.0f, kPanelColour, 0.0f, 1.0f},
    {0.75f, 0.75f, 0.2f, 0.0f, 0.0f, 1.0f, kPanelColour, 0.0f, 0.0f},
    {-0.75f, 0.75f, 0.2f, 0.0f, 0.0f, 1.0f, kPanelColour, 1.0f, 0.0f},
    {-0.75f, -0.75f, 0.2f, 0.0f, 0.0f, 1.0f, kPanelColour, 1.0f, 1.0f},
};

// The draws pass sizeof as the stride while the device finds the fields by the format flags, so
// padding or an added field would misplace the data. Here 12 + 12 + 8 bytes make 32.
static_assert(sizeof(CubeVertex) == 32, "CubeVertex must match vertex format 0x112");
static_assert(sizeof(PanelVertex) == 36, "PanelVertex must match vertex format 0x152");
// 36 x 32 bytes. A table of another length also needs new triangle counts: 12 is set below, and
// the panel's 2 is a constant in objects.cpp.
static_assert(sizeof(kCubeVertices) == 1152, "36 cube vertices");
static_assert(sizeof(kPanelVertices) == 216, "6 panel vertices");

}  // namespace

HRESULT CreateGeometry() {
    IDirect3DDevice9* device = GraphicsResources.device;
    void* data = NULL;

    // Buffers in the default pool must be released before a device Reset and created again after
    // it.
    if (FAILED(device->CreateVertexBuffer(sizeof(kCubeVertices), 0, kCubeFvf, D3DPOOL_DEFAULT,
                                          &GraphicsResources.cubeVertexBuffer, NULL)))
        return E_FAIL;
    // Offset 0 with size 0 locks the whole buffer.
    if (FAILED(GraphicsResources.cubeVertexBuffer->Lock(0, 0, &data, 0))) return E_FAIL;
    std::memcpy(data, kCubeVertices, sizeof(kCubeVertices));
    GraphicsResources.cubeVertexBuffer->Unlock();
    // 36 vertices / 3 per triangle. Set only after the copy, so an earlier failure leaves it at 0,
    // while a failure of the panel below leaves it at 12.
    cubeTriangleCount = 12;

    if (FAILED(device->CreateVertexBuffer(sizeof(kPanelVertices), 0, kPanelFvf, D3DPOOL_DEFAULT,
                                          &GraphicsResources.panelVertexBuffer, NULL)))
        return E_FAIL;
    if (FAILED(GraphicsResources.panelVertexBuffer->Lock(0, 0, &data, 0))) return E_FAIL;
    std::memcpy(data, kPanelVertices, sizeof(kPanelVertices));
    GraphicsResources.panelVertexBuffer->Unlock();
    return S_OK;
}
