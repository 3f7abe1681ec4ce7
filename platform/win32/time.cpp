// Sleep and the multimedia millisecond clock, over the os clock.
#include "os/os.h"
#include "win32/state.h"

void WINAPI Sleep(DWORD dwMilliseconds) {
    os::sleepMicroseconds(static_cast<std::uint64_t>(dwMilliseconds) * 1000);
}

DWORD WINAPI timeGetTime(void) {
    // Truncation to 32 bits is the documented wrap-around every 2^32 ms.
    return static_cast<DWORD>(os::nowMicroseconds() / 1000);
}
