// What the tools need from the platform they run on, kept out of their
// portable sources: a headless start (no display, scripted clock, unpaced
// presentation) where the platform allows it, the outer window size for a
// wanted client size, and the process's memory use.
//
// One implementation per platform, chosen by CMake: headless_linux.cpp (the
// stand-in platform's null backend and test seams) and headless_windows.cpp
// (the real SDK, where the clock and presentation are the system's own).
#pragma once

#include <windows.h>

#include <cstdint>

namespace tools {

struct HeadlessSetup {
    bool fixClock = false;        // read clockMs instead of the real clock
    std::uint32_t clockMs = 0;    // the millisecond count timeGetTime returns throughout
    bool unpacedPresent = false;  // Present returns at once (D3DPRESENT_INTERVAL_IMMEDIATE)
    // The software device's worker threads (0: it draws every call at once);
    // -1 leaves its default. The system's own device on Windows has none.
    int deviceThreads = -1;
};

// Must run before the window is created.
void prepareHeadless(const HeadlessSetup& setup);

// Whether prepareHeadless can fix the clock and unpace Present here; the
// tools say so in their help when it cannot.
bool canFixClock();
bool canUnpacePresent();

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
