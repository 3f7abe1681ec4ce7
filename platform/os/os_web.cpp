// The browser backend: the page is the window. The canvas shows the frames,
// the page's keyboard events become key events, the message box is an HTML
// dialog and the clock is the page's. The only file of the platform layer
// with WebAssembly glue; the page side (web/page.js) owns the DOM.
//
// The program keeps its own message loop. Whenever it waits (Present, Sleep,
// a message box) this backend hands control back to the browser through
// Asyncify and resumes when the browser calls back, so the page keeps
// drawing and taking input while the loop seems to run without end.
#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <vector>

#include "os/backend.h"

namespace os {
namespace {

// ---- The page side ------------------------------------------------------------------
// Every call goes to Module.quorelPage, which the page sets up before the
// program starts (web/page.js).

EM_JS(int, web_screen_width, (), { return (typeof screen !== 'undefined' && screen.width) | 0; });
EM_JS(int, web_screen_height, (), { return (typeof screen !== 'undefined' && screen.height) | 0; });

EM_JS(int, web_open_window, (const char* title, int width, int height), {
    return Module.quorelPage.openWindow(UTF8ToString(title), width, height) ? 1 : 0;
});
EM_JS(void, web_show_window, (int visible), { Module.quorelPage.showWindow(visible !== 0); });
EM_JS(void, web_close_window, (), { Module.quorelPage.closeWindow(); });

// Copies the next waiting event into out[0..5] (kind, repeat, alt, shift,
// ctrl, caps lock) and its KeyboardEvent.code into code, and returns 1; or
// returns 0 when none waits.
EM_JS(int, web_next_event, (int* out, char* code, int codeSize), {
    const e = Module.quorelPage.nextEvent();
    if (!e) return 0;
    const fields = [e.kind, e.repeat, e.alt, e.shift, e.ctrl, e.caps];
    for (let i = 0; i < fields.length; ++i) HEAP32[(out >> 2) + i] = fields[i] | 0;
    stringToUTF8(e.code ? String(e.code) : "", code, codeSize);
    return 1;
});

// Puts rows of the width x height RGBA frame at rgba on the canvas: the
// count ranges at rows (top, bottom pairs), the rest of the canvas keeps what
// it showed. The page keeps its view of the frame between calls, so a frame
// allocates nothing on either side.
EM_JS(void, web_show_rows, (const std::uint8_t* rgba, int width, int height, const int* rows, int count), {
    Module.quorelPage.showRows(HEAPU8, rgba, width, height, HEAP32, rows >> 2, count);
});

// How many animation frames the browser has run since the page started.
EM_JS(double, web_frames_shown, (), { return Module.quorelPage.frames; });
EM_ASYNC_JS(void, web_wait_frame, (), {
    await new Promise(function(resolve) { requestAnimationFrame(function() { resolve(); }); });
});

EM_JS(void, web_show_message, (const char* text, const char* caption, int warning), {
    Module.quorelPage.showMessage(UTF8ToString(text), UTF8ToString(caption), warning !== 0);
});
EM_JS(int, web_message_open, (), { return Module.quorelPage.messageOpen() ? 1 : 0; });

// ---- Keys ---------------------------------------------------------------------------
// The page names a key by its KeyboardEvent.code: the physical key, whatever
// the keyboard layout, as the door's USB HID usages do.

struct KeyName {
    const char* code;
    std::uint16_t key;
};

constexpr KeyName kKeys[] = {
    {"Enter", kKeyReturn},          {"Escape", kKeyEscape},           {"Backspace", kKeyBackspace},
    {"Tab", kKeyTab},               {"Space", kKeySpace},             {"CapsLock", kKeyCapsLock},
    {"Pause", kKeyPause},           {"Insert", kKeyInsert},           {"Home", kKeyHome},
    {"PageUp", kKeyPageUp},         {"Delete", kKeyDelete},           {"End", kKeyEnd},
    {"PageDown", kKeyPageDown},     {"ArrowRight", kKeyRight},        {"ArrowLeft", kKeyLeft},
    {"ArrowDown", kKeyDown},        {"ArrowUp", kKeyUp},              {"NumpadDivide", kKeyKeypadDivide},
    {"NumpadMultiply", kKeyKeypadMultiply}, {"NumpadSubtract", kKeyKeypadMinus},
    {"NumpadAdd", kKeyKeypadPlus},  {"NumpadEnter", kKeyKeypadEnter}, {"NumpadDecimal", kKeyKeypadPeriod},
    {"ControlLeft", kKeyLeftCtrl},  {"ShiftLeft", kKeyLeftShift},     {"AltLeft", kKeyLeftAlt},
    {"ControlRight", kKeyRightCtrl}, {"ShiftRight", kKeyRightShift},  {"AltRight", kKeyRightAlt},
};

// Letters, digits, keypad digits and function keys follow a pattern; the
// rest come from kKeys. Returns kKeyNone for keys this backend does not name.
std::uint16_t keyForCode(const char* code) {
    const std::size_t n = std::strlen(code);
    if (n == 4 && std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z')
        return static_cast<std::uint16_t>(kKeyA + (code[3] - 'A'));
    if (n == 6 && std::strncmp(code, "Digit", 5) == 0 && code[5] >= '0' && code[5] <= '9')
        return static_cast<std::uint16_t>(code[5] == '0' ? kKey0 : kKey1 + (code[5] - '1'));
    if (n == 7 && std::strncmp(code, "Numpad", 6) == 0 && code[6] >= '0' && code[6] <= '9')
        return static_cast<std::uint16_t>(code[6] == '0' ? kKeyKeypad0 : kKeyKeypad1 + (code[6] - '1'));
    if ((n == 2 || n == 3) && code[0] == 'F' && code[1] >= '1' && code[1] <= '9') {
        if (n == 3 && (code[2] < '0' || code[2] > '9')) return kKeyNone;
        const int number = n == 2 ? code[1] - '0' : (code[1] - '0') * 10 + (code[2] - '0');
        return number <= 12 ? static_cast<std::uint16_t>(kKeyF1 + number - 1) : kKeyNone;
    }
    for (const KeyName& k : kKeys)
        if (std::strcmp(code, k.code) == 0) return k.key;
    return kKeyNone;
}

// ---- State --------------------------------------------------------------------------

enum PageEventKind { kPageKeyDown = 1, kPageKeyUp = 2, kPageExposed = 3, kPageClose = 4 };

struct WebState {
    bool windowOpen = false;
    int clientWidth = 0;
    int clientHeight = 0;
    // The frame in the canvas's byte order (RGBA in memory). Not cleared when
    // made: the first present of a size converts every row into it.
    std::unique_ptr<std::uint32_t[]> rgba;
    int rgbaWidth = 0;
    int rgbaHeight = 0;
    std::vector<RowRange> rows;       // the ranges handed to the page
    double framesAtLastPresent = -1;
    int boxDepth = 0;                // open message boxes
};
WebState g_web;

bool webDisplayInfo(DisplayInfo* out) {
    // A page always draws in 32-bit colour; the browser tells nothing of the
    // display's refresh, and animation frames pace the presentation anyway.
    out->bitsPerPixel = 32;
    out->refreshHz = 60;
    out->width = web_screen_width();
    out->height = web_screen_height();
    return true;
}

// The canvas keeps the client size: a page has no frame to drag.
bool webOpenWindow(const char* title, int, int, int clientWidth, int clientHeight, bool) {
    if (g_web.windowOpen) return false;  // one window, as on the desktop
    if (!web_open_window(title, clientWidth, clientHeight)) return false;
    g_web.windowOpen = true;
    g_web.clientWidth = clientWidth;
    g_web.clientHeight = clientHeight;
    g_web.framesAtLastPresent = -1;
    g_web.rgbaWidth = 0;  // a new canvas holds nothing yet
    g_web.rgbaHeight = 0;
    return true;
}

void webShowWindow(bool visible) {
    if (g_web.windowOpen) web_show_window(visible ? 1 : 0);
}

void webCloseWindow() {
    if (!g_web.windowOpen) return;
    web_close_window();
    g_web.windowOpen = false;
    g_web.clientWidth = 0;
    g_web.clientHeight = 0;
}

bool webWindowOpen() { return g_web.windowOpen; }

bool webClientSize(int* width, int* height) {
    if (!g_web.windowOpen) return false;
    *width = g_web.clientWidth;
    *height = g_web.clientHeight;
    return true;
}

bool webPollEvent(Event* out) {
    int fields[6] = {};
    char code[32] = {};
    while (web_next_event(fields, code, static_cast<int>(sizeof(code)))) {
        Event e;
        switch (fields[0]) {
            case kPageKeyDown:
            case kPageKeyUp: {
                // While a box is open its owner takes no keys.
                if (g_web.boxDepth > 0 || !g_web.windowOpen) continue;
                e.key = keyForCode(code);
                if (e.key == kKeyNone) continue;
                e.kind = fields[0] == kPageKeyDown ? EventKind::KeyDown : EventKind::KeyUp;
                e.repeat = fields[1] != 0;
                e.alt = fields[2] != 0;
                e.shift = fields[3] != 0;
                e.ctrl = fields[4] != 0;
                e.capsLock = fields[5] != 0;
                break;
            }
            case kPageExposed:
                e.kind = EventKind::Exposed;
                break;
            case kPageClose:
                e.kind = EventKind::CloseRequested;
                break;
            default:
                continue;
        }
        if (!g_web.windowOpen) continue;
        *out = e;
        return true;
    }
    return false;
}

// X8R8G8B8 (B, G, R, X in memory) to the canvas's R, G, B, A with A opaque:
// the top byte of X8R8G8B8 means nothing. A loop the compiler turns into
// vector shuffles.
void toCanvasOrder(const std::uint32_t* in, std::uint32_t* out, int count) {
    for (int x = 0; x < count; ++x) {
        const std::uint32_t p = in[x];
        out[x] = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
    }
}

// Lets the browser run until it has shown a frame since the previous present.
void waitForNextFrame() {
    if (web_frames_shown() == g_web.framesAtLastPresent) web_wait_frame();
    g_web.framesAtLastPresent = web_frames_shown();
}

// Puts the rows that changed on the canvas (converted into a frame buffer
// kept from one present to the next), then lets the browser run until it
// has shown a frame since the previous present: at most one present per
// display frame, and the page gets control at least once per present.
void webPresent(const std::uint32_t* pixels, int width, int height, int pitchPixels, const RowRange* changed,
                int changedCount) {
    if (!g_web.windowOpen) return;
    const RowRange all = {0, height};
    if (width != g_web.rgbaWidth || height != g_web.rgbaHeight) {
        // A new size: the page has nothing of this frame yet.
        g_web.rgba.reset(new (std::nothrow) std::uint32_t[static_cast<std::size_t>(width) * static_cast<std::size_t>(height)]);
        g_web.rgbaWidth = g_web.rgba ? width : 0;
        g_web.rgbaHeight = g_web.rgba ? height : 0;
        if (!g_web.rgba) {  // out of memory: nothing shown, as a lost frame, but the page still gets its turn
            waitForNextFrame();
            return;
        }
        changed = nullptr;
    }
    if (changed == nullptr) {
        changed = &all;
        changedCount = 1;
    }
    if (g_web.rows.size() < static_cast<std::size_t>(changedCount)) g_web.rows.resize(changedCount);
    int count = 0;
    for (int i = 0; i < changedCount; ++i) {
        const int top = changed[i].top < 0 ? 0 : changed[i].top;
        const int bottom = changed[i].bottom > height ? height : changed[i].bottom;
        if (top >= bottom) continue;
        for (int y = top; y < bottom; ++y)
            toCanvasOrder(pixels + static_cast<std::ptrdiff_t>(y) * pitchPixels,
                          g_web.rgba.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width), width);
        g_web.rows[count++] = {top, bottom};
    }
    static_assert(sizeof(RowRange) == 2 * sizeof(int), "the page reads the ranges as pairs of ints");
    web_show_rows(reinterpret_cast<const std::uint8_t*>(g_web.rgba.get()), width, height,
                  reinterpret_cast<const int*>(g_web.rows.data()), count);
    waitForNextFrame();
}

void webMessageBox(const char* text, const char* caption, bool warningIcon, void (*pump)(void* ctx), void* ctx) {
    // A box opened from inside another one's pump waits its turn: the page has
    // one dialog, and the inner box ends before the outer one goes on.
    ++g_web.boxDepth;
    web_show_message(text, caption, warningIcon ? 1 : 0);
    while (web_message_open()) {
        if (pump != nullptr) pump(ctx);
        emscripten_sleep(10);
    }
    --g_web.boxDepth;
}

std::uint64_t webNow() { return static_cast<std::uint64_t>(emscripten_get_now() * 1000.0); }

// Always yields to the browser, even for no time at all, so that a loop that
// sleeps keeps the page alive.
void webSleep(std::uint64_t us) {
    const std::uint64_t ms = (us + 999) / 1000;
    emscripten_sleep(static_cast<unsigned>(ms > 0x7FFFFFFF ? 0x7FFFFFFF : ms));
}

}  // namespace

const Backend& webBackend() {
    static const Backend kBackend = {
        webDisplayInfo, webOpenWindow, webShowWindow, webCloseWindow, webWindowOpen, webClientSize,
        webPollEvent,   webPresent,    webMessageBox, webNow,         webSleep,
    };
    return kBackend;
}

}  // namespace os
