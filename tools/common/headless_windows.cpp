// The tools on Windows: the real window and presentation. The system creates
// its device with the default presentation interval, which waits for the
// display's refresh; that cannot be changed from outside the system here.
//
// The clock can: the system reads it with timeGetTime, which it imports from
// winmm.dll, so its calls go through the import address entry
// __imp_timeGetTime. The tools define that entry themselves, pointing at a
// clock of their own; the linker then resolves the system's calls to it and
// never takes winmm's entry from the import library. That clock stands at
// the requested time when asked to, and otherwise asks winmm's own.
#include "common/headless.h"

#include <mmsystem.h>

#include <thread>

namespace tools {
namespace {

struct ToolClock {
    bool fixed = false;
    DWORD fixedMs = 0;
};
ToolClock g_clock;

DWORD WINAPI toolClock() {
    if (g_clock.fixed) return g_clock.fixedMs;
    using ClockFunction = DWORD(WINAPI*)();
    static ClockFunction real = nullptr;
    if (real == nullptr) {
        HMODULE winmm = LoadLibraryA("winmm.dll");
        if (winmm != nullptr)
            real = reinterpret_cast<ClockFunction>(
                reinterpret_cast<void*>(GetProcAddress(winmm, "timeGetTime")));
    }
    return real != nullptr ? real() : GetTickCount();
}

}  // namespace
}  // namespace tools

// The import entry's name carries the calling convention's decoration on
// 32-bit Windows (stdcall, no arguments) and none on 64-bit.
#if defined(__i386__)
#define QUOREL_CLOCK_IMPORT "__imp__timeGetTime@0"
#else
#define QUOREL_CLOCK_IMPORT "__imp_timeGetTime"
#endif
extern "C" {
extern DWORD(WINAPI* quorelClockImport)() __asm__(QUOREL_CLOCK_IMPORT);
__attribute__((used)) DWORD(WINAPI* quorelClockImport)() = tools::toolClock;
}

namespace tools {

void prepareHeadless(const HeadlessSetup& setup) {
    g_clock.fixed = setup.fixClock;
    g_clock.fixedMs = setup.clockMs;
}

void advanceFixedClock(std::uint32_t ms) { g_clock.fixedMs += ms; }

bool canFixClock() { return true; }
bool canUnpacePresent() { return false; }
bool canSetReuse() { return false; }

// The real clock moves by itself.
void catchUpClock() {}

void sleepUntil(std::chrono::steady_clock::time_point deadline) { std::this_thread::sleep_until(deadline); }

bool processCpuMs(double* ms) {
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return false;
    // FILETIME counts 100-nanosecond steps.
    const auto steps = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    *ms = double(steps(kernel) + steps(user)) / 10000.0;
    return true;
}

bool bandCounts(BandCounts*) { return false; }

void outerSizeForClient(int clientWidth, int clientHeight, int* outerWidth, int* outerHeight) {
    RECT rect = {0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0);
    *outerWidth = rect.right - rect.left;
    *outerHeight = rect.bottom - rect.top;
}

MemoryUse memoryUse() { return MemoryUse(); }

}  // namespace tools
