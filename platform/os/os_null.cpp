// The null backend: no window system. Tests queue events through the seams,
// the clock moves only when a test advances it, and nothing is ever shown:
// what would have been is recorded.
#include <algorithm>
#include <deque>

#include "os/backend.h"
#include "os/os_null.h"

namespace os {
namespace {

struct NullState {
    bool windowOpen = false;
    bool visible = false;
    int clientWidth = 0;
    int clientHeight = 0;
    std::uint64_t clockMicroseconds = 0;
    std::deque<Event> events;
    bool keepFrames = false;
    bool (*modalRound)(int, void*) = nullptr;
    void* modalContext = nullptr;
    null::Record record;
};
NullState g_null;

bool nullDisplayInfo(DisplayInfo* out) {
    out->bitsPerPixel = 32;
    out->refreshHz = 60;
    out->width = 1024;
    out->height = 768;
    return true;
}

bool nullOpenWindow(const char*, int, int, int clientWidth, int clientHeight, bool) {
    if (g_null.windowOpen) return false;  // one window at a time, as with SDL
    g_null.windowOpen = true;
    g_null.visible = false;
    g_null.clientWidth = clientWidth;
    g_null.clientHeight = clientHeight;
    return true;
}

void nullShowWindow(bool visible) { g_null.visible = visible; }

void nullCloseWindow() {
    g_null.windowOpen = false;
    g_null.visible = false;
    g_null.clientWidth = 0;
    g_null.clientHeight = 0;
    g_null.events.clear();
}

bool nullWindowOpen() { return g_null.windowOpen; }

bool nullClientSize(int* width, int* height) {
    if (!g_null.windowOpen) return false;
    *width = g_null.clientWidth;
    *height = g_null.clientHeight;
    return true;
}

bool nullPollEvent(Event* out) {
    if (g_null.events.empty()) return false;
    *out = g_null.events.front();
    g_null.events.pop_front();
    return true;
}

void nullPresent(const std::uint32_t* pixels, int width, int height, int pitchPixels, const RowRange* changed,
                 int changedCount) {
    null::Record& r = g_null.record;
    ++r.presents;
    const bool sameSize = r.presentWidth == width && r.presentHeight == height;
    r.presentWidth = width;
    r.presentHeight = height;
    if (!g_null.keepFrames) return;
    const std::size_t size = std::size_t(width) * std::size_t(height);
    r.frame.resize(size);
    for (int y = 0; y < height; ++y)
        std::copy_n(pixels + std::ptrdiff_t(y) * pitchPixels, width, r.frame.begin() + std::ptrdiff_t(y) * width);
    // The window takes only the rows said to have changed, as a window that
    // kept the last frame does; a new size starts it over.
    if (changed == nullptr || !sameSize || r.shown.size() != size) {
        r.shown = r.frame;
        r.changedRows = height;
        return;
    }
    r.changedRows = 0;
    for (int i = 0; i < changedCount; ++i) {
        const int top = std::max(changed[i].top, 0), bottom = std::min(changed[i].bottom, height);
        if (top >= bottom) continue;
        r.changedRows += bottom - top;
        std::copy(r.frame.begin() + std::ptrdiff_t(top) * width, r.frame.begin() + std::ptrdiff_t(bottom) * width,
                  r.shown.begin() + std::ptrdiff_t(top) * width);
    }
}

// Headless: nobody could answer a box, so it closes at once, unless a test
// scripts the rounds of its modal loop.
void nullMessageBox(const char* text, const char* caption, bool warningIcon, void (*pump)(void*),
                    void* ctx) {
    g_null.record.boxes.push_back({text, caption, warningIcon});
    if (g_null.modalRound == nullptr) return;
    bool (*round)(int, void*) = g_null.modalRound;
    void* roundContext = g_null.modalContext;
    for (int i = 0; i < null::kMaxModalRounds; ++i) {
        if (pump != nullptr) pump(ctx);
        if (!round(i, roundContext)) return;
    }
}

std::uint64_t nullNow() { return g_null.clockMicroseconds; }

// Sleeping does not move the scripted clock: only the test decides time.
void nullSleep(std::uint64_t us) {
    ++g_null.record.sleeps;
    g_null.record.sleptMicroseconds += us;
}

const Backend kNullBackend = {
    nullDisplayInfo, nullOpenWindow, nullShowWindow, nullCloseWindow, nullWindowOpen,
    nullClientSize,  nullPollEvent,  nullPresent,    nullMessageBox,  nullNow,
    nullSleep,
};

}  // namespace

namespace null {

void install() { useBackend(&kNullBackend); }

void uninstall() { useBackend(nullptr); }

Record& record() { return g_null.record; }

void keepFrames(bool on) { g_null.keepFrames = on; }

void pushEvent(const Event& event) {
    if (!g_null.windowOpen) return;
    g_null.events.push_back(event);
}

void advanceClockMicroseconds(std::uint64_t us) { g_null.clockMicroseconds += us; }

void setModalRounds(bool (*round)(int, void*), void* ctx) {
    g_null.modalRound = round;
    g_null.modalContext = ctx;
}

void reset() {
    nullCloseWindow();
    setModalRounds(nullptr, nullptr);
    g_null.record = Record();
}

}  // namespace null
}  // namespace os
