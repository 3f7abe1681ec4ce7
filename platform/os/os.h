// The one door from the platform layer to the operating system.
//
// The program's backend is os_sdl.cpp (a real window over SDL2; the only file
// of the project that includes SDL). The test library brings a null backend
// (no window, events a test injects, a clock a test advances) that tests and
// the headless tools install in its place. The Win32 stand-in
// (platform/win32) and the software Direct3D device (platform/d3d9) talk to
// the system only through here.
#pragma once

#include <cstdint>

namespace os {

enum class EventKind : std::uint8_t {
    None,
    CloseRequested,  // the window's close button (or the window manager) asks to close
    KeyDown,         // also each auto-repeat
    KeyUp,
    Exposed,         // part of the window must be repainted
    Resized,         // client area changed size (width, height)
};

// A key as the door reports it: its USB HID keyboard usage (page 7), which
// names the physical key whatever the layout. The keys the platform layer
// knows by name; any other usage may come too.
enum Key : std::uint16_t {
    kKeyNone = 0,
    kKeyA = 4,  // ... kKeyA + 25 is Z
    kKey1 = 30,  // ... kKey1 + 8 is 9
    kKey0 = 39,
    kKeyReturn = 40,
    kKeyEscape = 41,
    kKeyBackspace = 42,
    kKeyTab = 43,
    kKeySpace = 44,
    kKeyCapsLock = 57,
    kKeyF1 = 58,  // ... kKeyF1 + 11 is F12
    kKeyPause = 72,
    kKeyInsert = 73,
    kKeyHome = 74,
    kKeyPageUp = 75,
    kKeyDelete = 76,
    kKeyEnd = 77,
    kKeyPageDown = 78,
    kKeyRight = 79,
    kKeyLeft = 80,
    kKeyDown = 81,
    kKeyUp = 82,
    kKeyKeypadDivide = 84,
    kKeyKeypadMultiply = 85,
    kKeyKeypadMinus = 86,
    kKeyKeypadPlus = 87,
    kKeyKeypadEnter = 88,
    kKeyKeypad1 = 89,  // ... kKeyKeypad1 + 8 is keypad 9
    kKeyKeypad0 = 98,
    kKeyKeypadPeriod = 99,
    kKeyLeftCtrl = 224,
    kKeyLeftShift = 225,
    kKeyLeftAlt = 226,
    kKeyRightCtrl = 228,
    kKeyRightShift = 229,
    kKeyRightAlt = 230,
};

struct Event {
    EventKind kind = EventKind::None;
    std::uint16_t key = kKeyNone;  // KeyDown, KeyUp: the key (a Key value)
    bool repeat = false;           // auto-repeat of a key already down
    bool alt = false;              // modifiers held while the key went down or up
    bool shift = false;
    bool ctrl = false;
    bool capsLock = false;         // Caps Lock is on
    int width = 0;                 // Resized
    int height = 0;
};

struct DisplayInfo {
    int bitsPerPixel = 32;   // desktop colour depth
    int refreshHz = 60;      // 60 when the display reports none
    int width = 0;
    int height = 0;
};

// ---- Display and window ---------------------------------------------------------
bool displayInfo(DisplayInfo* out);  // false if no display can be queried
// Opens the one window with the given outer position and client size.
// x == kDefaultPosition lets the window system place it. A resizable window
// (one with a sizing frame) can be resized and maximised from the desktop.
// Sizes here are the program's: on a desktop that scales, the window is
// larger on the screen by the desktop's scale, and what the program draws is
// stretched to it, as a desktop does for a program unaware of its scale.
constexpr int kDefaultPosition = static_cast<int>(0x80000000u);
bool openWindow(const char* title, int x, int y, int clientWidth, int clientHeight, bool resizable);
void showWindow(bool visible);
void closeWindow();
bool windowOpen();
// The client size the window system reports for the open window.
bool clientSize(int* width, int* height);
// Never blocks; false when no event is waiting.
bool pollEvent(Event* out);

// Rows [top, bottom) of a frame.
struct RowRange {
    int top;
    int bottom;
};

// Shows pixels (0x00RRGGBB, row pitch in pixels) stretched over the whole
// client area. `changed` lists the only rows (sorted, disjoint) in which the
// frame can differ from the one shown before, so a window that still holds
// that one may update just those; null means any row may have changed, and
// a count of 0 that none did.
void present(const std::uint32_t* pixels, int width, int height, int pitchPixels,
             const RowRange* changed = nullptr, int changedCount = 0);

// A modal message box. Keeps calling pump() (roughly every 10 ms) while it is
// open so the caller can dispatch its own queued messages; returns when closed.
// Headless (no display, or the null backend) it returns at once, unless a
// test scripts the rounds of the null backend's box.
void messageBox(const char* text, const char* caption, void (*pump)(void* ctx), void* ctx);
// The same, with a warning sign drawn beside the text when warningIcon is set.
void messageBox(const char* text, const char* caption, bool warningIcon, void (*pump)(void* ctx),
                void* ctx);

// ---- Time ---------------------------------------------------------------------------
std::uint64_t nowMicroseconds();  // monotonic; the null backend's clock moves only when told
void sleepMicroseconds(std::uint64_t us);

}  // namespace os
