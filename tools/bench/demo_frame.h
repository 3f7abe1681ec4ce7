// A frame like the demo's, built directly on the rasterizer: clear, the
// background stretch copy and the nine draws of the scene with its states.
#pragma once

#include "raster/raster.h"

#include <cstdint>
#include <vector>

namespace bench {

struct Image {
    std::vector<std::uint32_t> texels;
    raster::Texture texture;
};

struct DemoFrame {
    static constexpr int kWidth = 792;
    static constexpr int kHeight = 566;

    DemoFrame();
    // Clears, copies the background and draws the scene.
    void render(raster::Context& context);
    // Only the memory-bound part: clear colour and depth, background copy.
    void clearAndCopy();
    void writePpm(const char* path) const;

    std::vector<std::uint32_t> color;
    std::vector<std::uint16_t> depth;
    raster::ColorTarget colorTarget;
    raster::DepthTarget depthTarget;

    std::vector<std::uint32_t> background;  // 800 x 600
    std::vector<std::uint8_t> cube, panel;
    Image keyed, pillar, welcome, textureA, textureB, textureC, star, panelImage;
    raster::DrawState base;
};

raster::Matrix worldMatrix(float rx, float ry, float rz, float tx, float ty, float tz, float sx, float sy,
                           float sz);

}  // namespace bench
