// The Win32 stand-in's one record: registered classes, the one top-level
// window, the thread's message queues and timers. Internal to platform/win32
// (and the test library's key and reset controls).
#pragma once

#include <mmsystem.h>
#include <windows.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace win32 {

struct WindowClass {
    std::string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
};

// The update region, kept as its bounding rectangle: exact for the questions
// the message loop asks (is anything left to paint?).
struct UpdateRegion {
    bool empty = true;
    RECT bounds = {0, 0, 0, 0};
};

struct Window {
    HWND handle = nullptr;
    bool alive = false;
    bool destroying = false;
    bool visible = false;
    WNDPROC proc = nullptr;
    UINT classStyle = 0;
    int clientWidth = 0;
    int clientHeight = 0;
    UpdateRegion update;
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    std::uint64_t periodUs = 0;
    std::uint64_t nextDueUs = 0;
    TIMERPROC callback = nullptr;
};

// An input message and the character its key types (for TranslateMessage).
struct InputMessage {
    MSG msg;
    char character;
};

struct State {
    std::vector<WindowClass> classes;
    ATOM nextAtom = 0xC000;
    Window window;
    std::uintptr_t windowSerial = 0;
    std::deque<MSG> posted;
    std::deque<InputMessage> input;
    bool quitPending = false;
    int quitCode = 0;
    std::vector<Timer> timers;
    // The key message PeekMessageA removed last, and the character it types.
    MSG lastKey = {};
    char lastKeyCharacter = 0;
    int modalDepth = 0;
    // A close request that came while a message box had the window disabled:
    // answered once the last box has closed.
    bool closeHeld = false;
};

extern State g_win32;

// Frame and caption of the stand-in's windows: 800x600 outside is 792x566 inside.
constexpr int kFrameWidth = 4;
constexpr int kCaptionHeight = 26;

bool isWindow(HWND hwnd);
// Calls the window procedure at once, as SendMessage does; 0 for a window
// that is not (or no longer) there.
LRESULT send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
HWND desktopHandle();
void invalidateClient(Window& window);
// Turns waiting operating-system events into messages (sending those that
// are sent, queueing the rest).
void pumpOsEvents();
// One round of the modal loop of a message box: the due WM_PAINT and WM_TIMER
// messages are dispatched; everything else waits for the program's own loop.
void dispatchWhileModal();
// Forgets every window, class, timer and queued message.
void reset();

}  // namespace win32
