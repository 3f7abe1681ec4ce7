// What the rasterizer must get right and the program's frame does not reach,
// drawn over a recorded frame of the program (tools/common/recorded_scene.h)
// by the tests that compare drawing paths: textures whose pitch is wider than
// their width or whose size is not a power of two, texture coordinates that
// wrap, alpha just under the alpha-test reference, a cube the camera is
// inside (through the near plane; in a viewport of the bottom right corner,
// so the rest still shows), one reaching past the far plane, both culling
// orders, the general stage form with depth LESS, fog towards black, and a
// draw without texture, fog or depth test. They start from the state of the
// frame's first draw (its camera, projection, light, material and fog), and
// are drawn after a depth clear, since the program's gate would hide most of
// them.
#pragma once

#include "common/recorded_scene.h"
#include "raster/raster.h"

#include <cstdint>
#include <vector>

namespace rastertest {

struct Picture {
    std::vector<std::uint32_t> texels;
    raster::Texture texture;
};

// Random texels (the same for the same seed), stored inside a buffer `pitch`
// texels wide, as a level of a mip chain may be; with alpha, blocks of keyed
// texels (transparent black) and texels whose alpha is just under the
// program's alpha reference (96).
Picture randomPicture(int width, int height, int pitch, bool alpha, std::uint32_t seed);

class EdgeCases {
public:
    EdgeCases();
    EdgeCases(const EdgeCases&) = delete;
    EdgeCases& operator=(const EdgeCases&) = delete;

    // Over `frame` (already drawn into out), `time` seconds into their own
    // turning.
    void draw(tools::RasterCommands& out, const tools::RecordedFrame& frame, float time) const;

private:
    Picture randomKeyed_, pitched_, odd_;
    std::vector<std::uint8_t> wrappedCube_, translucentCube_;
};

}  // namespace rastertest
