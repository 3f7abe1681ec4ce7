// Composition of one frame: clear, background, the settings' render states,
// the scene, presentation.
#pragma once

void RenderFrame();
// Copies the background picture onto the back buffer when it is on.
void DrawBackground();
// Fog colour, depth test, culling, fog switch and fog density from the settings.
void ApplyRenderSettings();
