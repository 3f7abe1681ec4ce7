// The SDL2 backend: the choice of a display, the one real window, its
// events, presentation at the window's size and the desktop's scale, the
// display's mode and the message box. With the other *_sdl.cpp files, the
// only code of the project that includes SDL.
#include <SDL.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "os/backend.h"
#include "os/dialog.h"
#include "os/display_lost_sdl.h"
#include "os/x11_sdl.h"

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
    // The desktop's scale, learnt with the first window: windows are this
    // much larger on the screen than the sizes the program asked for and sees.
    bool scaleKnown = false;
    double scale = 1.0;
    std::deque<Event> events;   // translated events of the main window
    std::vector<Box*> boxes;    // open message boxes, innermost last
    // A termination request (SIGINT, SIGTERM) arrived: boxes close at once,
    // and a window opened later is asked to close as soon as it exists.
    bool terminating = false;
    // The main window's surface holds the last frame shown in full, so a
    // frame that changed in a few rows can update just those. Any event
    // that may have spoilt or replaced the surface asks for a whole frame.
    bool surfaceCurrent = false;
    SDL_Surface* lastSurface = nullptr;
};
SdlState g_sdl;

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

bool socketExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The drivers that show a window to somebody, in SDL's own order, each only
// when the environment points at a display it could use. Left to itself SDL
// ends at its offscreen driver, and the program would run on where nobody
// sees it; the invisible drivers are used only when SDL_VIDEODRIVER names them.
std::string visibleDrivers() {
    std::string list;
    const auto add = [&list](const char* name) {
        if (!list.empty()) list += ',';
        list += name;
    };
    if (isSet("DISPLAY")) add("x11");
    // Without WAYLAND_DISPLAY a Wayland client connects to wayland-0.
    if (isSet("WAYLAND_DISPLAY") ||
        (isSet("XDG_RUNTIME_DIR") &&
         socketExists(std::string(std::getenv("XDG_RUNTIME_DIR")) + "/wayland-0")))
        add("wayland");
    // A console without a window system: the screen itself, through DRM.
    if (access("/dev/dri/card0", F_OK) == 0) add("KMSDRM");
    return list;
}

// One line on standard error when no display can be used: what was looked at
// and, when a driver was tried, why it failed.
void reportNoDisplay(bool tried) {
    std::string line = std::string(program_invocation_short_name) + ": no display found; looked at ";
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"}) {
        line += isSet(name) ? std::string(name) + "=" + std::getenv(name) : std::string(name) + " (not set)";
        line += ", ";
    }
    line += access("/dev/dri/card0", F_OK) == 0 ? "/dev/dri/card0" : "/dev/dri/card0 (none)";
    if (tried) line += std::string("; ") + SDL_GetError();
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

bool ensureVideo() {
    if (!g_sdl.initTried) {
        g_sdl.initTried = true;
        const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);  // also the environment's SDL_VIDEODRIVER
        if (asked == nullptr || *asked == '\0') {
            const std::string drivers = visibleDrivers();
            if (drivers.empty()) {
                reportNoDisplay(false);
                return false;
            }
            SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
        }
        // Closing the window is the program's decision (WM_CLOSE), not SDL's.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        // A lost X display ends the program (display_lost_sdl.cpp): set before
        // SDL connects, so that a loss during its start-up is covered too, and
        // again after, in case SDL set a handler of its own meanwhile.
        x11::endOnDisplayLoss();
        g_sdl.videoReady = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (!g_sdl.videoReady) reportNoDisplay(true);
        if (g_sdl.videoReady) {
            x11::endOnDisplayLoss();
            // Frames are plain pixels put on the window surface. On X11 an
            // accelerated window surface would make SDL destroy and recreate
            // the native window at the first present (to give it a GL
            // context), so the window the desktop and its tools saw first
            // would vanish. Wayland and DRM have no plain window surface:
            // there SDL's accelerated one is the only way to show pixels.
            const char* driver = SDL_GetCurrentVideoDriver();
            if (driver != nullptr && std::strcmp(driver, "x11") == 0)
                SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            SDL_StopTextInput();  // characters come from the key table, not an input method
            std::atexit(SDL_Quit);
            // After SDL_Quit is registered: the watch is told of a normal
            // exit before SDL closes the connection.
            wayland::watchConnection();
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

// Sizes between the program's units and the screen's pixels.
int toScreen(int size) { return static_cast<int>(std::lround(size * g_sdl.scale)); }
int fromScreen(int size) { return static_cast<int>(std::lround(size / g_sdl.scale)); }
int pointFromScreen(int coordinate) { return static_cast<int>(std::floor(coordinate / g_sdl.scale)); }

bool sameLayout(const SDL_PixelFormat* f) {
    return f->BytesPerPixel == 4 && f->Rmask == 0x00FF0000u && f->Gmask == 0x0000FF00u &&
           f->Bmask == 0x000000FFu;
}

// Each pixel becomes a factorX by factorY block of the target.
void replicate(const std::uint32_t* pixels, int width, int height, int pitchPixels, SDL_Surface* target,
               int factorX, int factorY) {
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* source = pixels + std::ptrdiff_t(y) * pitchPixels;
        auto* first = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(target->pixels) +
                                                       std::ptrdiff_t(y) * factorY * target->pitch);
        if (factorX == 1) {
            std::memcpy(first, source, std::size_t(width) * 4);
        } else {
            for (int x = 0; x < width; ++x)
                for (int k = 0; k < factorX; ++k) first[x * factorX + k] = source[x];
        }
        for (int k = 1; k < factorY; ++k)
            std::memcpy(reinterpret_cast<std::uint8_t*>(first) + std::ptrdiff_t(k) * target->pitch, first,
                        std::size_t(width) * factorX * 4);
    }
}

// Shows the frame over the whole window surface. The frame keeps its size
// when the window changes (as a Direct3D back buffer does); it is stretched:
// - same size: the rows are copied;
// - a whole multiple in both directions (a desktop at 2x, or a window the
//   user sized so): every pixel becomes an even block, as sharp as at 1x;
// - any other size (resized, maximised): bilinear. Nearest-neighbour at a
//   fractional ratio doubles some rows and columns and not others, so edges
//   step unevenly and shimmer as the objects turn; a slightly soft picture
//   that stays even is what a user would rather watch.
void blit(SDL_Window* window, const std::uint32_t* pixels, int width, int height, int pitchPixels) {
    if (pitchPixels > INT_MAX / 4) return;
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (target == nullptr || target->w <= 0 || target->h <= 0) return;
    // The pixels are X8R8G8B8 (the top byte means nothing). When the window's
    // surface has the same colour layout, write them directly: SDL's blit
    // would touch every pixel to fill in an alpha nobody shows.
    const bool direct = sameLayout(target->format);
    const bool whole = target->w % width == 0 && target->h % height == 0;
    if (direct && whole && (!SDL_MUSTLOCK(target) || SDL_LockSurface(target) == 0)) {
        replicate(pixels, width, height, pitchPixels, target, target->w / width, target->h / height);
        if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
        SDL_UpdateWindowSurface(window);
        return;
    }
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(pixels), width, height, 32, pitchPixels * 4, SDL_PIXELFORMAT_RGB888);
    if (source == nullptr) return;
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    if (width == target->w && height == target->h) {
        SDL_BlitSurface(source, nullptr, target, nullptr);
    } else if (direct && target->format->format == SDL_PIXELFORMAT_RGB888) {
        SDL_SoftStretchLinear(source, nullptr, target, nullptr);
    } else if (target->format->BytesPerPixel == 4) {
        // Another 32-bit layout: convert to it first, then filter.
        SDL_Surface* converted = SDL_ConvertSurface(source, target->format, 0);
        if (converted == nullptr || SDL_SoftStretchLinear(converted, nullptr, target, nullptr) != 0)
            SDL_BlitScaled(source, nullptr, target, nullptr);
        SDL_FreeSurface(converted);
    } else {
        // SDL filters only 32-bit pixels; a 16-bit window gets the nearest ones.
        SDL_BlitScaled(source, nullptr, target, nullptr);
    }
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
            if (ev.button.button == SDL_BUTTON_LEFT &&
                box.layout.button.contains(pointFromScreen(ev.button.x), pointFromScreen(ev.button.y))) {
                box.pressed = true;
                box.dirty = true;
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (ev.button.button == SDL_BUTTON_LEFT && box.pressed) {
                box.pressed = false;
                box.dirty = true;
                if (box.layout.button.contains(pointFromScreen(ev.button.x), pointFromScreen(ev.button.y)))
                    box.done = true;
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
    switch (ev.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            g_sdl.surfaceCurrent = false;
            break;
        default:
            break;
    }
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
            e.width = fromScreen(ev.window.data1);
            e.height = fromScreen(ev.window.data2);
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
    // A quit event may have been SDL's report of a broken Wayland connection:
    // that ends the program here, before a box or the window acts on it.
    wayland::endIfDisplayLost();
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

// Learns the desktop's scale from the first window (hidden still) and gives
// the window its size on the screen. On X11 SDL 2.26 scales nothing
// and reports no usable DPI, so the desktop's own setting is read: Xft.dpi,
// which desktops that scale set (and users set with xrdb), or GDK_SCALE. On
// Wayland the window is left at the compositor's scale 1 buffer (no
// SDL_WINDOW_ALLOW_HIGHDPI), and the compositor scales it itself.
void scaleWindow(SDL_Window* window, int width, int height) {
    if (!g_sdl.scaleKnown) {
        g_sdl.scaleKnown = true;
        const char* driver = SDL_GetCurrentVideoDriver();
        std::string resources;
        if (driver != nullptr && std::strcmp(driver, "x11") == 0)
            g_sdl.scale = x11::desktopScale(
                x11::desktopResources(window, &resources) ? resources.c_str() : nullptr, std::getenv("GDK_SCALE"));
    }
    if (g_sdl.scale != 1.0)
        SDL_SetWindowSize(window, std::max(1, toScreen(width)), std::max(1, toScreen(height)));
}

bool sdlOpenWindow(const char* title, int x, int y, int clientWidth, int clientHeight, bool resizable) {
    if (g_sdl.window != nullptr || !ensureVideo()) return false;
    const int sx = x == kDefaultPosition ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : x;
    const int sy = x == kDefaultPosition ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : y;
    // SDL refuses empty windows; an empty client area still gets one pixel.
    // Created hidden, so that it can take the desktop's scale before it shows.
    g_sdl.window = SDL_CreateWindow(title, sx, sy, std::max(1, clientWidth), std::max(1, clientHeight),
                                    SDL_WINDOW_HIDDEN | (resizable ? SDL_WINDOW_RESIZABLE : 0));
    if (g_sdl.window == nullptr) return false;
    wayland::watchDisplay(g_sdl.window);
    scaleWindow(g_sdl.window, clientWidth, clientHeight);
    g_sdl.windowId = SDL_GetWindowID(g_sdl.window);
    g_sdl.events.clear();
    g_sdl.surfaceCurrent = false;
    g_sdl.lastSurface = nullptr;
    if (g_sdl.terminating) {
        Event e;
        e.kind = EventKind::CloseRequested;
        g_sdl.events.push_back(e);
    }
    return true;
}

void sdlShowWindow(bool visible) {
    if (g_sdl.window == nullptr) return;
    g_sdl.surfaceCurrent = false;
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
    g_sdl.surfaceCurrent = false;
    g_sdl.lastSurface = nullptr;
    g_sdl.events.clear();
}

bool sdlWindowOpen() { return g_sdl.window != nullptr; }

bool sdlClientSize(int* width, int* height) {
    if (g_sdl.window == nullptr) return false;
    int w = 0, h = 0;
    SDL_GetWindowSize(g_sdl.window, &w, &h);
    *width = fromScreen(w);
    *height = fromScreen(h);
    return true;
}

bool sdlPollEvent(Event* out) {
    drainEvents();
    if (g_sdl.events.empty()) return false;
    *out = g_sdl.events.front();
    g_sdl.events.pop_front();
    return true;
}

// Copies only the changed rows into a window surface of the frame's own size
// and layout, and has only those shown; false when that cannot be done.
bool blitRows(SDL_Window* window, const std::uint32_t* pixels, int width, int height, int pitchPixels,
              const RowRange* changed, int changedCount) {
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (target == nullptr || target != g_sdl.lastSurface || target->w != width || target->h != height ||
        !sameLayout(target->format) || SDL_MUSTLOCK(target))
        return false;
    if (changedCount == 0) return true;  // the window already shows this frame
    SDL_Rect rects[64];
    if (changedCount > 64) return false;
    for (int i = 0; i < changedCount; ++i) {
        const int top = std::max(changed[i].top, 0), bottom = std::min(changed[i].bottom, height);
        if (top >= bottom) return false;
        for (int y = top; y < bottom; ++y)
            std::memcpy(static_cast<std::uint8_t*>(target->pixels) + std::ptrdiff_t(y) * target->pitch,
                        pixels + std::ptrdiff_t(y) * pitchPixels, std::size_t(width) * 4);
        rects[i] = {0, top, width, bottom - top};
    }
    return SDL_UpdateWindowSurfaceRects(window, rects, changedCount) == 0;
}

void sdlPresent(const std::uint32_t* pixels, int width, int height, int pitchPixels, const RowRange* changed,
                int changedCount) {
    if (g_sdl.window == nullptr) return;
    // A minimised window shows nothing: the frame would be drawn for nobody.
    if ((SDL_GetWindowFlags(g_sdl.window) & SDL_WINDOW_MINIMIZED) != 0) {
        g_sdl.surfaceCurrent = false;
        return;
    }
    if (changed != nullptr && g_sdl.surfaceCurrent &&
        blitRows(g_sdl.window, pixels, width, height, pitchPixels, changed, changedCount))
        return;
    blit(g_sdl.window, pixels, width, height, pitchPixels);
    g_sdl.lastSurface = SDL_GetWindowSurface(g_sdl.window);
    g_sdl.surfaceCurrent = g_sdl.lastSurface != nullptr;
}

void sdlMessageBox(const char* text, const char* caption, bool warningIcon, void (*pump)(void* ctx), void* ctx) {
    if (!ensureVideo() || headlessDriver() || g_sdl.terminating) return;
    Box box;
    box.layout = dialog::layout(text, warningIcon);
    SDL_Window* window = SDL_CreateWindow(caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          box.layout.width, box.layout.height, SDL_WINDOW_HIDDEN);
    if (window == nullptr) return;
    wayland::watchDisplay(window);
    scaleWindow(window, box.layout.width, box.layout.height);
    if (g_sdl.scale != 1.0) SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    SDL_ShowWindow(window);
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
