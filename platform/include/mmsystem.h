// Stand-in for the multimedia-system header: only the millisecond clock.
#pragma once

#include <windows.h>

// Milliseconds since an arbitrary origin, as an unsigned 32-bit count that
// wraps at 2^32 (about 49.7 days).
DWORD WINAPI timeGetTime(void);
