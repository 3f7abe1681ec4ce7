// The null backend of platform/os: no window system, events that a test
// queues, a clock that moves only when a test advances it, and a record of
// what it was asked to show. The tests and the headless tools run the
// program on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/os.h"

namespace os::null {

// Makes every later os call use the null backend; uninstall() goes back to SDL.
void install();
void uninstall();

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

// What the backend was asked to show and wait for.
struct Box {
    std::string text;
    std::string caption;
    bool warningIcon = false;
};
struct Record {
    std::vector<Box> boxes;
    int presents = 0;
    int presentWidth = 0;
    int presentHeight = 0;
    // Kept only after keepFrames(true): the last frame handed over, rows packed; what a window that updates
    // only the rows said to have changed would show; and how many rows those were.
    std::vector<std::uint32_t> frame;
    std::vector<std::uint32_t> shown;
    int changedRows = 0;
    int sleeps = 0;
    std::uint64_t sleptMicroseconds = 0;
};
Record& record();
// Whether present keeps frame and shown (off: a copy per frame would weigh
// on the benchmarks). reset() leaves it as it is.
void keepFrames(bool on);

// Drops queued events and closes the window; the clock keeps its value.
void reset();

}  // namespace os::null
