/*
 * Gives the device its world, view and projection matrices and its one light and material. Light,
 * material and camera are rebuilt from DemoSettings whenever RenderFrame runs the scene, so a
 * changed setting shows in the next frame drawn. The world matrix stays in force until it is
 * replaced, so each object sets its own before drawing.
 */
#include <d3dx9.h>

#include "graphics/graphics.h"
#include "scene/scene.h"
#include "settings/settings.h"

void SetWorldTransform(float rotationX, float rotationY, float rotationZ, float translationX,
                       float translationY, float translationZ, float scaleX, float scaleY,
                       float scaleZ) {
    // D3DX matrices transform row vectors, so each factor multiplied on the right acts after those
    // before it. For the left pillar (scale 1, 5, 1; translation -2.5, 0, -3) the corner (-0.5,
    // 0.5, -0.5) becomes (-0.5, 2.5, -0.5), then (-3, 2.5, -3.5). Translating first would scale
    // the offset too.
    D3DXMATRIX world;
    D3DXMATRIX step;
    D3DXMATRIX product;
    D3DXMatrixIdentity(&world);

    D3DXMatrixScaling(&step, scaleX, scaleY, scaleZ);
    D3DXMatrixMultiply(&product, &world, &step);
    world = product;
    D3DXMatrixRotationX(&step, rotationX);
    D3DXMatrixMultiply(&product, &world, &step);
    world = product;
    D3DXMatrixRotationY(&step, rotationY);
    D3DXMatrixMultiply(&product, &world, &step);
    world = product;
    D3DXMatrixRotationZ(&step, rotationZ);
    D3DXMatrixMultiply(&product, &world, &step);
    world = product;
    D3DXMatrixTranslation(&step, translationX, translationY, translationZ);
    D3DXMatrixMultiply(&product, &world, &step);
    world = product;

    GraphicsResources.device->SetTransform(D3DTS_WORLD, &world);
}

void SetupLightAndMaterial() {
    D3DLIGHT9 light;
    ZeroMemory(&light, sizeof(light));
    light.Type = D3DLIGHT_SPOT;
    light.Diffuse.r = 1.0f;
    light.Diffuse.g = 1.0f;
    light.Diffuse.b = 1.0f;
    light.Ambient.r = DemoSettings.lightAmbient;
    light.Ambient.g = DemoSettings.lightAmbient;
    light.Ambient.b = DemoSettings.lightAmbient;
    // With x equal to y and the direction (-1, -1, 0), the spot's axis passes through the origin
    // for every positive lightPosition.
    light.Position.x = DemoSettings.lightPosition;
    light.Position.y = DemoSettings.lightPosition;
    light.Position.z = 0.0f;
    light.Direction.x = -1.0f;
    light.Direction.y = -1.0f;
    light.Direction.z = 0.0f;
    light.Range = 50.0f;
    light.Falloff = 1.0f;
    // The other two attenuation factors stay 0 from ZeroMemory, so the light does not weaken with
    // distance up to its range of 50.
    light.Attenuation0 = 1.0f;
    // Full-strength inner cone and outer cone, as whole angles in radians; Theta must not exceed
    // Phi.
    light.Theta = 1.0f;
    light.Phi = 2.0f;
    GraphicsResources.device->SetLight(0, &light);
    GraphicsResources.device->LightEnable(0, DemoSettings.lightEnabled);

    D3DMATERIAL9 material;
    ZeroMemory(&material, sizeof(material));
    material.Diffuse.r = 1.0f;
    material.Diffuse.g = 1.0f;
    material.Diffuse.b = 1.0f;
    material.Diffuse.a = 1.0f;
    // The ambient part is the product of light and material: 0.4 x 0.5 gives 0.2, before the
    // cone's falloff.
    material.Ambient.r = DemoSettings.materialAmbientRed;
    material.Ambient.g = DemoSettings.materialAmbientGreen;
    material.Ambient.b = DemoSettings.materialAmbientBlue;
    material.Ambient.a = 1.0f;
    GraphicsResources.device->SetMaterial(&material);
}

void SetupCamera() {
    // Eye and target both lie on the z axis, so they must differ in z, or there is no viewing
    // direction.
    D3DXVECTOR3 eye(0.0f, 0.0f, DemoSettings.cameraZ);
    D3DXVECTOR3 at(0.0f, 0.0f, DemoSettings.lookAtZ);
    D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    GraphicsResources.device->SetTransform(D3DTS_VIEW, &view);
}

void SetupProjection() {
    // Aspect 1.0 whatever the client area's shape: the picture is stretched
    // horizontally by the client area's width-to-height ratio.
    const float kQuarterPi = 0.785398163f;
    D3DXMATRIX projection;
    // Anything nearer than 1 or farther than 100 along the view is clipped. From cameraZ = -12, an
    // object at z = 14 is 26 away.
    D3DXMatrixPerspectiveFovLH(&projection, kQuarterPi, 1.0f, 1.0f, 100.0f);
    GraphicsResources.device->SetTransform(D3DTS_PROJECTION, &projection);
}
