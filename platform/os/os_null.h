// Controls of the null backend, for the test seams: no window system, events
// that a test queues, and a clock that moves only when a test advances it.
#pragma once

#include <cstdint>

#include "os/os.h"

namespace os::null {

// Queues an event for pollEvent; dropped while no window is open, as it
// would have nowhere to go.
void pushEvent(const Event& event);
void advanceClockMicroseconds(std::uint64_t us);
// Drops queued events and closes the window; the clock keeps its value.
void reset();

}  // namespace os::null
