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

struct Event {
    EventKind kind = EventKind::None;
    std::uint32_t virtualKey = 0;  // Windows virtual-key code, already mapped; 0 if unmapped
    std::uint32_t scanCode = 0;    // PC set-1 scan code; 0x100 marks an extended key
    bool repeat = false;           // auto-repeat of a key already down
    bool alt = false;              // Alt held while the key went down or up
    bool printable = false;        // the key produces a character
    char character = 0;            // the character for WM_CHAR, when printable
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
// x == kDefaultPosition lets the window system place it.
constexpr int kDefaultPosition = static_cast<int>(0x80000000u);
bool openWindow(const char* title, int x, int y, int clientWidth, int clientHeight);
void showWindow(bool visible);
void closeWindow();
bool windowOpen();
// The client size the window system reports for the open window.
bool clientSize(int* width, int* height);
// Never blocks; false when no event is waiting.
bool pollEvent(Event* out);

// Shows pixels (0x00RRGGBB, row pitch in pixels) stretched over the whole
// client area.
void present(const std::uint32_t* pixels, int width, int height, int pitchPixels);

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

// ---- Keyboard tables (shared by the backends) -------------------------------------
// Windows virtual-key code of an SDL scancode (SDL's stable numeric values, so
// callers need not include SDL); 0 for keys this layer does not map. Keypad
// keys map as with Num Lock on.
std::uint32_t virtualKeyForScancode(int sdlScancode);
// PC set-1 scan code of a virtual key, with 0x100 set for keys that carry the
// extended-key prefix (arrows, Insert/Delete/Home/End/Page keys, keypad /);
// 0 when unknown.
std::uint32_t scanCodeForVirtualKey(std::uint32_t virtualKey);
// The character a key types on a US layout, as WM_CHAR carries it (Return is
// '\r', Escape 0x1B, Ctrl+letter the control code); 0 for keys that type none.
char characterForKey(std::uint32_t virtualKey, bool shift, bool ctrl, bool capsLock = false);

}  // namespace os
