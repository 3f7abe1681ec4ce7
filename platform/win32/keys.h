// The keyboard tables of the Win32 stand-in: from the keys the OS door
// reports to virtual keys, scan codes and the characters keys type.
#pragma once

#include <cstdint>

namespace win32 {

// Windows virtual-key code of a key of the OS door (os::Key, a USB HID
// usage); 0 for keys this layer does not map. Keypad keys map as with Num
// Lock on.
std::uint32_t virtualKeyForKey(std::uint16_t key);
// PC set-1 scan code of a key of the OS door, with 0x100 set for keys that
// carry the extended-key prefix (arrows, Insert/Delete/Home/End/Page keys,
// keypad / and Enter, right Ctrl and Alt); 0 when unknown.
std::uint32_t scanCodeForKey(std::uint16_t key);
// The character a key types on a US layout, as WM_CHAR carries it (Return is
// '\r', Escape 0x1B, Ctrl+letter the control code); 0 for keys that type none.
char characterForKey(std::uint32_t virtualKey, bool shift, bool ctrl, bool capsLock = false);

}  // namespace win32
