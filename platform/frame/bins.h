// Binning a frame's commands into bands of rows, and executing one band.
//
// A recorded draw is processed at once up to triangle set-up (so it keeps the
// state, texture binding and vertices it was recorded with) and each of its
// triangles is put in the bin of every band its bounds touch; clears and
// copies into the colour target are binned the same way. Executing a band
// applies its commands in submission order over just that band, so its
// colour and depth stay in cache while every command that touches it runs.
// The pixels are exactly those of the same commands done at once over the
// whole target.
//
// Bands are independent: different threads may execute different bands at
// the same time. Recording, reset() and setTargets() must not overlap any
// execution.
#pragma once

#include "frame/grow_buffer.h"
#include "raster/pipeline.h"

#include <cstdint>
#include <vector>

namespace frame {

// Hidden: a triangle found not to reach the band's final pixels (hidden.h),
// left out of its execution and its record.
enum class CommandKind : std::uint8_t { Triangle, ClearColor, ClearDepth, Copy, Hidden };

// One entry of a band's bin: a command of its kind, by index.
struct Command {
    CommandKind kind;
    std::uint32_t index;
};

struct BinnedTriangle {
    raster::Triangle tri;
    std::uint32_t draw;  // index of its PreparedDraw
};

struct ClearCommand {
    raster::Rect rect;
    std::uint32_t argb;  // colour clears
    float z;             // depth clears
};

struct CopyCommand {
    raster::StretchPlan plan;  // over the target's whole width
    std::uint64_t version;     // of the source pixels it reads
};

// Per row of a band: the columns [x0, x1) to execute.
struct RowWindows {
    static constexpr int kMaxRows = 32;
    int x0[kMaxRows], x1[kMaxRows];
};

class Bins final : public raster::TriangleSink {
public:
    // Bands are whole rows, as many as keep a band's colour and depth within
    // about 160 KB (a core's L2 holds them with room for the texels): 32 rows
    // of a 792-pixel back buffer, fewer on a wider one, never fewer than 8.
    // Whole rows mean a span is never cut at a band's side, so a triangle's
    // per-span set-up runs as often as when drawing at once. Measured on the
    // demo's frame (callgrind): 64 x 64 squares ran 21 % more instructions
    // than drawing at once, bands of 32 rows 1 %.
    static constexpr int kMaxBandHeight = RowWindows::kMaxRows;
    static constexpr int kMinBandHeight = 8;
    static constexpr int kBandBytes = 160 * 1024;

    // The targets every later command works on; their memory must stay
    // where it is while work is pending. Only with nothing recorded.
    void setTargets(const raster::ColorTarget& color, const raster::DepthTarget* depth);
    const raster::ColorTarget& color() const { return color_; }
    bool hasDepth() const { return hasDepth_; }

    raster::Result draw(raster::Context& context, const raster::DrawState& state, const raster::VertexStream& stream,
                        std::uint32_t startVertex, std::uint32_t primitiveCount);
    // A draw already set up elsewhere: its prepared state and its triangles.
    void draw(const raster::PreparedDraw& prepared, const raster::Triangle* triangles, std::size_t count);
    void clearColor(const raster::Rect& rect, std::uint32_t argb);
    void clearDepth(const raster::Rect& rect, float z);
    // A stretch copy into the colour target (same preconditions as
    // raster::stretchCopy); the source pixels must stay as they are until
    // the copy has been executed.
    void copy(const std::uint32_t* src, int srcPitch, const raster::Rect& srcRect, const raster::Rect& dstRect,
              std::uint64_t srcVersion);

    bool pending() const { return pending_; }
    int bandCount() const { return bands_; }
    int bandHeight() const { return bandHeight_; }
    raster::Rect bandRect(int band) const {
        const int y = band * bandHeight_;
        return {0, y, color_.width, y + bandHeight_ < color_.height ? y + bandHeight_ : color_.height};
    }

    // Applies the band's commands over rect, or, with rows, over the columns
    // it gives for each row of rect. Any thread.
    void execute(int band, const raster::Rect& rect, const RowWindows* rows) const;
    void execute(int band) const { execute(band, bandRect(band), nullptr); }

    // Forgets the recorded commands and keeps the memory for the next.
    void reset();

    // What was recorded, for the band records and the hidden triangles.
    std::vector<Command>& bin(int band) { return bins_[std::size_t(band)]; }
    const std::vector<Command>& bin(int band) const { return bins_[std::size_t(band)]; }
    const std::vector<raster::PreparedDraw>& draws() const { return draws_; }
    const std::vector<BinnedTriangle>& triangles() const { return triangles_; }
    const ClearCommand& clear(std::uint32_t index) const { return clears_[index]; }
    const CopyCommand& copyCommand(std::uint32_t index) const { return copies_[index]; }

private:
    void begin(const raster::PreparedDraw& draw) override;
    void triangle(const raster::Triangle& tri) override;
    void add(int band, CommandKind kind, std::size_t index);
    // Calls f(band) for every band that rect (clipped to the target) touches.
    template <class F>
    void forBands(const raster::Rect& rect, F f);

    raster::ColorTarget color_{};
    raster::DepthTarget depth_{};
    bool hasDepth_ = false;
    int bandHeight_ = kMaxBandHeight;
    int bands_ = 0;
    bool pending_ = false;
    std::vector<std::vector<Command>> bins_;
    std::vector<raster::PreparedDraw> draws_;
    std::vector<BinnedTriangle> triangles_;
    std::vector<ClearCommand> clears_;
    std::vector<CopyCommand> copies_;
    // The last copy planned, for what: the background is the same copy every
    // frame, and planning walks every destination column.
    raster::StretchPlan lastPlan_{};
    bool lastPlanned_ = false;
    int lastPlanWidth_ = 0;
};

}  // namespace frame
