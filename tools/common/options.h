// Command lines of the two tools: standard "--name value" options (also
// "--name=value"), "--help" alone. Parsing never exits; it gives back either
// the options or one message for the user.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// A key pressed just before a given frame is drawn (1: the first).
struct TimedKey {
    std::uint64_t frame = 0;
    DWORD key = 0;
    bool operator==(const TimedKey& other) const { return frame == other.frame && key == other.key; }
};

struct CaptureOptions {
    bool help = false;
    std::uint64_t frames = 1;
    std::vector<DWORD> keys;  // virtual-key codes, in the order given
    std::uint64_t ticks = 0;
    bool clockGiven = false;
    std::uint32_t clockMs = 0;
    std::string assets;  // empty: the working directory
    std::string out;     // may be empty when hashes is given
    std::vector<TimedKey> keysAt;          // in the order given
    std::vector<std::uint64_t> ticksAt;    // frames a timer tick comes before, in the order given
    std::uint32_t clockStepMs = 0;         // the clock moves on this much after each frame
    std::string hashes;                    // where to write one line per presented frame
};

struct BenchOptions {
    bool help = false;
    std::uint64_t frames = 1000;
    std::uint64_t warmup = 100;
    int width = 792;
    int height = 566;
    std::string assets;  // empty: the working directory
    int threads = -1;    // the device's worker threads; 0: none, draw at once; -1: every core
    double pacedSeconds = 0.0;  // above 0: run paced at 60 Hz for this long instead of N frames
    std::vector<DWORD> keys;    // virtual-key codes pressed before the first frame, in order
    int reuse = -1;             // the device's reuse of unchanged bands: 0 off, 1 on, -1 the mode's default
};

// Most worker threads the bench asks the device for.
constexpr int kMaxThreads = 64;

// Frame counts go up to this; a larger count is refused, not wrapped.
constexpr std::uint64_t kMaxFrames = 1000000000;
// Largest back buffer side the tools ask for.
constexpr int kMaxSide = 8192;
// Longest paced run of the bench, in seconds (a day).
constexpr double kMaxPacedSeconds = 86400.0;

// args excludes the program name. On failure *error says what was wrong.
bool parseCaptureOptions(const std::vector<std::string>& args, CaptureOptions* options,
                         std::string* error);
bool parseBenchOptions(const std::vector<std::string>& args, BenchOptions* options,
                       std::string* error);

// A key by name: a letter or digit, Space, Up, Down, Left, Right or Escape,
// in any case.
bool parseKeyName(const std::string& name, DWORD* virtualKey);
// Names separated by spaces or commas; an empty list is no keys.
bool parseKeyList(const std::string& text, std::vector<DWORD>* keys, std::string* error);
// "FRAME:KEY" items separated by spaces or commas (frames from 1), and lists
// of frames alike.
bool parseTimedKeys(const std::string& text, std::vector<TimedKey>* keys, std::string* error);
bool parseFrameList(const std::string& text, std::vector<std::uint64_t>* frames, std::string* error);
// Decimal digits only, no sign, at most `max`.
bool parseCount(const std::string& text, std::uint64_t max, std::uint64_t* value);
// "WxH" (or "WXH"), each side 1 to kMaxSide.
bool parseSize(const std::string& text, int* width, int* height);
// Seconds as decimal digits with an optional fraction ("10", "0.5", ".25"; no
// sign, no exponent), above 0 and at most `max`.
bool parseSeconds(const std::string& text, double max, double* value);

}  // namespace tools
