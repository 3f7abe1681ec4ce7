// The program's own frames, recorded: the demonstration is run headless (the
// null backend, the clock fixed, Present unpaced) and every command its
// device hands its frame (frame/frame.h) in the frames asked for is kept,
// with copies of everything it reads: the texels of each draw's texture, its
// vertex bytes, the pixels each copy reads. A recording can then be drawn
// again into any frame, into band bins, or at once on bare targets, as often
// as wanted, without the program. quorel-raster-bench times the recorded
// frame; the rasterizer's tests draw it through every instruction set and
// through bands. A change to the scene reaches them with no copy to update.
//
// What is recorded is what reaches the device's frame: a colour clear that a
// covering copy makes unnecessary is already gone (the frame drops it), so
// the recording gives the frame's pixels, not a list of the program's calls.
#pragma once

#include "frame/bins.h"
#include "frame/frame.h"
#include "raster/raster.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tools {

// Where commands go: drawn at once on the targets, each as it comes; a
// frame; or band bins (whose targets are set), which draw them when their
// bands are executed.
class RasterCommands {
public:
    RasterCommands(raster::Context& context, const raster::ColorTarget& color, const raster::DepthTarget& depth)
        : context_(context), color_(color), depth_(depth) {}
    RasterCommands(raster::Context& context, frame::Frame& frame) : context_(context), frame_(&frame) {}
    RasterCommands(raster::Context& context, frame::Bins& bins) : context_(context), bins_(&bins) {}

    void clearColor(const raster::Rect& rect, std::uint32_t argb);
    void clearDepth(const raster::Rect& rect, float z);
    // stretchCopy into the colour target (with its preconditions).
    void copy(const std::uint32_t* src, int srcPitch, const raster::Rect& srcRect, const raster::Rect& dstRect);
    raster::Result triangles(const raster::DrawState& state, const raster::VertexStream& stream,
                             std::uint32_t startVertex, std::uint32_t primitiveCount);

private:
    raster::Context& context_;
    raster::ColorTarget color_{};
    raster::DepthTarget depth_{};
    frame::Frame* frame_ = nullptr;  // null with bins_: at once on color_ and depth_
    frame::Bins* bins_ = nullptr;
};

// One frame of the program, between two Presents.
class RecordedFrame {
public:
    struct Command {
        enum class Kind { ClearColor, ClearDepth, Copy, Draw };
        Kind kind = Kind::Draw;
        raster::Rect rect{0, 0, 0, 0};  // clears; a copy's destination
        std::uint32_t argb = 0;         // colour clear
        float z = 0.0f;                 // depth clear
        // A copy: its source, in pixels of this recording.
        std::size_t pixels = 0;  // index into pixels_
        int srcPitch = 0;
        raster::Rect srcRect{0, 0, 0, 0};
        // A draw: its state (the texture rewritten to the recording's copy)
        // and its vertices.
        raster::DrawState state;
        std::size_t vertices = 0;  // index into vertices_
        raster::VertexLayout layout{};
        std::uint32_t stride = 0;
        std::uint32_t startVertex = 0;
        std::uint32_t primitiveCount = 0;
    };

    int frameNumber = 0;  // from 1: the first frame the program presented
    std::uint32_t clockMs = 0;  // what the program's clock read in it
    int width = 0, height = 0;  // the back buffer's
    std::vector<Command> commands;
    // The back buffer as the program's device left it at Present.
    std::vector<std::uint32_t> picture;

    // Every command, in order.
    void replay(RasterCommands& out) const;
    // Only the clears and copies: the memory-bound floor of the frame.
    void replayClearsAndCopies(RasterCommands& out) const;
    // The state of the frame's first draw (camera, projection, lights,
    // material, fog), and so the base of other measurements on the same
    // scene; null when the frame draws nothing.
    const raster::DrawState* firstDrawState() const;

private:
    friend class FrameRecorder;
    void replayCommand(const Command& c, RasterCommands& out) const;

    std::vector<std::vector<std::uint32_t>> pixels_;
    std::vector<std::vector<std::uint8_t>> vertices_;
    // Copies of the textures the draws read; the states point into them.
    std::vector<std::unique_ptr<raster::Texture>> textures_;
    std::vector<std::vector<std::uint32_t>> texels_;
};

struct RecordSetup {
    // Where the ten bitmaps are; empty: beside the running program (the
    // build puts them there), else the working directory.
    std::string assets;
    // The frames to keep (from 1, increasing).
    std::vector<int> frames{1};
    // The clock the program reads at its first frame, and how far it moves
    // on after each frame (about the 60 frames a second of the display).
    std::uint32_t clockMs = 0;
    std::uint32_t clockStepMs = 17;
    // Keys handed to the program just before a frame (from 1), as a press
    // of the key would: 'Z' turns the depth test off, and so on.
    struct Key {
        int frame;
        std::uint32_t key;
    };
    std::vector<Key> keys;
};

// Runs the program once and records the frames asked for. The program can
// start only once in a process: a second call fails. On failure, says why.
bool recordProgramFrames(const RecordSetup& setup, std::vector<RecordedFrame>* frames, std::string* error);

// The frames the rasterizer's tests draw, recorded on the first call and
// kept for the process; an error ends the process. Frames 1 and 43 (the
// first, and 0.7 s into the animation), where the welcome sign hides most of
// the cubes, and 139 (2.3 s in) with the depth test turned off (Z) before
// frame 100, so that the cubes are drawn over the sign.
const std::vector<RecordedFrame>& programFrames();

}  // namespace tools
