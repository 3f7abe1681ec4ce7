// Backend selection and dispatch, and the keyboard tables both backends share.
#include "os/os.h"

#include <windows.h>

#include "os/backend.h"

namespace os {
namespace {

const Backend* g_backend = nullptr;  // null until the first call: SDL

const Backend& backend() {
    if (g_backend == nullptr) g_backend = &sdlBackend();
    return *g_backend;
}

}  // namespace

void useBackend(const Backend* chosen) { g_backend = chosen; }

bool displayInfo(DisplayInfo* out) { return out != nullptr && backend().displayInfo(out); }

bool openWindow(const char* title, int x, int y, int clientWidth, int clientHeight) {
    return backend().openWindow(title != nullptr ? title : "", x, y, clientWidth, clientHeight);
}

void showWindow(bool visible) { backend().showWindow(visible); }
void closeWindow() { backend().closeWindow(); }
bool windowOpen() { return backend().windowOpen(); }
bool clientSize(int* width, int* height) {
    return width != nullptr && height != nullptr && backend().clientSize(width, height);
}
bool pollEvent(Event* out) { return out != nullptr && backend().pollEvent(out); }

void present(const std::uint32_t* pixels, int width, int height, int pitchPixels) {
    if (pixels == nullptr || width <= 0 || height <= 0 || pitchPixels < width) return;
    backend().present(pixels, width, height, pitchPixels);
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

// ---- Keyboard tables -------------------------------------------------------------

std::uint32_t scanCodeForVirtualKey(std::uint32_t vk) {
    constexpr std::uint32_t kExtended = 0x100;
    // Letter rows of the PC keyboard, in virtual-key (alphabetical) order.
    static const std::uint8_t kLetters[26] = {
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A-M
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N-Z
    };
    // Keypad 0-9 share their codes with the navigation block; Num Lock decides.
    static const std::uint8_t kKeypadDigits[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                   0x4C, 0x4D, 0x47, 0x48, 0x49};
    if (vk >= 'A' && vk <= 'Z') return kLetters[vk - 'A'];
    if (vk >= '1' && vk <= '9') return 0x02 + (vk - '1');
    if (vk == '0') return 0x0B;
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return kKeypadDigits[vk - VK_NUMPAD0];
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

char characterForKey(std::uint32_t vk, bool shift, bool ctrl, bool capsLock) {
    if (vk >= 'A' && vk <= 'Z') {
        if (ctrl) return static_cast<char>(vk - 'A' + 1);
        return static_cast<char>((shift != capsLock) ? vk : vk - 'A' + 'a');
    }
    if (ctrl) return 0;  // Ctrl with a digit or symbol types nothing on a US layout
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

}  // namespace os
