// The tools on the stand-in platform: no display (the null backend), the
// clock and the presentation interval fixed through the test seams, and
// memory use from /proc.
#include "common/headless.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "seams.h"

namespace tools {

void prepareHeadless(const HeadlessSetup& setup) {
    // No window system: the null backend never shows anything, and its clock
    // stands at 0 until told to move, so no timer fires on its own.
    seams::useNullBackend();
    if (setup.fixClock) seams::advanceClockMs(setup.clockMs);
    if (setup.unpacedPresent) seams::forcePresentInterval(D3DPRESENT_INTERVAL_IMMEDIATE);
    // The device reads its thread count when it is made.
    if (setup.deviceThreads >= 0) setenv("QUOREL_DEVICE_THREADS", std::to_string(setup.deviceThreads).c_str(), 1);
}

bool canFixClock() { return true; }
bool canUnpacePresent() { return true; }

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
