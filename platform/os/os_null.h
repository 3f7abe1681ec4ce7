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
// Makes message boxes modal: each round of a box's loop calls the box's pump
// and then `round` with the round's number (0, 1, ...); the box closes when
// `round` returns false, or after kMaxModalRounds. A null function (the
// default) closes every box at once, as nobody could answer it.
constexpr int kMaxModalRounds = 10000;
void setModalRounds(bool (*round)(int index, void* ctx), void* ctx);
// Drops queued events and closes the window; the clock keeps its value.
void reset();

}  // namespace os::null
