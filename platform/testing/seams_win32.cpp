// The operating-system and Win32 half of the test seams.
#include "testing/seams.h"

#include "os/os.h"
#include "win32/state.h"

namespace seams {

void useNullBackend() { os::null::install(); }

void useSdlBackend() { os::null::uninstall(); }

const std::vector<MessageBoxRecord>& messageBoxes() { return os::null::record().boxes; }

void clearMessageBoxes() { os::null::record().boxes.clear(); }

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

PresentRecord presentRecord() {
    const os::null::Record& r = os::null::record();
    return {r.presents, r.presentWidth, r.presentHeight, r.sleeps, r.sleptMicroseconds};
}

void resetWin32() {
    win32::reset();
    os::null::reset();
}

}  // namespace seams
