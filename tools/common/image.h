// A frame read back from the device, and its PNG file.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Rows top to bottom, three bytes (red, green, blue) per pixel.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// Copies the device's back buffer through a system-memory surface
// (GetRenderTargetData, then LockRect), as any Direct3D 9 program may.
bool readBackBuffer(IDirect3DDevice9* device, RgbImage* image, std::string* error);

bool writePng(const std::string& path, const RgbImage& image, std::string* error);

}  // namespace tools
