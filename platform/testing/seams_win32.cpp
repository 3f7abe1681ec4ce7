// The Win32 half of the test seams.
#include "testing/seams.h"

#include "os/os.h"
#include "os/os_null.h"
#include "win32/state.h"

namespace seams {

void recordMessageBoxes(bool on) { win32::g_win32.recordBoxes = on; }

const std::vector<MessageBoxRecord>& messageBoxes() { return win32::g_win32.boxes; }

void clearMessageBoxes() { win32::g_win32.boxes.clear(); }

void injectKey(std::uint32_t virtualKey, bool down, bool alt, bool repeat) {
    os::Event e;
    e.kind = down ? os::EventKind::KeyDown : os::EventKind::KeyUp;
    e.virtualKey = virtualKey;
    e.scanCode = os::scanCodeForVirtualKey(virtualKey);
    e.repeat = down && repeat;
    e.alt = alt;
    e.character = os::characterForKey(virtualKey, false, false);
    e.printable = e.character != 0;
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

void resetWin32() {
    win32::reset();
    os::null::reset();
}

}  // namespace seams
