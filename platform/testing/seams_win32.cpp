// The operating-system and Win32 half of the test seams.
#include "seams.h"

#include "os/os.h"
#include "os/os_null.h"
#include "win32/keys.h"
#include "win32/state.h"

namespace seams {

void useNullBackend() { os::null::install(); }

void useSdlBackend() { os::null::uninstall(); }

std::vector<MessageBoxRecord> messageBoxes() {
    std::vector<MessageBoxRecord> boxes;
    for (const os::null::Box& b : os::null::record().boxes) boxes.push_back({b.text, b.caption, b.warningIcon});
    return boxes;
}

void clearMessageBoxes() { os::null::record().boxes.clear(); }

namespace {

// The key of the OS door that types a virtual key: the first usage that maps
// to it (the main-block key before its keypad or right-hand twin).
std::uint16_t keyForVirtualKey(std::uint32_t virtualKey) {
    if (virtualKey == 0) return os::kKeyNone;
    for (std::uint16_t key = 1; key < 256; ++key)
        if (win32::virtualKeyForKey(key) == virtualKey) return key;
    return os::kKeyNone;
}

}  // namespace

void injectKey(std::uint32_t virtualKey, bool down, bool alt, bool repeat) {
    os::Event e;
    e.kind = down ? os::EventKind::KeyDown : os::EventKind::KeyUp;
    e.key = keyForVirtualKey(virtualKey);
    e.repeat = down && repeat;
    e.alt = alt;
    os::null::pushEvent(e);
}

void injectClose() {
    os::Event e;
    e.kind = os::EventKind::CloseRequested;
    os::null::pushEvent(e);
}

void advanceClockMs(std::uint32_t ms) {
    os::null::advanceClockMicroseconds(static_cast<std::uint64_t>(ms) * 1000);
}

PresentRecord presentRecord() {
    const os::null::Record& r = os::null::record();
    return {r.presents, r.presentWidth, r.presentHeight, r.sleeps, r.sleptMicroseconds};
}

void resetWin32() {
    win32::reset();
    os::null::reset();
}

}  // namespace seams
