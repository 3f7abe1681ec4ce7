// What the tools need from the platform they run on, kept out of their
// portable sources: a headless start (no display, scripted clock, unpaced
// presentation) where the platform allows it, a clock that follows real time
// for paced runs, the outer window size for a wanted client size, and the
// process's memory use, CPU time and the device's band counts.
//
// One implementation per platform, chosen by CMake: headless_linux.cpp (the
// stand-in platform's null backend and test seams) and headless_windows.cpp
// (the real SDK, where the clock and presentation are the system's own).
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>

namespace tools {

struct HeadlessSetup {
    bool fixClock = false;        // read clockMs instead of the real clock
    std::uint32_t clockMs = 0;    // the millisecond count timeGetTime returns throughout
    bool unpacedPresent = false;  // Present returns at once (D3DPRESENT_INTERVAL_IMMEDIATE)
    // The software device's worker threads (0: it draws every call at once);
    // -1 leaves its default. The system's own device on Windows has none.
    int deviceThreads = -1;
    // Whether the software device keeps the pixels of bands that cannot have
    // changed since the frame before: 0 off, 1 on; -1 leaves its default (on,
    // unless QUOREL_DEVICE_REUSE=0). The system's own device on Windows has
    // no such switch and draws every frame.
    int deviceReuse = -1;
};

// Must run before the window is created.
void prepareHeadless(const HeadlessSetup& setup);
// Moves the fixed clock on by `ms` (it wraps as timeGetTime does).
void advanceFixedClock(std::uint32_t ms);

// Whether prepareHeadless can fix the clock and unpace Present here; the
// tools say so in their help when it cannot.
bool canFixClock();
bool canUnpacePresent();
bool canSetReuse();

// For a clock that the set-up did not fix: moves the clock the system reads
// to the real time passed since prepareHeadless. The headless clock moves
// only when told, so a paced run calls this before each round of messages
// and each frame; the system's own clock moves by itself, and then this does
// nothing.
void catchUpClock();

// Sleeps until `deadline`: the thread is idle, nothing spins.
void sleepUntil(std::chrono::steady_clock::time_point deadline);

// CPU time of the whole process so far (every thread, user and system), in
// milliseconds; false where no such clock exists.
bool processCpuMs(double* ms);

// Bands the software device drew and bands it kept from the frame before,
// by every device of the process so far; false where the device is the
// system's own.
struct BandCounts {
    std::uint64_t drawn = 0;
    std::uint64_t kept = 0;
};
bool bandCounts(BandCounts* counts);

// The outer size to give CreateWindowExA for a window whose client area,
// and so the device's back buffer, is clientWidth x clientHeight.
void outerSizeForClient(int clientWidth, int clientHeight, int* outerWidth, int* outerHeight);

struct MemoryUse {
    bool known = false;
    std::uint64_t residentKb = 0;      // now
    std::uint64_t peakResidentKb = 0;  // the high-water mark of the process so far
};
MemoryUse memoryUse();

}  // namespace tools
