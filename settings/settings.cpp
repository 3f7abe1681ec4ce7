/*
 * Holds the values that the frame and scene code reads while drawing, and changes them from the
 * keyboard. HandleKey turns one virtual key into one change of DemoSettings; it does not touch the
 * device, so the change takes effect when the next frame reads the record. Flags toggle between 0
 * and 1, while the other values step, and some of them wrap at a bound.
 */
#include "settings/settings.h"

// The values are matched to the fields by position, so their order must follow the record's
// declaration. ResetSettings repeats all but the first two; a changed default belongs in both
// places.
DemoSettingsRecord DemoSettings = {
    -12.0f,  // cameraZ
    100.0f,  // lookAtZ
    1,       // fogEnabled
    1,       // alphaBlendEnabled
    1,       // zBufferEnabled
    2,       // cullModeIndex: no culling
    1,       // lightEnabled
    15.0f,   // lightPosition
    0.4f,    // lightAmbient
    1.0f,    // materialAmbientRed
    1.0f,    // materialAmbientGreen
    1.0f,    // materialAmbientBlue
    1,       // backgroundEnabled
    0.02f,   // fogDensity
    1,       // texturesEnabled
    -3.0f,   // gateZ
};

namespace {

// Also the step for fog density and the light's ambient value.
const float kColourStep = 0.01f;
const float kMoveStep = 0.2f;

// Any non-zero flag becomes 0, so the result is always 0 or 1.
int Toggled(int flag) { return flag == 0 ? 1 : 0; }

// Adds the step and wraps when the new value is strictly above the bound.
void StepAndWrap(float* value, float step, float bound, float wrapTo) {
    *value = *value + step;
    // A value equal to the bound is kept. From the default lightPosition of 15.0 the first step
    // gives 15.2, which wraps to 0.
    if (*value > bound) *value = wrapTo;
}

}  // namespace

// Leaves cameraZ and lookAtZ alone, so the viewer keeps place and direction.
void ResetSettings() {
    DemoSettings.fogEnabled = 1;
    DemoSettings.alphaBlendEnabled = 1;
    DemoSettings.zBufferEnabled = 1;
    DemoSettings.cullModeIndex = 2;
    DemoSettings.lightEnabled = 1;
    DemoSettings.lightPosition = 15.0f;
    DemoSettings.lightAmbient = 0.4f;
    DemoSettings.materialAmbientRed = 1.0f;
    DemoSettings.materialAmbientGreen = 1.0f;
    DemoSettings.materialAmbientBlue = 1.0f;
    DemoSettings.backgroundEnabled = 1;
    DemoSettings.fogDensity = 0.02f;
    DemoSettings.texturesEnabled = 1;
    DemoSettings.gateZ = -3.0f;
}

// Letter keys have the codes of their capital letters, so the cases match with or without Shift.
void HandleKey(DWORD virtualKey) {
    switch (virtualKey) {
        case VK_ESCAPE:
            // Only posts WM_QUIT; the function still returns normally.
            PostQuitMessage(0);
            break;
        case VK_SPACE:
            DemoSettings.lookAtZ = -DemoSettings.lookAtZ;
            break;
        case VK_UP:
            // The camera keys turn the view with hysteresis: past z = 15 it
            // looks back along -z, below z = -6 forward along +z again.
            DemoSettings.cameraZ = DemoSettings.cameraZ + kMoveStep;
            // Tested on each press, so beyond 15 the next Up also undoes a turn made with the
            // space bar.
            if (DemoSettings.cameraZ > 15.0f) DemoSettings.lookAtZ = -100.0f;
            break;
        case VK_DOWN:
            DemoSettings.cameraZ = DemoSettings.cameraZ - kMoveStep;
            if (DemoSettings.cameraZ < -6.0f) DemoSettings.lookAtZ = 100.0f;
            break;
        case 'A':
            // Affects only the keyed cube and the spinning panel; the other objects switch
            // blending off themselves.
            DemoSettings.alphaBlendEnabled = Toggled(DemoSettings.alphaBlendEnabled);
            break;
        case 'B':
            StepAndWrap(&DemoSettings.materialAmbientBlue, kColourStep, 1.0f, 0.0f);
            break;
        case 'C':
            // Runs 2, 0, 1, 2: from the default of no culling, the first press selects
            // D3DCULL_CCW.
            DemoSettings.cullModeIndex = DemoSettings.cullModeIndex + 1;
            if (DemoSettings.cullModeIndex > 2) DemoSettings.cullModeIndex = 0;
            break;
        case 'D':
            ResetSettings();
            break;
        case 'E':
            // Fog density never wraps to 0: the lowest density is 0.02.
            StepAndWrap(&DemoSettings.fogDensity, kColourStep, 1.0f, 0.02f);
            break;
        case 'F':
            DemoSettings.fogEnabled = Toggled(DemoSettings.fogEnabled);
            break;
        case 'G':
            StepAndWrap(&DemoSettings.materialAmbientGreen, kColourStep, 1.0f, 0.0f);
            break;
        case 'K':
            // Also switches the fog colour, white with the background and black without it.
            DemoSettings.backgroundEnabled = Toggled(DemoSettings.backgroundEnabled);
            break;
        case 'L':
            DemoSettings.lightEnabled = Toggled(DemoSettings.lightEnabled);
            break;
        case 'M':
            StepAndWrap(&DemoSettings.lightAmbient, kColourStep, 1.0f, 0.0f);
            break;
        case 'P':
            StepAndWrap(&DemoSettings.lightPosition, kMoveStep, 15.0f, 0.0f);
            break;
        case 'Q':
            // The gate has no bound in either direction, unlike the wrapped values.
            DemoSettings.gateZ = DemoSettings.gateZ + kMoveStep;
            break;
        case 'R':
            StepAndWrap(&DemoSettings.materialAmbientRed, kColourStep, 1.0f, 0.0f);
            break;
        case 'T':
            DemoSettings.texturesEnabled = Toggled(DemoSettings.texturesEnabled);
            break;
        case 'W':
            DemoSettings.gateZ = DemoSettings.gateZ - kMoveStep;
            break;
        case 'Z':
            // Without the depth test, objects drawn later cover earlier ones whatever their
            // distance; the spinning panel comes last.
            DemoSettings.zBufferEnabled = Toggled(DemoSettings.zBufferEnabled);
            break;
        default:
            break;  // every other key does nothing
    }
}
