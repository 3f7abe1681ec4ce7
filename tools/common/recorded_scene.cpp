/*
 * Runs the program once without a display, keeps the drawing commands of chosen frames and can
 * replay them into other targets. recordProgramFrames installs a hook that wraps each frame object
 * the device makes in a FrameRecorder, then starts the program and drives its loop through
 * runFrames. The recorder copies each command with the memory it reads, passes it on unchanged,
 * and at Present moves a wanted frame into the shared Recording. Replay goes the other way:
 * RecordedFrame walks its commands and hands them to a RasterCommands, which picks bins, a frame
 * or bare targets. The hook has to be in place before the device is created.
 */
#include "common/recorded_scene.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/app.h"
#include "common/headless.h"
#include "common/shell_window.h"
#include "graphics/graphics.h"
#include "render/render.h"
#include "scene/scene.h"
#include "seams.h"
#include "settings/settings.h"

namespace tools {

// The constructors set at most one of bins_ and frame_; with neither, the command is drawn at once
// on the bare targets. The other methods choose in the same way.
void RasterCommands::clearColor(const raster::Rect& rect, std::uint32_t argb) {
    if (bins_)
        bins_->clearColor(rect, argb);
    else if (frame_)
        frame_->clear(rect, true, argb, false, 0.0f);
    else
        raster::clearColor(color_, rect, argb);
}

void RasterCommands::clearDepth(const raster::Rect& rect, float z) {
    if (bins_)
        bins_->clearDepth(rect, z);
    else if (frame_)
        frame_->clear(rect, false, 0, true, z);
    else
        raster::clearDepth(depth_, rect, z);
}

void RasterCommands::copy(const std::uint32_t* src, int srcPitch, const raster::Rect& srcRect,
                          const raster::Rect& dstRect) {
    if (bins_)
        bins_->copy(src, srcPitch, srcRect, dstRect, 0);
    else if (frame_)
        frame_->copy(src, srcPitch, srcRect, dstRect, 0);
    else
        raster::stretchCopy(src, srcPitch, srcRect, color_.pixels, color_.pitch, dstRect);
}

raster::Result RasterCommands::triangles(const raster::DrawState& state, const raster::VertexStream& stream,
                                         std::uint32_t startVertex, std::uint32_t primitiveCount) {
    if (bins_) return bins_->draw(context_, state, stream, startVertex, primitiveCount);
    if (frame_) return frame_->draw(context_, state, stream, startVertex, primitiveCount);
    return raster::drawTriangleList(context_, state, stream, startVertex, primitiveCount, color_, &depth_);
}

// Hands out pointers into this recording, not copies, so the recording must outlive whatever still
// holds them, such as bins that have not been executed yet.
void RecordedFrame::replayCommand(const Command& c, RasterCommands& out) const {
    switch (c.kind) {
        case Command::Kind::ClearColor: out.clearColor(c.rect, c.argb); break;
        case Command::Kind::ClearDepth: out.clearDepth(c.rect, c.z); break;
        case Command::Kind::Copy: out.copy(pixels_[c.pixels].data(), c.srcPitch, c.srcRect, c.rect); break;
        case Command::Kind::Draw: {
            const std::vector<std::uint8_t>& bytes = vertices_[c.vertices];
            // The whole vertex stream was stored, so startVertex has the same meaning as in the
            // program's own draw. The draw's result is not looked at.
            out.triangles(c.state, {bytes.data(), bytes.size(), c.stride, c.layout}, c.startVertex,
                          c.primitiveCount);
            break;
        }
    }
}

void RecordedFrame::replay(RasterCommands& out) const {
    for (const Command& c : commands) replayCommand(c, out);
}

void RecordedFrame::replayClearsAndCopies(RasterCommands& out) const {
    for (const Command& c : commands)
        if (c.kind != Command::Kind::Draw) replayCommand(c, out);
}

// The pointer leads into commands, and its texture into this recording's copies, so it is good
// only while the recording lives and commands is not changed.
const raster::DrawState* RecordedFrame::firstDrawState() const {
    for (const Command& c : commands)
        if (c.kind == Command::Kind::Draw) return &c.state;
    return nullptr;
}

// What the recording frames of a run share: the frames asked for, the ones
// kept so far and the one being recorded.
struct Recording {
    RecordSetup setup;
    std::vector<RecordedFrame> kept;
    // Filled by the recorder and moved into kept at Present if the frame is wanted.
    RecordedFrame current;
    // Frames finished so far, so the one being recorded is number presented + 1.
    int presented = 0;
    // The first problem met while recording. The run still goes on to its end, and
    // recordProgramFrames reads this afterwards.
    std::string error;
};

// The device's frame, wrapped: every command it forwards is also kept in
// the recording's current frame; at Present the frame is kept or dropped.
class FrameRecorder final : public frame::ForwardingFrame {
public:
    // The recording is shared, so a second frame object made during the run goes on with the same
    // count and kept frames; begin() drops only the commands of the unfinished frame.
    FrameRecorder(const frame::Setup& setup, std::unique_ptr<frame::Frame> inner, std::shared_ptr<Recording> recording)
        : ForwardingFrame(setup, std::move(inner)), recording_(std::move(recording)) {
        begin();
    }

    raster::Result draw(raster::Context& context, const raster::DrawState& state, const raster::VertexStream& stream,
                        std::uint32_t startVertex, std::uint32_t primitiveCount) override {
        if (wanted()) {
            RecordedFrame& f = recording_->current;
            RecordedFrame::Command c;
            c.kind = RecordedFrame::Command::Kind::Draw;
            c.state = state;
            // The device's texture may change or go away after this draw, so the stored state
            // points to the recording's copy. The forwarded call below still gets the original
            // state.
            if (state.texture) c.state.texture = copyTexture(*state.texture);
            // The index is taken before the push, which makes it that of the entry about to be
            // added; doCopy does the same with pixels_.
            c.vertices = f.vertices_.size();
            f.vertices_.emplace_back(stream.data, stream.data + stream.size);
            c.layout = stream.layout;
            c.stride = stream.stride;
            c.startVertex = startVertex;
            c.primitiveCount = primitiveCount;
            f.commands.push_back(c);
        }
        return ForwardingFrame::draw(context, state, stream, startVertex, primitiveCount);
    }
    void written() override {
        // The program's frames begin with a depth clear and a copy over the
        // whole back buffer, so nothing written before shows; a write in the
        // middle of a frame would be missing from its recording.
        if (wanted() && !recording_->current.commands.empty() && recording_->error.empty())
            recording_->error = "the back buffer was written from outside the frame in frame " +
                                std::to_string(recording_->presented + 1);
        ForwardingFrame::written();
    }
    const frame::RowRange* changedRows(int* count) override {
        // Present, after the flush: the frame is complete.
        Recording& r = *recording_;
        if (wanted()) {
            RecordedFrame& f = r.current;
            const raster::ColorTarget& color = setup_.color;
            f.frameNumber = r.presented + 1;
            f.width = color.width;
            f.height = color.height;
            // Stored without gaps, width pixels to a row. The target's pitch may be larger than
            // its width, so rows are copied one by one.
            f.picture.resize(std::size_t(color.width) * std::size_t(color.height));
            for (int y = 0; y < color.height; ++y)
                std::copy(color.pixels + std::size_t(y) * color.pitch,
                          color.pixels + std::size_t(y) * color.pitch + color.width,
                          f.picture.begin() + std::ptrdiff_t(y) * color.width);
            // Moving keeps the inner buffers where they are, so the texture pointers in the
            // commands and the texel pointers in the textures stay valid.
            r.kept.push_back(std::move(f));
        }
        // Counted for unwanted frames too, and before begin(), which works out the next frame's
        // clock from it.
        ++r.presented;
        begin();
        return ForwardingFrame::changedRows(count);
    }

protected:
    void doClearColor(const raster::Rect& rect, std::uint32_t argb) override {
        // Noted here, in the hook for a clear that is carried out, so what is stored is what the
        // wrapped frame receives.
        noteClear(RecordedFrame::Command::Kind::ClearColor, rect, argb, 0.0f);
        ForwardingFrame::doClearColor(rect, argb);
    }
    void doClearDepth(const raster::Rect& rect, float z) override {
        noteClear(RecordedFrame::Command::Kind::ClearDepth, rect, 0, z);
        ForwardingFrame::doClearDepth(rect, z);
    }
    void doCopy(const std::uint32_t* src, int srcPitch, const raster::Rect& srcRect, const raster::Rect& dstRect,
                std::uint64_t version) override {
        if (wanted()) {
            RecordedFrame& f = recording_->current;
            RecordedFrame::Command c;
            c.kind = RecordedFrame::Command::Kind::Copy;
            c.rect = dstRect;
            c.srcRect = srcRect;
            c.srcPitch = srcPitch;
            c.pixels = f.pixels_.size();
            // The rows the copy reads, from the source's first pixel: the
            // same coordinates work on the copy. (The last row ends at the
            // rectangle's right edge, which the source surely holds.)
            const std::size_t end = srcRect.bottom > 0 && srcRect.right > 0
                                        ? std::size_t(srcRect.bottom - 1) * std::size_t(srcPitch) +
                                              std::size_t(srcRect.right)
                                        : 0;
            f.pixels_.emplace_back(src, src + end);
            f.commands.push_back(c);
        }
        ForwardingFrame::doCopy(src, srcPitch, srcRect, dstRect, version);
    }

private:
    // A clear of either kind, in a frame being recorded.
    void noteClear(RecordedFrame::Command::Kind kind, const raster::Rect& rect, std::uint32_t argb, float z) {
        if (!wanted()) return;
        RecordedFrame::Command c;
        c.kind = kind;
        c.rect = rect;
        c.argb = argb;
        c.z = z;
        recording_->current.commands.push_back(c);
    }
    bool wanted() const {
        const std::vector<int>& frames = recording_->setup.frames;
        // Frame numbers start at 1, so before the first Present this looks for 1.
        return std::find(frames.begin(), frames.end(), recording_->presented + 1) != frames.end();
    }
    void begin() {
        Recording& r = *recording_;
        r.current = RecordedFrame();
        // Must be emptied together with the frame: entry i here belongs to textures_[i] there, and
        // a leftover entry would point past the new frame's textures.
        sources_.clear();
        // The same clock that runFrames produces by stepping after each frame. With a start of 0
        // and a step of 17, frame 43 follows 42 steps and reads 714 ms.
        r.current.clockMs = r.setup.clockMs + std::uint32_t(r.presented) * r.setup.clockStepMs;
    }
    // The texture's texels, once per frame and texture; no version: the copy
    // never changes.
    const raster::Texture* copyTexture(const raster::Texture& texture) {
        RecordedFrame& f = recording_->current;
        // Textures are told apart by address, so draws sharing a texture share one copy within the
        // frame.
        for (std::size_t i = 0; i < sources_.size(); ++i)
            if (sources_[i] == &texture) return f.textures_[i].get();
        // The last row needs only width texels, not a full pitch: width 100, height 4 and pitch
        // 128 give 3 * 128 + 100 = 484. A height of 0 gives an empty copy.
        const std::size_t count = texture.height > 0 ? std::size_t(texture.height - 1) * std::size_t(texture.pitch) +
                                                           std::size_t(texture.width)
                                                     : 0;
        f.texels_.emplace_back(texture.texels, texture.texels + count);
        auto copy = std::make_unique<raster::Texture>(texture);
        // The texels live in a vector of vectors. When the outer one grows, the inner ones are
        // moved and keep their storage, so this pointer stays good.
        copy->texels = f.texels_.back().data();
        copy->version = nullptr;
        // Held through a unique_ptr so that its address, which the draw states store, does not
        // change as the list grows. It also makes a recorded frame movable but not copyable.
        f.textures_.push_back(std::move(copy));
        sources_.push_back(&texture);
        return f.textures_.back().get();
    }

    std::shared_ptr<Recording> recording_;
    std::vector<const raster::Texture*> sources_;  // per texture of the current frame: the device's
};

namespace {

// Where the build puts the bitmaps: beside the program (no such link where
// there is no /proc, as in the web page, whose files sit in the working
// directory).
std::filesystem::path besideProgram() {
    std::error_code code;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", code);
    if (code) return std::filesystem::current_path(code);
    return exe.parent_path();
}

// The shell's message loop for the setup's frames, with each frame's keys
// handed over just before it and the clock moved on after it; false when the
// program quit first.
bool runFrames(const RecordSetup& setup) {
    MSG message;
    ZeroMemory(&message, sizeof(message));
    int handedFor = 0;  // the frame whose keys were handed over
    // There is no step in the loop header because only a pass that draws advances the count. The
    // last wanted frame sets the length, so the list must not be empty.
    for (int drawn = 0; drawn < setup.frames.back();) {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return false;
            TranslateMessage(&message);
            DispatchMessageA(&message);
            continue;
        }
        // Each frame takes at least two passes: the first hands over its keys and goes back to the
        // queue, the second, once the queue is empty, finds handedFor equal to drawn + 1 and
        // draws. Without this mark the keys would be sent again on every pass.
        if (handedFor != drawn + 1) {
            handedFor = drawn + 1;
            for (const RecordSetup::Key& key : setup.keys)
                if (key.frame == handedFor) HandleKey(key.key);
            continue;  // what they posted comes first, as in the shell's loop
        }
        RenderFrame();
        ++drawn;
        // After the frame, so that frame 1 reads the starting clock itself.
        advanceFixedClock(setup.clockStepMs);
    }
    return true;
}

}  // namespace

bool recordProgramFrames(const RecordSetup& setup, std::vector<RecordedFrame>* frames, std::string* error) {
    static bool started = false;
    if (started) {
        *error = "the program has already run in this process";
        return false;
    }
    // Set before the arguments are checked, so a call refused below also uses up the one run of
    // the process.
    started = true;
    // Order matters beyond tidiness: runFrames takes the last entry as the number of frames to
    // draw.
    if (setup.frames.empty() || !std::is_sorted(setup.frames.begin(), setup.frames.end()) || setup.frames[0] < 1) {
        *error = "the frames to record must be increasing numbers from 1";
        return false;
    }
    std::error_code code;
    const std::filesystem::path before = std::filesystem::current_path(code);
    // Worked out before the directory changes, since besideProgram may fall back to the current
    // one.
    const std::filesystem::path assets = setup.assets.empty() ? besideProgram() : std::filesystem::path(setup.assets);
    // The working directory belongs to the whole process, so it is put back at the end. If the
    // change fails there is nothing to undo, and returning at once is right.
    std::filesystem::current_path(assets, code);
    if (code) {
        *error = "the bitmaps' directory " + assets.string() + ": " + code.message();
        return false;
    }

    HeadlessSetup headless;
    headless.fixClock = true;
    headless.clockMs = setup.clockMs;
    headless.unpacedPresent = true;
    headless.deviceThreads = 0;  // at once: the recording is the same, and no threads are needed
    prepareHeadless(headless);
    auto recording = std::make_shared<Recording>();
    recording->setup = setup;
    // The hook holds its own share of the recording, as does each recorder, so the recording lives
    // as long as any of them.
    seams::wrapDeviceFrames([recording](const frame::Setup& frameSetup, std::unique_ptr<frame::Frame> made) {
        return std::unique_ptr<frame::Frame>(new FrameRecorder(frameSetup, std::move(made), recording));
    });

    tools::createShellWindow();
    // From here on there is no early return: each failure sets a message in the chain, and every
    // path reaches the shutdown, the removal of the hook and the return to the old directory. A
    // step runs only if those before it succeeded.
    bool ok = false;
    if (FAILED(InitDirect3D()))
        *error = "the program's start-up failed: no Direct3D device (are the bitmaps in " + assets.string() + "?)";
    else if (FAILED(CreateGeometry()))
        *error = "the program's start-up failed: the geometry could not be built";
    else if (!runFrames(setup))
        *error = "the program quit before frame " + std::to_string(setup.frames.back());
    else if (!recording->error.empty())
        *error = recording->error;
    else if (recording->kept.size() != setup.frames.size())
        *error = "the program presented " + std::to_string(recording->presented) + " frames, not " +
                 std::to_string(setup.frames.back());
    else
        ok = true;
    Shutdown();
    seams::wrapDeviceFrames({});
    std::filesystem::current_path(before, code);
    // The caller's vector is replaced only on success; after a failure it holds what it held
    // before.
    if (ok) *frames = std::move(recording->kept);
    return ok;
}

const std::vector<RecordedFrame>& programFrames() {
    // A function-local static is initialized once, even when several threads arrive together,
    // which suits a program that can run only once in a process.
    static const std::vector<RecordedFrame> frames = [] {
        RecordSetup setup;
        setup.frames = {1, 43, 139};
        // Given before frame 100, so of the three kept frames only 139 shows its effect. The
        // default step of 17 ms puts that frame at 138 * 17 = 2346 ms.
        setup.keys = {{100, 'Z'}};
        std::vector<RecordedFrame> recorded;
        std::string error;
        if (!recordProgramFrames(setup, &recorded, &error)) {
            std::fprintf(stderr, "recording the program's frames: %s\n", error.c_str());
            std::exit(1);
        }
        return recorded;
    }();
    return frames;
}

}  // namespace tools
