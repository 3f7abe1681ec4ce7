// A frame like the demo's, built directly on the rasterizer: the clear, the
// background stretch copy and the nine draws of the scene with its states,
// textures and geometry, at any target size and any point of the animation.
// quorel-raster-bench times it; the rasterizer's tests draw it through every
// instruction set, with the edge cases below added.
//
// The scene sends its commands to a RasterCommands, so the same frame can be
// handed to a frame (frame/frame.h: at once or in bands) or binned band by
// band (frame/bins.h). Drawing allocates nothing once the rasterizer's
// scratch memory is warm.
#pragma once

#include "frame/bins.h"
#include "frame/frame.h"
#include "raster/raster.h"

#include <cstdint>
#include <vector>

namespace tools {

// Where a scene's commands go: drawn at once on the targets, each as it
// comes; a frame; or band bins (whose targets are set), which draw them when
// their bands are executed.
class RasterCommands {
public:
    RasterCommands(raster::Context& context, const raster::ColorTarget& color, const raster::DepthTarget& depth)
        : context_(context), color_(color), depth_(depth) {}
    RasterCommands(raster::Context& context, frame::Frame& frame) : context_(context), frame_(&frame) {}
    RasterCommands(raster::Context& context, frame::Bins& bins) : context_(context), bins_(&bins) {}

    void clearColor(const raster::Rect& rect, std::uint32_t argb);
    void clearDepth(const raster::Rect& rect, float z);
    // stretchCopy into the colour target.
    void copy(const std::uint32_t* src, int srcPitch, const raster::Rect& srcRect, const raster::Rect& dstRect);
    raster::Result triangles(const raster::DrawState& state, const raster::VertexStream& stream,
                             std::uint32_t primitiveCount);

private:
    raster::Context& context_;
    raster::ColorTarget color_{};
    raster::DepthTarget depth_{};
    frame::Frame* frame_ = nullptr;  // null with bins_: at once on color_ and depth_
    frame::Bins* bins_ = nullptr;
};

struct Picture {
    std::vector<std::uint32_t> texels;
    raster::Texture texture;
};

// Random texels (the same for the same seed), stored inside a buffer `pitch`
// texels wide, as a level of a mip chain may be; with alpha, blocks of keyed
// texels (transparent black) and texels whose alpha is just under the
// scene's alpha reference (96).
Picture randomPicture(int width, int height, int pitch, bool alpha, std::uint32_t seed);

class DemoScene {
public:
    // The demo's back buffer.
    static constexpr int kWidth = 792;
    static constexpr int kHeight = 566;
    static constexpr int kBackgroundWidth = 800;
    static constexpr int kBackgroundHeight = 600;

    // With edgeCases, draw() adds what the demo's frame does not reach but
    // the rasterizer must get right: textures whose pitch is wider than
    // their width or whose size is not a power of two, texture coordinates
    // that wrap, alpha just under the alpha-test reference, a cube the camera
    // is inside (through the near plane; in a viewport of the bottom right
    // corner, so the rest still shows), one reaching past the far plane,
    // both culling orders, the general stage form with depth LESS, fog
    // towards black, and a draw without texture, fog or depth test. They are
    // drawn over the demo's picture after a depth clear, since the gate
    // would hide most of them.
    DemoScene(int width = kWidth, int height = kHeight, bool edgeCases = false);
    DemoScene(const DemoScene&) = delete;
    DemoScene& operator=(const DemoScene&) = delete;

    // The whole frame, `time` seconds into the animation (0: the demo's
    // first frame).
    void draw(RasterCommands& out, float time) const;
    // Only the memory-bound part: clear colour and depth, background copy.
    void clearAndCopy(RasterCommands& out) const;

    int width() const { return width_; }
    int height() const { return height_; }

    // The states every draw starts from (camera, projection, spot light,
    // material, fog, blending factors), for other measurements on the same
    // light and textures.
    raster::DrawState base;
    Picture keyed, pillar, welcome, textureA, textureB, textureC, star, panelImage;

private:
    void drawEdgeCases(RasterCommands& out, float time) const;

    int width_, height_;
    bool edgeCases_;
    std::vector<std::uint32_t> background_;
    std::vector<std::uint8_t> cube_, panel_;
    // Edge cases only.
    Picture randomKeyed_, pitched_, odd_;
    std::vector<std::uint8_t> wrappedCube_, translucentCube_;
};

// Scale, rotations about x, y and z, then translation (row vectors).
raster::Matrix worldMatrix(float rx, float ry, float rz, float tx, float ty, float tz, float sx, float sy,
                           float sz);

}  // namespace tools
