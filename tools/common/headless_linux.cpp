// The tools on the stand-in platform: no display (the null backend), the
// clock and the presentation interval fixed through the test seams, memory
// use from /proc, CPU time from the process's clock, and the software
// device's own band counts. Also the WebAssembly build's (the bench page).
#include "common/headless.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "d3d9/hook.h"
#include "frame/counts.h"
#include "seams.h"

namespace tools {
namespace {

struct RealClock {
    bool follow = false;  // the set-up did not fix the clock
    std::chrono::steady_clock::time_point start;
    std::uint64_t movedMs = 0;  // how far catchUpClock has moved the headless clock
};
RealClock g_realClock;

}  // namespace

void prepareHeadless(const HeadlessSetup& setup) {
    // No window system: the null backend never shows anything, and its clock
    // stands at 0 until told to move, so no timer fires on its own.
    seams::useNullBackend();
    if (setup.fixClock) seams::advanceClockMs(setup.clockMs);
    g_realClock.follow = !setup.fixClock;
    g_realClock.start = std::chrono::steady_clock::now();
    g_realClock.movedMs = 0;
    if (setup.unpacedPresent) seams::forcePresentInterval(D3DPRESENT_INTERVAL_IMMEDIATE);
    // The device reads its thread count and its reuse switch when it is made.
    if (setup.deviceThreads >= 0) setenv("QUOREL_DEVICE_THREADS", std::to_string(setup.deviceThreads).c_str(), 1);
    if (setup.deviceReuse >= 0) setenv("QUOREL_DEVICE_REUSE", setup.deviceReuse != 0 ? "1" : "0", 1);
}

void advanceFixedClock(std::uint32_t ms) { seams::advanceClockMs(ms); }

bool canFixClock() { return true; }
bool canUnpacePresent() { return true; }
bool canSetReuse() { return true; }

void catchUpClock() {
    if (!g_realClock.follow) return;
    const auto passed = std::chrono::steady_clock::now() - g_realClock.start;
    const auto passedMs =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(passed).count());
    // The system reads whole milliseconds, so whole steps lose nothing.
    while (passedMs > g_realClock.movedMs) {
        const std::uint64_t step = std::min<std::uint64_t>(passedMs - g_realClock.movedMs, 0x7FFFFFFFu);
        seams::advanceClockMs(static_cast<std::uint32_t>(step));
        g_realClock.movedMs += step;
    }
}

void sleepUntil(std::chrono::steady_clock::time_point deadline) { std::this_thread::sleep_until(deadline); }

bool processCpuMs(double* ms) {
#if defined(__EMSCRIPTEN__)
    // The page's process clock is the wall clock: no CPU time to be had.
    (void)ms;
    return false;
#else
    timespec now;
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0) return false;
    *ms = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    return true;
#endif
}

bool bandCounts(BandCounts* counts) {
    const frame::BandCounts bands = frame::bandCounts();
    counts->drawn = bands.drawn;
    counts->kept = bands.kept;
    return true;
}

void outerSizeForClient(int clientWidth, int clientHeight, int* outerWidth, int* outerHeight) {
    RECT rect = {0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0);
    *outerWidth = rect.right - rect.left;
    *outerHeight = rect.bottom - rect.top;
}

MemoryUse memoryUse() {
    MemoryUse use;
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return use;
    char line[256];
    bool haveNow = false;
    bool havePeak = false;
    while (std::fgets(line, sizeof(line), status) != nullptr) {
        unsigned long long kb = 0;
        if (std::sscanf(line, "VmRSS: %llu kB", &kb) == 1) {
            use.residentKb = kb;
            haveNow = true;
        } else if (std::sscanf(line, "VmHWM: %llu kB", &kb) == 1) {
            use.peakResidentKb = kb;
            havePeak = true;
        }
    }
    std::fclose(status);
    use.known = haveNow && havePeak;
    return use;
}

}  // namespace tools
