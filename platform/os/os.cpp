// Backend selection and dispatch.
#include "os/os.h"

#include "os/backend.h"

namespace os {
namespace {

// Not owned: an installed Backend must outlive every later call made through it.
const Backend* g_backend = nullptr;  // null until the first call: the window backend

// The backend with a real window: SDL on the desktop; in a browser the page.
const Backend& windowBackend() {
#if defined(__EMSCRIPTEN__)
    // Chosen by the preprocessor, so each build refers only to the backend it links.
    return webBackend();
#else
    return sdlBackend();
#endif
}

// Keeps the address of the returned reference, so a backend function must return an object that
// lasts, not a temporary.
const Backend& backend() {
    if (g_backend == nullptr) g_backend = &windowBackend();
    return *g_backend;
}

}  // namespace

// Null makes the next backend() call choose the window backend again. No state moves between
// backends, hence the rule to switch before a window opens.
void useBackend(const Backend* chosen) { g_backend = chosen; }

bool displayInfo(DisplayInfo* out) { return out != nullptr && backend().displayInfo(out); }

bool openWindow(const char* title, int x, int y, int clientWidth, int clientHeight, bool resizable) {
    // Backends get an empty title, never null.
    return backend().openWindow(title != nullptr ? title : "", x, y, clientWidth, clientHeight, resizable);
}

void showWindow(bool visible) { backend().showWindow(visible); }
void closeWindow() { backend().closeWindow(); }
bool windowOpen() { return backend().windowOpen(); }
bool clientSize(int* width, int* height) {
    return width != nullptr && height != nullptr && backend().clientSize(width, height);
}
bool pollEvent(Event* out) { return out != nullptr && backend().pollEvent(out); }

void present(const std::uint32_t* pixels, int width, int height, int pitchPixels, const RowRange* changed,
             int changedCount) {
    // Pitch counts pixels, not bytes: with width 640, a pitch of 704 starts row y at y * 704,
    // while 639 would overlap rows and is dropped.
    if (pixels == nullptr || width <= 0 || height <= 0 || pitchPixels < width) return;
    // A negative count falls back to null, a full redraw; a count of 0 with a list still means
    // nothing changed.
    if (changed != nullptr && changedCount < 0) changed = nullptr;
    backend().present(pixels, width, height, pitchPixels, changed, changedCount);
}

void messageBox(const char* text, const char* caption, void (*pump)(void* ctx), void* ctx) {
    messageBox(text, caption, false, pump, ctx);
}

void messageBox(const char* text, const char* caption, bool warningIcon, void (*pump)(void* ctx),
                void* ctx) {
    backend().messageBox(text != nullptr ? text : "", caption != nullptr ? caption : "", warningIcon,
                         pump, ctx);
}

std::uint64_t nowMicroseconds() { return backend().nowMicroseconds(); }
void sleepMicroseconds(std::uint64_t us) { backend().sleepMicroseconds(us); }

}  // namespace os
