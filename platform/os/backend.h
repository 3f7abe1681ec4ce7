// The implementations behind os.h. os.cpp forwards every call to the chosen
// one: the SDL backend (the page in the WebAssembly build) unless another
// was installed, such as the null backend (os_null.h).
#pragma once

#include <cstdint>

#include "os/os.h"

namespace os {

struct Backend {
    bool (*displayInfo)(DisplayInfo* out);
    bool (*openWindow)(const char* title, int x, int y, int clientWidth, int clientHeight,
                       bool resizable);
    void (*showWindow)(bool visible);
    void (*closeWindow)();
    bool (*windowOpen)();
    bool (*clientSize)(int* width, int* height);
    bool (*pollEvent)(Event* out);
    void (*present)(const std::uint32_t* pixels, int width, int height, int pitchPixels,
                    const RowRange* changed, int changedCount);
    void (*messageBox)(const char* text, const char* caption, bool warningIcon,
                       void (*pump)(void* ctx), void* ctx);
    std::uint64_t (*nowMicroseconds)();
    void (*sleepMicroseconds)(std::uint64_t us);
};

const Backend& sdlBackend();  // os_sdl.cpp (desktop builds)
const Backend& webBackend();  // os_web.cpp (the WebAssembly build, in place of SDL)
// Makes every later call use `chosen`; null goes back to the window backend
// (SDL, or the page in the WebAssembly build).
// Must be called before the first window is opened.
void useBackend(const Backend* chosen);

}  // namespace os
