// The SDL2 backend: the one real window, its events, presentation, the
// display's mode and the message box. The only file of the project that
// includes SDL.
#include <SDL.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

#include "os/backend.h"
#include "os/dialog.h"
#include "os/display_lost_sdl.h"

namespace os {
namespace {

struct Box {
    Uint32 windowId = 0;
    dialog::Layout layout;
    bool done = false;
    bool pressed = false;  // mouse button held down on OK
    bool dirty = true;
};

struct SdlState {
    bool initTried = false;
    bool videoReady = false;
    SDL_Window* window = nullptr;
    Uint32 windowId = 0;
    std::deque<Event> events;   // translated events of the main window
    std::vector<Box*> boxes;    // open message boxes, innermost last
    // A termination request (SIGINT, SIGTERM) arrived: boxes close at once,
    // and a window opened later is asked to close as soon as it exists.
    bool terminating = false;
};
SdlState g_sdl;

bool ensureVideo() {
    if (!g_sdl.initTried) {
        g_sdl.initTried = true;
        // Closing the window is the program's decision (WM_CLOSE), not SDL's.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        // Frames are plain pixels put on the window surface. An accelerated
        // window surface would make SDL destroy and recreate the native
        // window at the first present (to give it a GL context), so the
        // window the desktop and its tools saw first would vanish.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // A lost X display ends the program (display_lost_sdl.cpp): set before
        // SDL connects, so that a loss during its start-up is covered too, and
        // again after, in case SDL set a handler of its own meanwhile.
        x11::endOnDisplayLoss();
        g_sdl.videoReady = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (g_sdl.videoReady) {
            x11::endOnDisplayLoss();
            SDL_StopTextInput();  // characters come from the key table, not an input method
            std::atexit(SDL_Quit);
        }
    }
    return g_sdl.videoReady;
}

// Drivers with nobody in front of them: a message box could never be answered.
bool headlessDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver == nullptr || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0;
}

Box* findBox(Uint32 windowId) {
    for (Box* box : g_sdl.boxes)
        if (box->windowId == windowId) return box;
    return nullptr;
}

void blit(SDL_Window* window, const std::uint32_t* pixels, int width, int height, int pitchPixels) {
    if (pitchPixels > INT_MAX / 4) return;
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (target == nullptr) return;
    // The pixels are X8R8G8B8 (the top byte means nothing). When the window's
    // surface has the same size and colour layout, copy the rows directly:
    // SDL's blit would touch every pixel to fill in an alpha nobody shows.
    const SDL_PixelFormat* tf = target->format;
    if (width == target->w && height == target->h && tf->BytesPerPixel == 4 &&
        tf->Rmask == 0x00FF0000u && tf->Gmask == 0x0000FF00u && tf->Bmask == 0x000000FFu &&
        (!SDL_MUSTLOCK(target) || SDL_LockSurface(target) == 0)) {
        for (int y = 0; y < height; ++y) {
            std::memcpy(static_cast<std::uint8_t*>(target->pixels) + std::ptrdiff_t(y) * target->pitch,
                        pixels + std::ptrdiff_t(y) * pitchPixels, std::size_t(width) * 4);
        }
        if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
        SDL_UpdateWindowSurface(window);
        return;
    }
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(pixels), width, height, 32, pitchPixels * 4, SDL_PIXELFORMAT_RGB888);
    if (source == nullptr) return;
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    if (width == target->w && height == target->h)
        SDL_BlitSurface(source, nullptr, target, nullptr);
    else
        SDL_BlitScaled(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(window);
}

// SDL's scancodes are the USB HID usages the door reports.
constexpr bool sameKey(SDL_Scancode sdl, Key door) { return static_cast<int>(sdl) == static_cast<int>(door); }
static_assert(sameKey(SDL_SCANCODE_A, kKeyA) && sameKey(SDL_SCANCODE_0, kKey0) &&
                  sameKey(SDL_SCANCODE_F1, kKeyF1) && sameKey(SDL_SCANCODE_UP, kKeyUp) &&
                  sameKey(SDL_SCANCODE_KP_0, kKeyKeypad0) && sameKey(SDL_SCANCODE_RALT, kKeyRightAlt),
              "SDL scancodes are USB HID usages");

void queueKey(const SDL_KeyboardEvent& key) {
    const int scancode = key.keysym.scancode;
    if (scancode <= 0 || scancode > 0xFFFF) return;
    const Uint16 mod = key.keysym.mod;
    Event e;
    e.kind = key.type == SDL_KEYDOWN ? EventKind::KeyDown : EventKind::KeyUp;
    e.key = static_cast<std::uint16_t>(scancode);
    e.repeat = key.repeat != 0;
    e.alt = (mod & KMOD_ALT) != 0;
    e.shift = (mod & KMOD_SHIFT) != 0;
    e.ctrl = (mod & KMOD_CTRL) != 0;
    e.capsLock = (mod & KMOD_CAPS) != 0;
    g_sdl.events.push_back(e);
}

void boxEvent(Box& box, const SDL_Event& ev) {
    switch (ev.type) {
        case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_CLOSE) box.done = true;
            if (ev.window.event == SDL_WINDOWEVENT_EXPOSED) box.dirty = true;
            break;
        case SDL_KEYDOWN:
            switch (ev.key.keysym.scancode) {
                case SDL_SCANCODE_RETURN:
                case SDL_SCANCODE_KP_ENTER:
                case SDL_SCANCODE_SPACE:
                case SDL_SCANCODE_ESCAPE:
                    box.done = true;
                    break;
                default:
                    break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (ev.button.button == SDL_BUTTON_LEFT && box.layout.button.contains(ev.button.x, ev.button.y)) {
                box.pressed = true;
                box.dirty = true;
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (ev.button.button == SDL_BUTTON_LEFT && box.pressed) {
                box.pressed = false;
                box.dirty = true;
                if (box.layout.button.contains(ev.button.x, ev.button.y)) box.done = true;
            }
            break;
        default:
            break;
    }
}

void mainWindowEvent(const SDL_Event& ev) {
    // While a box is open its owner is disabled: its keys go nowhere. A close
    // request is still passed on; the Win32 layer holds it until the box ends.
    const bool disabled = !g_sdl.boxes.empty();
    if (ev.type == SDL_KEYDOWN || ev.type == SDL_KEYUP) {
        if (!disabled) queueKey(ev.key);
        return;
    }
    if (ev.type != SDL_WINDOWEVENT) return;
    Event e;
    switch (ev.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            e.kind = EventKind::CloseRequested;
            break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
            e.kind = EventKind::Exposed;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            e.kind = EventKind::Resized;
            e.width = ev.window.data1;
            e.height = ev.window.data2;
            break;
        default:
            return;
    }
    g_sdl.events.push_back(e);
}

Uint32 eventWindowId(const SDL_Event& ev) {
    switch (ev.type) {
        case SDL_WINDOWEVENT: return ev.window.windowID;
        case SDL_KEYDOWN:
        case SDL_KEYUP: return ev.key.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return ev.button.windowID;
        default: return 0;
    }
}

// Takes every waiting SDL event and routes it to its box or the main window.
void drainEvents() {
    if (!g_sdl.videoReady) return;
    SDL_Event ev;
    while (SDL_PollEvent(&ev) != 0) {
        if (ev.type == SDL_QUIT) {
            // A termination request (a signal): close the boxes, then ask the window to close.
            g_sdl.terminating = true;
            for (Box* box : g_sdl.boxes) box->done = true;
            if (g_sdl.window != nullptr) {
                Event e;
                e.kind = EventKind::CloseRequested;
                g_sdl.events.push_back(e);
            }
            continue;
        }
        const Uint32 id = eventWindowId(ev);
        if (id == 0) continue;
        if (Box* box = findBox(id)) {
            boxEvent(*box, ev);
        } else if (g_sdl.window != nullptr && id == g_sdl.windowId) {
            mainWindowEvent(ev);
        }
    }
}

bool sdlDisplayInfo(DisplayInfo* out) {
    if (!ensureVideo()) return false;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
    // A 24-bit-deep desktop stores 32 bits per pixel; what counts is the storage.
    const int bytes = SDL_BYTESPERPIXEL(mode.format);
    out->bitsPerPixel = bytes == 4 ? 32 : bytes == 2 ? 16 : static_cast<int>(SDL_BITSPERPIXEL(mode.format));
    out->refreshHz = mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    out->width = mode.w;
    out->height = mode.h;
    return true;
}

bool sdlOpenWindow(const char* title, int x, int y, int clientWidth, int clientHeight) {
    if (g_sdl.window != nullptr || !ensureVideo()) return false;
    const int sx = x == kDefaultPosition ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : x;
    const int sy = x == kDefaultPosition ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : y;
    // SDL refuses empty windows; an empty client area still gets one pixel.
    g_sdl.window = SDL_CreateWindow(title, sx, sy, std::max(1, clientWidth), std::max(1, clientHeight),
                                    SDL_WINDOW_HIDDEN);
    if (g_sdl.window == nullptr) return false;
    g_sdl.windowId = SDL_GetWindowID(g_sdl.window);
    g_sdl.events.clear();
    if (g_sdl.terminating) {
        Event e;
        e.kind = EventKind::CloseRequested;
        g_sdl.events.push_back(e);
    }
    return true;
}

void sdlShowWindow(bool visible) {
    if (g_sdl.window == nullptr) return;
    if (visible) {
        SDL_ShowWindow(g_sdl.window);
        SDL_RaiseWindow(g_sdl.window);
    } else {
        SDL_HideWindow(g_sdl.window);
    }
}

void sdlCloseWindow() {
    if (g_sdl.window == nullptr) return;
    SDL_DestroyWindow(g_sdl.window);
    g_sdl.window = nullptr;
    g_sdl.windowId = 0;
    g_sdl.events.clear();
}

bool sdlWindowOpen() { return g_sdl.window != nullptr; }

bool sdlClientSize(int* width, int* height) {
    if (g_sdl.window == nullptr) return false;
    SDL_GetWindowSize(g_sdl.window, width, height);
    return true;
}

bool sdlPollEvent(Event* out) {
    drainEvents();
    if (g_sdl.events.empty()) return false;
    *out = g_sdl.events.front();
    g_sdl.events.pop_front();
    return true;
}

void sdlPresent(const std::uint32_t* pixels, int width, int height, int pitchPixels) {
    if (g_sdl.window != nullptr) blit(g_sdl.window, pixels, width, height, pitchPixels);
}

void sdlMessageBox(const char* text, const char* caption, bool warningIcon, void (*pump)(void* ctx), void* ctx) {
    if (!ensureVideo() || headlessDriver() || g_sdl.terminating) return;
    Box box;
    box.layout = dialog::layout(text, warningIcon);
    SDL_Window* window = SDL_CreateWindow(caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          box.layout.width, box.layout.height, SDL_WINDOW_SHOWN);
    if (window == nullptr) return;
    box.windowId = SDL_GetWindowID(window);
    if (g_sdl.window != nullptr) SDL_SetWindowModalFor(window, g_sdl.window);
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
    g_sdl.boxes.push_back(&box);

    std::vector<std::uint32_t> pixels;
    while (!box.done) {
        drainEvents();
        if (box.done) break;
        if (pump != nullptr) pump(ctx);  // may open a box of its own, which runs to its end first
        if (box.dirty) {
            dialog::draw(box.layout, box.pressed, pixels);
            blit(window, pixels.data(), box.layout.width, box.layout.height, box.layout.width);
            box.dirty = false;
        }
        SDL_Delay(10);
    }
    g_sdl.boxes.erase(std::find(g_sdl.boxes.begin(), g_sdl.boxes.end(), &box));
    SDL_DestroyWindow(window);
}

std::uint64_t sdlNow() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

void sdlSleep(std::uint64_t us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

}  // namespace

const Backend& sdlBackend() {
    static const Backend kBackend = {
        sdlDisplayInfo, sdlOpenWindow, sdlShowWindow, sdlCloseWindow, sdlWindowOpen, sdlClientSize,
        sdlPollEvent,   sdlPresent,    sdlMessageBox, sdlNow,         sdlSleep,
    };
    return kBackend;
}

}  // namespace os
