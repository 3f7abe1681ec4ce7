// quorel-bench: what a frame of the demonstration costs.
//
// Starts the demonstration without a display and with a Present that does not
// wait for the display, draws the default scene for a warm-up and then for N
// measured frames. Each measured frame is timed twice over: the whole
// RenderFrame, and the floor: a clear of a back-buffer-sized image plus the
// background copy into it, done here as plain memory work on one thread (not
// through the device, whose bands, threads and reuse must not shorten it).
// The two are interleaved so that both see the same machine state. This
// measures drawing, so the device's reuse of unchanged bands is off unless
// asked for.
//
// With --paced the demonstration runs as it does for real instead: the clock
// it reads moves with real time, the window's half-second timer ticks, and a
// frame is presented once per 1/60 s with the process idle in between. What
// counts then is the CPU time of the whole process (every thread) per
// presented frame, set beside the floor measured back to back before and
// after the paced part.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/app.h"
#include "common/stats.h"
#include "common/headless.h"
#include "common/shell_window.h"
#include "common/options.h"
#include "graphics/graphics.h"
#include "render/render.h"
#include "scene/scene.h"
#include "settings/settings.h"

namespace {

const char kProgram[] = "quorel-bench";

// The floor's memory work: the background picture, and an image of the back
// buffer's size that is cleared and then receives the picture stretched with
// point sampling at pixel centres, as the device copies it.
struct Floor {
    std::vector<std::uint32_t> picture;
    int pictureWidth = 0, sourceWidth = 0, sourceHeight = 0;  // the copied part: 799 x 599
    std::vector<std::uint32_t> image;
    int width = 0, height = 0;
    std::vector<int> column;  // source column of each destination column

    bool load(IDirect3DSurface9* surface, int imageWidth, int imageHeight) {
        D3DSURFACE_DESC desc;
        D3DLOCKED_RECT locked;
        if (surface == nullptr || FAILED(surface->GetDesc(&desc)) ||
            FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
            return false;
        pictureWidth = static_cast<int>(desc.Width);
        picture.resize(std::size_t(desc.Width) * desc.Height);
        for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(&picture[std::size_t(y) * desc.Width],
                        static_cast<const std::uint8_t*>(locked.pBits) + std::size_t(y) * locked.Pitch,
                        std::size_t(desc.Width) * 4);
        surface->UnlockRect();
        sourceWidth = std::min(799, pictureWidth);
        sourceHeight = std::min(599, static_cast<int>(desc.Height));
        width = imageWidth;
        height = imageHeight;
        image.assign(std::size_t(width) * height, 0);
        column.resize(std::size_t(width));
        return true;
    }

    // One clear and one copy; the column map is part of the copy's work.
    void run() {
        std::fill(image.begin(), image.end(), 0xFF000000u);
        for (int x = 0; x < width; ++x)
            column[std::size_t(x)] = int((std::int64_t(2 * x + 1) * sourceWidth) / (2 * std::int64_t(width)));
        for (int y = 0; y < height; ++y) {
            const int sy = int((std::int64_t(2 * y + 1) * sourceHeight) / (2 * std::int64_t(height)));
            const std::uint32_t* from = &picture[std::size_t(sy) * pictureWidth];
            std::uint32_t* to = &image[std::size_t(y) * width];
            int x = 0;
            while (x < width) {  // runs of consecutive source columns copy as blocks
                int end = x + 1;
                while (end < width && column[std::size_t(end)] == column[std::size_t(end) - 1] + 1) ++end;
                std::memcpy(to + x, from + column[std::size_t(x)], std::size_t(end - x) * 4);
                x = end;
            }
        }
    }
};
// Histogram bins: half a microsecond, up to 100 ms per frame.
const double kBinMs = 0.0005;
const double kMaxBinnedMs = 100.0;

// A paced run: the display's rate, and the floor's runs before and after it.
const int kPacedHz = 60;
const int kFloorRuns = 300;
// The shell's window timer, as InitWindow sets it: each tick changes the
// welcome sign. Timer 1 is the one Shutdown kills.
const UINT_PTR kShellTimerId = 1;
const UINT kShellTimerMs = 500;

void printUsage() {
    std::printf(
        "Usage: %s [options]\n"
        "Times the demonstration's frames, drawn without a display.\n"
        "\n"
        "  --frames N       measured frames (default 1000)\n"
        "  --warmup N       frames drawn before measuring (default 100), back to back\n"
        "                   also with --paced\n"
        "  --size WxH       back buffer size, through the window's client area\n"
        "                   (default 792x566, the demonstration's own)\n"
        "  --assets DIR     directory holding the ten bitmaps (default: the working\n"
        "                   directory)\n"
        "  --threads N      the device's worker threads, 1 to 64 (default: every core);\n"
        "                   0 draws every call at once on the calling thread, as the\n"
        "                   device did before it drew in bands (the reference path)\n"
        "  --keys \"K F Up\"  key presses before the first frame, in order: letters,\n"
        "                   digits, Space, Up, Down, Left, Right, Escape\n"
        "  --reuse on|off   whether the device keeps the bands that cannot have changed\n"
        "                   since the last frame (default: off when measuring frames,\n"
        "                   which measures drawing; the device's default, on, with\n"
        "                   --paced)\n"
        "  --paced SECONDS  run the demonstration as it runs for real, for SECONDS (such\n"
        "                   as 10 or 0.5), instead of N measured frames: the clock moves\n"
        "                   with real time, the half-second timer ticks and a frame is\n"
        "                   presented once per 1/60 s with the process idle in between\n"
        "  --help           this text\n"
        "\n"
        "Prints median, p90 and p99 milliseconds and frames per second for the whole\n"
        "frame and for its floor (Clear plus the background copy), the memory in use\n"
        "after the warm-up and at the end, and last the line\n"
        "  frame_ms=<median> floor_ms=<median> ratio=<frame/floor> threads=<n>\n"
        "\n"
        "With --paced: the frames presented and the rate achieved, the CPU time of the\n"
        "whole process (every thread) per presented frame and in %% of one core, the\n"
        "device's bands drawn and kept, the floor measured back to back (%d runs\n"
        "before and %d after the paced part, their median), and last the line\n"
        "  paced_cpu_ms=<CPU per frame> floor_ms=<median> ratio=<paced/floor>\n"
        "The frames go to no window, so what showing them costs is not in the figure\n"
        "(tools/bench/measure-demo.sh measures the program in a real window).\n"
        "%s",
        kProgram, kFloorRuns, kFloorRuns,
        tools::canUnpacePresent()
            ? ""
            : "\nOn this platform Present waits for the display's refresh (the system's\n"
              "device uses the default interval), so frame times include that wait, and\n"
              "with --paced the display paces the frames. That device has no worker\n"
              "threads to set and redraws every frame, so --threads and --reuse change\n"
              "nothing, and there are no band counts.\n");
}

int optionError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, message.c_str(), kProgram);
    return 2;
}

// Dispatches what is waiting, as the message loop does between frames; false
// once the quit request has arrived.
bool pumpMessages() {
    MSG message;
    ZeroMemory(&message, sizeof(message));
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) return false;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void printRow(const char* name, const tools::TimeHistogram& times) {
    const double median = times.quantile(0.5);
    std::printf("%-28s %9.3f %9.3f %9.3f %10.1f\n", name, median, times.quantile(0.9),
                times.quantile(0.99), median > 0.0 ? 1000.0 / median : 0.0);
}

void printMemory(const char* when, const tools::MemoryUse& use) {
    if (!use.known) return;
    std::printf("memory %-16s resident %7.1f MB, peak %7.1f MB\n", when, use.residentKb / 1024.0,
                use.peakResidentKb / 1024.0);
}

const char* reuseText(int reuse) {
    if (!tools::canSetReuse()) return "not switchable here";
    return reuse > 0 ? "on" : reuse == 0 ? "off" : "the device's default";
}

// Runs the floor `runs` times into `times`.
void runFloor(Floor* floor, int runs, tools::TimeHistogram* times) {
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        floor->run();
        times->add(millisecondsSince(start));
    }
}

struct PacedRun {
    std::uint64_t frames = 0;
    double wallMs = 0.0;
    double cpuMs = 0.0;
    bool bandsKnown = false;
    tools::BandCounts bands;  // over the paced part
    bool running = true;      // false: the demonstration quit
};

// Frames as the program's message loop draws them, for `seconds` of real
// time. Where Present can be unpaced, the bench unpaced it and paces here:
// each frame starts at a refresh boundary (1/60 s steps from the start), a
// frame that overruns its slot waits for the next boundary as Present would,
// and in between the thread sleeps. Elsewhere Present waits for the display.
PacedRun runPaced(double seconds) {
    using Clock = std::chrono::steady_clock;
    const bool benchPaces = tools::canUnpacePresent();
    const auto boundary = [](std::uint64_t k) {
        return std::chrono::nanoseconds(std::int64_t(k * 1000000000ull / kPacedHz));
    };
    PacedRun run;
    tools::BandCounts bandsBefore;
    run.bandsKnown = tools::bandCounts(&bandsBefore);
    double cpuBefore = 0.0;
    tools::processCpuMs(&cpuBefore);
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(seconds));
    std::uint64_t slot = 0;
    while (run.running) {
        if (benchPaces) {
            const Clock::time_point due = start + boundary(slot);
            if (due >= end) break;
            tools::sleepUntil(due);
        } else if (Clock::now() >= end) {
            break;
        }
        tools::catchUpClock();
        run.running = pumpMessages();
        if (!run.running) break;
        RenderFrame();
        ++run.frames;
        // The next slot is the first boundary after now.
        const std::uint64_t passed = std::uint64_t(
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
        slot = std::max<std::uint64_t>(slot + 1, passed * kPacedHz / 1000000000ull + 1);
    }
    // The idle time after the last frame belongs to it, up to the end.
    if (benchPaces && run.running) tools::sleepUntil(end);
    run.wallMs = millisecondsSince(start);
    double cpuAfter = 0.0;
    tools::processCpuMs(&cpuAfter);
    run.cpuMs = cpuAfter - cpuBefore;
    tools::BandCounts bandsAfter;
    if (run.bandsKnown && tools::bandCounts(&bandsAfter)) {
        run.bands.drawn = bandsAfter.drawn - bandsBefore.drawn;
        run.bands.kept = bandsAfter.kept - bandsBefore.kept;
    }
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    tools::BenchOptions options;
    std::string error;
    if (!tools::parseBenchOptions(std::vector<std::string>(argv + 1, argv + argc), &options,
                                  &error))
        return optionError(error);
    if (options.help) {
        printUsage();
        return 0;
    }
    const bool paced = options.pacedSeconds > 0.0;
    double cpuMs = 0.0;
    if (paced && !tools::processCpuMs(&cpuMs))
        return optionError("--paced needs the process's CPU time, which cannot be read here");
    if (!options.assets.empty()) {
        std::error_code code;
        std::filesystem::current_path(options.assets, code);
        if (code) return optionError("--assets " + options.assets + ": " + code.message());
    }

    const unsigned cores = std::thread::hardware_concurrency();
    const int threads = options.threads >= 0 ? options.threads
                                             : std::min(std::max(int(cores), 1), tools::kMaxThreads);
    // Measuring frames measures drawing, so the device redraws every band
    // unless asked otherwise; a paced run is the program as it runs, with the
    // device's own default.
    const int reuse = options.reuse >= 0 ? options.reuse : paced ? -1 : 0;

    tools::HeadlessSetup setup;
    setup.deviceThreads = threads;
    setup.deviceReuse = reuse;
    // Unpaced, the tumbling cube stands still: every frame does the same
    // work. Paced, the clock follows real time, as in the program.
    setup.fixClock = !paced;
    setup.unpacedPresent = true;
    tools::prepareHeadless(setup);

    tools::createShellWindow(options.width, options.height);
    bool running = SUCCEEDED(InitDirect3D()) && SUCCEEDED(CreateGeometry());
    // Later start-up failures are reported and post the quit request.
    running = running && pumpMessages();
    if (!running) {
        std::fprintf(stderr, "%s: the demonstration did not start\n", kProgram);
        Shutdown();
        return 1;
    }
    D3DSURFACE_DESC backBuffer;
    ZeroMemory(&backBuffer, sizeof(backBuffer));
    GraphicsResources.backBuffer->GetDesc(&backBuffer);
    Floor floor;
    if (!floor.load(GraphicsResources.backgroundSurface, static_cast<int>(backBuffer.Width),
                    static_cast<int>(backBuffer.Height))) {
        std::fprintf(stderr, "%s: the background picture could not be read\n", kProgram);
        Shutdown();
        return 1;
    }
    for (DWORD key : options.keys) HandleKey(key);
    // The program's timer; the unpaced run keeps the welcome sign as it is.
    tools::catchUpClock();
    if (paced) SetTimer(mainWindow, kShellTimerId, kShellTimerMs, nullptr);

    // Made before the warm-up, so that the memory figure taken after it
    // already holds them.
    tools::TimeHistogram frameTimes(kBinMs, kMaxBinnedMs);
    tools::TimeHistogram floorTimes(kBinMs, kMaxBinnedMs);
    running = pumpMessages();  // a key may have asked to quit
    for (std::uint64_t i = 0; i < options.warmup && running; ++i) {
        tools::catchUpClock();
        RenderFrame();
        running = pumpMessages();
    }
    const tools::MemoryUse startMemory = tools::memoryUse();

    PacedRun pacedRun;
    if (paced && running) {
        runFloor(&floor, kFloorRuns, &floorTimes);
        pacedRun = runPaced(options.pacedSeconds);
        running = pacedRun.running;
        runFloor(&floor, kFloorRuns, &floorTimes);
    }
    for (std::uint64_t i = 0; !paced && i < options.frames && running; ++i) {
        auto start = std::chrono::steady_clock::now();
        floor.run();
        floorTimes.add(millisecondsSince(start));

        start = std::chrono::steady_clock::now();
        RenderFrame();
        frameTimes.add(millisecondsSince(start));
        running = pumpMessages();
    }
    const tools::MemoryUse endMemory = tools::memoryUse();
    Shutdown();
    if (!running) {
        std::fprintf(stderr, "%s: the demonstration quit while being measured\n", kProgram);
        return 1;
    }

    const double floorMs = floorTimes.quantile(0.5);
    if (paced) {
        std::printf("%s: back buffer %ux%u, %llu key(s), %llu warm-up frames, then paced at %d Hz for "
                    "%.1f s (%s), reuse %s, threads %d\n",
                    kProgram, backBuffer.Width, backBuffer.Height, static_cast<unsigned long long>(options.keys.size()),
                    static_cast<unsigned long long>(options.warmup), kPacedHz, options.pacedSeconds,
                    tools::canUnpacePresent() ? "the bench sleeps between frames"
                                              : "Present waits for the display",
                    reuseText(reuse), threads);
        const double seconds = pacedRun.wallMs / 1000.0;
        const double frames = double(pacedRun.frames);
        const double perFrame = pacedRun.frames > 0 ? pacedRun.cpuMs / frames : 0.0;
        std::printf("frames presented %llu in %.3f s: %.2f per second\n",
                    static_cast<unsigned long long>(pacedRun.frames), seconds,
                    seconds > 0.0 ? frames / seconds : 0.0);
        std::printf("process CPU %.1f ms: %.3f ms per presented frame, %.2f %% of one core\n",
                    pacedRun.cpuMs, perFrame,
                    pacedRun.wallMs > 0.0 ? 100.0 * pacedRun.cpuMs / pacedRun.wallMs : 0.0);
        if (pacedRun.bandsKnown && pacedRun.frames > 0)
            std::printf("bands drawn %llu, kept %llu (per frame %.2f and %.2f)\n",
                        static_cast<unsigned long long>(pacedRun.bands.drawn),
                        static_cast<unsigned long long>(pacedRun.bands.kept),
                        double(pacedRun.bands.drawn) / frames, double(pacedRun.bands.kept) / frames);
        std::printf("floor (clear + copy, memory, back to back): median %.3f ms, p90 %.3f ms over %d "
                    "runs before and %d after\n",
                    floorMs, floorTimes.quantile(0.9), kFloorRuns, kFloorRuns);
        printMemory("after warm-up:", startMemory);
        printMemory("at the end:", endMemory);
        std::printf("paced_cpu_ms=%.3f floor_ms=%.3f ratio=%.2f\n", perFrame, floorMs,
                    floorMs > 0.0 ? perFrame / floorMs : 0.0);
        return 0;
    }

    std::printf("%s: back buffer %ux%u, %llu key(s), %llu warm-up + %llu measured frames, Present %s, "
                "reuse %s\n",
                kProgram, backBuffer.Width, backBuffer.Height, static_cast<unsigned long long>(options.keys.size()),
                static_cast<unsigned long long>(options.warmup),
                static_cast<unsigned long long>(options.frames),
                tools::canUnpacePresent() ? "unpaced" : "paced by the display", reuseText(reuse));
    std::printf("%-28s %9s %9s %9s %10s\n", "ms per frame", "median", "p90", "p99", "fps");
    printRow("frame (RenderFrame)", frameTimes);
    printRow("floor (clear + copy, memory)", floorTimes);
    printMemory("after warm-up:", startMemory);
    printMemory("at the end:", endMemory);
    const double frameMs = frameTimes.quantile(0.5);
    std::printf("frame_ms=%.3f floor_ms=%.3f ratio=%.2f threads=%d\n", frameMs, floorMs,
                floorMs > 0.0 ? frameMs / floorMs : 0.0, threads);
    return 0;
}
