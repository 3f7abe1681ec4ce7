// The keyboard tables of the Win32 stand-in.
#include "win32/keys.h"

#include <windows.h>

#include "os/os.h"

namespace win32 {
namespace {

// Sits just above the 8-bit scan code, so both travel in one value. queueKey copies the low byte
// into lParam bits 16-23 and turns this flag into bit 24, so changing it here means changing it
// there.
constexpr std::uint32_t kExtended = 0x100;

// Works from the virtual key, so keys sharing one get the same answer here; scanCodeForKey puts
// back the prefix that tells some of them apart.
std::uint32_t scanCodeForVirtualKey(std::uint32_t vk) {
    // Letter rows of the PC keyboard, in virtual-key (alphabetical) order.
    static const std::uint8_t kLetters[26] = {
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A-M
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N-Z
    };
    // Keypad 0-9 share their codes with the navigation block; Num Lock decides.
    static const std::uint8_t kKeypadDigits[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                   0x4C, 0x4D, 0x47, 0x48, 0x49};
    if (vk >= 'A' && vk <= 'Z') return kLetters[vk - 'A'];
    // The number row runs 1 to 9 and then 0, so '9' gives 0x0A and '0' needs its own line for
    // 0x0B.
    if (vk >= '1' && vk <= '9') return 0x02 + (vk - '1');
    if (vk == '0') return 0x0B;
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return kKeypadDigits[vk - VK_NUMPAD0];
    // Only F1 to F10 are consecutive (F10 is 0x3B + 9 = 0x44); F11 and F12 lie outside the run and
    // have their own cases.
    if (vk >= VK_F1 && vk <= VK_F1 + 9) return 0x3B + (vk - VK_F1);
    switch (vk) {
        case VK_ESCAPE: return 0x01;
        case VK_BACK: return 0x0E;
        case VK_TAB: return 0x0F;
        case VK_RETURN: return 0x1C;
        case VK_CONTROL: return 0x1D;
        case VK_SHIFT: return 0x2A;
        case VK_MENU: return 0x38;
        case VK_SPACE: return 0x39;
        case VK_CAPITAL: return 0x3A;
        case VK_F1 + 10: return 0x57;  // F11
        case VK_F12: return 0x58;
        case VK_MULTIPLY: return 0x37;
        case VK_SUBTRACT: return 0x4A;
        case VK_ADD: return 0x4E;
        case VK_DECIMAL: return 0x53;
        case VK_DIVIDE: return kExtended | 0x35;
        // These low bytes repeat those of the keypad digits, and only the prefix separates them:
        // Home is 0x147, keypad 7 is 0x47.
        case VK_HOME: return kExtended | 0x47;
        case VK_UP: return kExtended | 0x48;
        case VK_PRIOR: return kExtended | 0x49;
        case VK_LEFT: return kExtended | 0x4B;
        case VK_RIGHT: return kExtended | 0x4D;
        case VK_END: return kExtended | 0x4F;
        case VK_DOWN: return kExtended | 0x50;
        case VK_NEXT: return kExtended | 0x51;
        case VK_INSERT: return kExtended | 0x52;
        case VK_DELETE: return kExtended | 0x53;
        default: return 0;
    }
}

}  // namespace

// The range tests rely on os::Key numbering letters, 1-9, F1-F12 and keypad 1-9 consecutively.
// Both zeros are handled in the switch, because a USB HID usage table places 0 after 9 while the
// virtual keys place it before 1.
std::uint32_t virtualKeyForKey(std::uint16_t key) {
    if (key >= os::kKeyA && key <= os::kKeyA + 25) return 'A' + (key - os::kKeyA);
    if (key >= os::kKey1 && key <= os::kKey1 + 8) return '1' + (key - os::kKey1);
    if (key >= os::kKeyF1 && key <= os::kKeyF1 + 11) return VK_F1 + (key - os::kKeyF1);
    if (key >= os::kKeyKeypad1 && key <= os::kKeyKeypad1 + 8) return VK_NUMPAD0 + 1 + (key - os::kKeyKeypad1);
    switch (key) {
        case os::kKey0: return '0';
        case os::kKeyReturn: return VK_RETURN;
        case os::kKeyEscape: return VK_ESCAPE;
        case os::kKeyBackspace: return VK_BACK;
        case os::kKeyTab: return VK_TAB;
        case os::kKeySpace: return VK_SPACE;
        case os::kKeyCapsLock: return VK_CAPITAL;
        case os::kKeyPause: return VK_PAUSE;
        case os::kKeyInsert: return VK_INSERT;
        case os::kKeyHome: return VK_HOME;
        case os::kKeyPageUp: return VK_PRIOR;
        case os::kKeyDelete: return VK_DELETE;
        case os::kKeyEnd: return VK_END;
        case os::kKeyPageDown: return VK_NEXT;
        case os::kKeyRight: return VK_RIGHT;
        case os::kKeyLeft: return VK_LEFT;
        case os::kKeyDown: return VK_DOWN;
        case os::kKeyUp: return VK_UP;
        case os::kKeyKeypadDivide: return VK_DIVIDE;
        case os::kKeyKeypadMultiply: return VK_MULTIPLY;
        case os::kKeyKeypadMinus: return VK_SUBTRACT;
        case os::kKeyKeypadPlus: return VK_ADD;
        case os::kKeyKeypadEnter: return VK_RETURN;
        case os::kKeyKeypad0: return VK_NUMPAD0;
        case os::kKeyKeypadPeriod: return VK_DECIMAL;
        // Left and right merge into the generic code; for Ctrl and Alt the side survives only in
        // the extended bit of the scan code.
        case os::kKeyLeftCtrl:
        case os::kKeyRightCtrl: return VK_CONTROL;
        case os::kKeyLeftShift:
        case os::kKeyRightShift: return VK_SHIFT;
        case os::kKeyLeftAlt:
        case os::kKeyRightAlt: return VK_MENU;
        // queueKey drops a key that yields 0, so the program gets no message for it.
        default: return 0;
    }
}

std::uint32_t scanCodeForKey(std::uint16_t key) {
    const std::uint32_t scan = scanCodeForVirtualKey(virtualKeyForKey(key));
    // Keys that share their virtual key with a main-block twin but carry the prefix.
    const bool twin = key == os::kKeyKeypadEnter || key == os::kKeyRightCtrl || key == os::kKeyRightAlt;
    // The zero test keeps an unknown key at 0 instead of a bare 0x100. Right Ctrl becomes 0x11D
    // while left Ctrl stays 0x1D.
    return scan != 0 && twin ? scan | kExtended : scan;
}

// A result of 0 makes TranslateMessage post no character message.
char characterForKey(std::uint32_t vk, bool shift, bool ctrl, bool capsLock) {
    if (vk >= 'A' && vk <= 'Z') {
        // Ctrl overrides Shift and Caps Lock: Ctrl+C gives 3 either way.
        if (ctrl) return static_cast<char>(vk - 'A' + 1);
        // The inequality is an exclusive or: Shift and Caps Lock together cancel out and give
        // lower case.
        return static_cast<char>((shift != capsLock) ? vk : vk - 'A' + 'a');
    }
    // Must stay below the letter branch, or the control codes would be lost.
    if (ctrl) return 0;  // Ctrl with a digit or symbol types nothing on a US layout
    // The string is indexed by digit value, so it starts with the symbol over 0; Shift+2 picks
    // index 2, '@'.
    if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : static_cast<char>(vk);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return static_cast<char>('0' + (vk - VK_NUMPAD0));
    switch (vk) {
        case VK_SPACE: return ' ';
        case VK_RETURN: return '\r';
        case VK_BACK: return '\b';
        case VK_TAB: return '\t';
        case VK_ESCAPE: return 0x1B;
        case VK_MULTIPLY: return '*';
        case VK_ADD: return '+';
        case VK_SUBTRACT: return '-';
        case VK_DECIMAL: return '.';
        case VK_DIVIDE: return '/';
        default: return 0;
    }
}

}  // namespace win32
