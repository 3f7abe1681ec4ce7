// The tools on Windows: the real window, clock and presentation. The system
// creates its device with the default presentation interval, which waits for
// the display's refresh, and the tumbling cube reads the real clock; neither
// can be changed from outside the system here.
#include "common/headless.h"

namespace tools {

void prepareHeadless(const HeadlessSetup&) {}

bool canFixClock() { return false; }
bool canUnpacePresent() { return false; }

void outerSizeForClient(int clientWidth, int clientHeight, int* outerWidth, int* outerHeight) {
    RECT rect = {0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0);
    *outerWidth = rect.right - rect.left;
    *outerHeight = rect.bottom - rect.top;
}

MemoryUse memoryUse() { return MemoryUse(); }

}  // namespace tools
