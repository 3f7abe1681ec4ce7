// quorel-capture: runs the demonstration's real start-up, drives it as its
// message loop would, and writes the back buffer of one frame to a PNG file,
// or one line per presented frame (its hash) to a text file, or both.
//
// Key presses and timer ticks are handed to the system before the first frame,
// or before given frames; the window's own timer is not started, so the
// welcome sign changes only with --ticks and --ticks-at. The clock the system
// reads stands still at --clock-ms, or moves on by --clock-step-ms after each
// frame. Where the platform allows it (the stand-in), the run is headless and
// Present does not wait for the display, so the same arguments always give
// the same picture.
//
// The picture is taken inside the last frame's Present, just before the call
// reaches the device (see capture/frame_tap.h): after it, a discarding swap
// chain leaves nothing defined in the back buffer.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/app.h"
#include "capture/frame_tap.h"
#include "common/headless.h"
#include "common/image.h"
#include "common/options.h"
#include "common/shell_window.h"
#include "graphics/graphics.h"
#include "render/render.h"
#include "scene/scene.h"
#include "settings/settings.h"

namespace {

const char kProgram[] = "quorel-capture";

void printUsage() {
    std::printf(
        "Usage: %s --out FILE.png [options]\n"
        "       %s --hashes FILE [options]\n"
        "Renders frames of the demonstration without a display and writes the back\n"
        "buffer of the last one to a PNG file, or a line for every frame presented.\n"
        "\n"
        "  --out FILE.png     where to write the picture (required unless --hashes)\n"
        "  --frames N         frames to draw, 1 or more; the picture is frame N (default 1)\n"
        "  --keys \"K F Up\"    key presses before the first frame, in order: letters,\n"
        "                     digits, Space, Up, Down, Left, Right, Escape\n"
        "  --keys-at \"3:K 3:F 40:Up\"\n"
        "                     key presses just before the given frames (from 1)\n"
        "  --ticks N          timer ticks (welcome sign changes) before the first frame\n"
        "                     (default 0)\n"
        "  --ticks-at \"5 9\"   timer ticks just before the given frames\n"
        "  --clock-ms T       the millisecond clock the tumbling cube reads (default 0)\n"
        "  --clock-step-ms S  the clock moves on by S after each frame (default 0: it\n"
        "                     stands still)\n"
        "  --hashes FILE      one line per frame presented: its number, a hash of the\n"
        "                     frame and, where the platform tells, of what a window\n"
        "                     updating only the rows declared changed shows and how many\n"
        "                     those were; at the end, where the device is ours, the bands\n"
        "                     it drew and kept: \"bands drawn N kept M\"\n"
        "  --assets DIR       directory holding the ten bitmaps (default: the working\n"
        "                     directory)\n"
        "  --help             this text\n"
        "\n"
        "Exit codes: 0 picture or lines written, 1 the demonstration failed or quit\n"
        "first, 2 bad options.\n"
        "%s",
        kProgram, kProgram,
        tools::canUnpacePresent()
            ? ""
            : "\nHere the frames are shown in a window and each Present waits for the\n"
              "display's refresh, as the program's own device asks.\n");
}

int optionError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, message.c_str(), kProgram);
    return 2;
}

int failure(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    Shutdown();
    return 1;
}

// The message loop of the shell, stopped after the options' frames, with the
// keys and ticks of each frame handed over just before it, the clock moved on
// after it, and the tap armed for the last one when a picture is wanted.
// Returns the number of frames drawn: fewer when the quit request came first.
std::uint64_t runFrames(const tools::CaptureOptions& options, tools::FrameTap* tap) {
    MSG message;
    ZeroMemory(&message, sizeof(message));
    std::uint64_t drawn = 0;
    std::uint64_t handedFor = 0;  // the frame whose keys and ticks were handed over
    while (drawn < options.frames) {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) break;
            TranslateMessage(&message);
            DispatchMessageA(&message);
            continue;
        }
        const std::uint64_t frame = drawn + 1;
        if (handedFor != frame) {
            handedFor = frame;
            for (const tools::TimedKey& key : options.keysAt) {
                if (key.frame == frame) HandleKey(key.key);
            }
            for (std::uint64_t tick : options.ticksAt) {
                if (tick == frame) ToggleWelcomeSign();
            }
            continue;  // what they posted (a quit) comes first, as in the shell's loop
        }
        tap->armed = frame == options.frames && !options.out.empty();
        RenderFrame();
        ++drawn;
        if (options.clockStepMs != 0) tools::advanceFixedClock(options.clockStepMs);
    }
    return drawn;
}

}  // namespace

int main(int argc, char** argv) {
    tools::CaptureOptions options;
    std::string error;
    if (!tools::parseCaptureOptions(std::vector<std::string>(argv + 1, argv + argc), &options,
                                    &error))
        return optionError(error);
    if (options.help) {
        printUsage();
        return 0;
    }
    if (options.clockGiven && !tools::canFixClock())
        std::fprintf(stderr, "%s: --clock-ms is ignored here: the real clock is used\n", kProgram);

    // The output path is taken relative to where we were started, before the
    // move into the bitmaps' directory.
    std::error_code code;
    std::filesystem::path out;
    if (!options.out.empty()) {
        out = std::filesystem::absolute(options.out, code);
        if (code) return optionError("--out: " + code.message());
    }
    std::filesystem::path hashesPath;
    if (!options.hashes.empty()) {
        hashesPath = std::filesystem::absolute(options.hashes, code);
        if (code) return optionError("--hashes: " + code.message());
    }
    if (!options.assets.empty()) {
        std::filesystem::current_path(options.assets, code);
        if (code) return optionError("--assets " + options.assets + ": " + code.message());
    }

    tools::HeadlessSetup setup;
    setup.fixClock = true;
    setup.clockMs = options.clockMs;
    setup.unpacedPresent = true;
    tools::prepareHeadless(setup);

    tools::createShellWindow();
    // The start-up routines report their own failures to the user (in a
    // message box, echoed on standard error by the stand-in).
    if (FAILED(InitDirect3D())) return failure("start-up failed: no Direct3D device");
    if (FAILED(CreateGeometry())) return failure("start-up failed: the geometry could not be built");

    // From here on the system draws through the tap, which holds the
    // device's reference in the system's place and gives it back at Shutdown.
    tools::FrameTap tap;
    IDirect3DDevice9* tapped = tools::newTapDevice(GraphicsResources.device, &tap);
    if (tapped == nullptr) return failure("out of memory");
    GraphicsResources.device = tapped;
    // Written as the frames come: a run that fails part way leaves the lines
    // of the frames it did present, and no picture.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> hashes(nullptr, std::fclose);
    if (!hashesPath.empty()) {
        hashes.reset(std::fopen(hashesPath.string().c_str(), "w"));
        if (!hashes) return failure("cannot write " + hashesPath.string());
        tap.hashes = hashes.get();
        tap.presentedKept = tools::keepPresentedFrames();
    }

    for (DWORD key : options.keys) HandleKey(key);
    for (std::uint64_t i = 0; i < options.ticks; ++i) ToggleWelcomeSign();

    const std::uint64_t drawn = runFrames(options, &tap);
    if (drawn < options.frames) {
        return failure("the demonstration quit after " + std::to_string(drawn) +
                       " frame(s), before frame " + std::to_string(options.frames) +
                       " (a start-up failure or Escape); no picture written");
    }

    if (hashes) {
        std::uint64_t drawn = 0, kept = 0;
        if (tools::deviceBandCounts(&drawn, &kept))
            std::fprintf(hashes.get(), "bands drawn %llu kept %llu\n", static_cast<unsigned long long>(drawn),
                         static_cast<unsigned long long>(kept));
        if (std::ferror(hashes.get()) != 0 || std::fclose(hashes.release()) != 0)
            return failure("cannot write " + hashesPath.string());
    }
    if (options.out.empty()) {
        Shutdown();
        std::printf("%s: %llu frames, a line each in %s\n", kProgram, static_cast<unsigned long long>(tap.presents),
                    hashesPath.string().c_str());
        return 0;
    }
    if (!tap.taken)
        return failure("frame " + std::to_string(options.frames) + " was never presented");
    if (!tap.ok) return failure("reading the back buffer: " + tap.error);
    const tools::RgbImage& image = tap.image;
    if (!tools::writePng(out.string(), image, &error)) return failure(error);
    Shutdown();
    std::printf("%s: frame %llu, %dx%d, written to %s\n", kProgram,
                static_cast<unsigned long long>(options.frames), image.width, image.height,
                out.string().c_str());
    return 0;
}
