// quorel-bench: what a frame of the demonstration costs.
//
// Starts the demonstration without a display and with a Present that does not
// wait for the display, draws the default scene for a warm-up and then for N
// measured frames. Each measured frame is timed twice over: the whole
// RenderFrame, and just its memory-bound part (Clear plus the background
// copy), the floor that no rasterizer speed-up can go below. The two are
// interleaved so that both see the same machine state.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/app.h"
#include "common/stats.h"
#include "common/headless.h"
#include "common/options.h"
#include "graphics/graphics.h"
#include "render/render.h"
#include "scene/scene.h"

namespace {

const char kProgram[] = "quorel-bench";
// Histogram bins: half a microsecond, up to 100 ms per frame.
const double kBinMs = 0.0005;
const double kMaxBinnedMs = 100.0;

void printUsage() {
    std::printf(
        "Usage: %s [options]\n"
        "Times the demonstration's frames, drawn without a display.\n"
        "\n"
        "  --frames N       measured frames (default 1000)\n"
        "  --warmup N       frames drawn before measuring (default 100)\n"
        "  --size WxH       back buffer size, through the window's client area\n"
        "                   (default 792x566, the demonstration's own)\n"
        "  --assets DIR     directory holding the ten bitmaps (default: the working\n"
        "                   directory)\n"
        "  --help           this text\n"
        "\n"
        "Prints median, p90 and p99 milliseconds and frames per second for the whole\n"
        "frame and for its floor (Clear plus the background copy), the memory in use\n"
        "after the warm-up and at the end, and last the line\n"
        "  frame_ms=<median> floor_ms=<median> ratio=<frame/floor>\n"
        "%s",
        kProgram,
        tools::canUnpacePresent()
            ? ""
            : "\nOn this platform Present waits for the display's refresh (the system's\n"
              "device uses the default interval), so frame times include that wait.\n");
}

int optionError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, message.c_str(), kProgram);
    return 2;
}

// The shell's window, with the outer size that gives the wanted client area.
void createWindow(int clientWidth, int clientHeight) {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    RegisterWindowClass(instance);
    int outerWidth = 0;
    int outerHeight = 0;
    tools::outerSizeForClient(clientWidth, clientHeight, &outerWidth, &outerHeight);
    // Only the size differs from CreateAppWindow.
    mainWindow = CreateWindowExA(WS_EX_LEFT, kWindowClassName, kWindowCaption,
                                 WS_OVERLAPPEDWINDOW, 100, 100, outerWidth, outerHeight,
                                 GetDesktopWindow(), nullptr, instance, nullptr);
    ShowWindow(mainWindow, SW_SHOWDEFAULT);
    UpdateWindow(mainWindow);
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
    if (!options.assets.empty()) {
        std::error_code code;
        std::filesystem::current_path(options.assets, code);
        if (code) return optionError("--assets " + options.assets + ": " + code.message());
    }

    tools::HeadlessSetup setup;
    setup.fixClock = true;  // the tumbling cube stands still: every frame does the same work
    setup.unpacedPresent = true;
    tools::prepareHeadless(setup);

    createWindow(options.width, options.height);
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

    // Made before the warm-up, so that the memory figure taken after it
    // already holds them.
    tools::TimeHistogram frameTimes(kBinMs, kMaxBinnedMs);
    tools::TimeHistogram floorTimes(kBinMs, kMaxBinnedMs);
    for (std::uint64_t i = 0; i < options.warmup && running; ++i) {
        RenderFrame();
        running = pumpMessages();
    }
    const tools::MemoryUse startMemory = tools::memoryUse();

    IDirect3DDevice9* device = GraphicsResources.device;
    for (std::uint64_t i = 0; i < options.frames && running; ++i) {
        auto start = std::chrono::steady_clock::now();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        DrawBackground();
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

    std::printf("%s: back buffer %ux%u, %llu warm-up + %llu measured frames, Present %s\n",
                kProgram, backBuffer.Width, backBuffer.Height,
                static_cast<unsigned long long>(options.warmup),
                static_cast<unsigned long long>(options.frames),
                tools::canUnpacePresent() ? "unpaced" : "paced by the display");
    std::printf("%-28s %9s %9s %9s %10s\n", "ms per frame", "median", "p90", "p99", "fps");
    printRow("frame (RenderFrame)", frameTimes);
    printRow("floor (Clear + background)", floorTimes);
    printMemory("after warm-up:", startMemory);
    printMemory("at the end:", endMemory);
    const double frameMs = frameTimes.quantile(0.5);
    const double floorMs = floorTimes.quantile(0.5);
    std::printf("frame_ms=%.3f floor_ms=%.3f ratio=%.2f\n", frameMs, floorMs,
                floorMs > 0.0 ? frameMs / floorMs : 0.0);
    return 0;
}
