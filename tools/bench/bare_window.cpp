// quorel-bare-window: the reference the demo's start-up and running costs
// are measured against (measure-demo.sh). The least a program can do to show
// the demo's picture through SDL2: a window of the demo's client size, opened
// with the hints the demo's platform layer gives SDL, whose plain window
// surface (no accelerated framebuffer) is filled and presented once every
// 1/60 s. It ends on Escape or when the window is closed.
//
// It deliberately does nothing else: no Win32 layer, no device, no files.
// Whatever the demo takes beyond this is the demo's own cost.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kWidth = 792;   // the demo's client area: an 800x600 window less its frame
constexpr int kHeight = 566;
constexpr Uint64 kFramesPerSecond = 60;

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// The same driver choice and hints as the demo's SDL backend: the visible
// drivers only, closing the window left to the program, and on X11 the
// plain window surface rather than SDL's accelerated one.
void setHints() {
    if (!isSet("SDL_VIDEODRIVER")) {
        if (isSet("DISPLAY"))
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        else if (isSet("WAYLAND_DISPLAY"))
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
    }
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
}

// One frame: the whole surface filled with a colour that changes with the
// frame, so every frame really writes every pixel.
void fill(SDL_Surface* surface, Uint64 frame) {
    const Uint32 colour = SDL_MapRGB(surface->format, Uint8(frame * 3), Uint8(64 + frame), 160);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    for (int y = 0; y < surface->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + std::ptrdiff_t(y) * surface->pitch);
        if (surface->format->BytesPerPixel == 4) {
            for (int x = 0; x < surface->w; ++x) row[x] = colour;
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

}  // namespace

int main(int, char**) {
    setHints();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "quorel-bare-window: %s\n", SDL_GetError());
        return 1;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "x11") == 0)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_StopTextInput();  // as the demo: keys, not an input method's text
    SDL_Window* window = SDL_CreateWindow("Quorel bare window", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          kWidth, kHeight, SDL_WINDOW_RESIZABLE);
    if (window == nullptr) {
        std::fprintf(stderr, "quorel-bare-window: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    const Uint64 ticksPerSecond = SDL_GetPerformanceFrequency();
    const Uint64 start = SDL_GetPerformanceCounter();
    bool running = true;
    for (Uint64 frame = 0; running; ++frame) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev) != 0) {
            if (ev.type == SDL_QUIT ||
                (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_CLOSE) ||
                (ev.type == SDL_KEYDOWN && ev.key.keysym.scancode == SDL_SCANCODE_ESCAPE))
                running = false;
        }
        if (!running) break;
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface != nullptr) {
            fill(surface, frame);
            SDL_UpdateWindowSurface(window);
        }
        // Paced to whole 1/60 s steps from the start, as a display's refresh would.
        const Uint64 due = start + (frame + 1) * ticksPerSecond / kFramesPerSecond;
        const Uint64 now = SDL_GetPerformanceCounter();
        if (due > now) SDL_Delay(Uint32((due - now) * 1000 / ticksPerSecond));
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
