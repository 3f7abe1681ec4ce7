// The user's settings: one program-wide record, its reset and the keyboard
// handler that is its only writer.
#pragma once

#include <windows.h>

// Flags are 32-bit integers holding 0 or 1; cullModeIndex is 0 to 2; the
// rest are single-precision floats. Field order is fixed.
struct DemoSettingsRecord {
    float cameraZ;
    float lookAtZ;
    int fogEnabled;
    int alphaBlendEnabled;
    int zBufferEnabled;
    int cullModeIndex;
    int lightEnabled;
    float lightPosition;
    float lightAmbient;
    float materialAmbientRed;
    float materialAmbientGreen;
    float materialAmbientBlue;
    int backgroundEnabled;
    float fogDensity;
    int texturesEnabled;
    float gateZ;
};

// Statically initialised with the defaults; read anew by every frame.
extern DemoSettingsRecord DemoSettings;

// Restores every field but cameraZ and lookAtZ to its default.
void ResetSettings();

// Applies one WM_KEYDOWN: virtualKey is the message's wParam.
void HandleKey(DWORD virtualKey);
