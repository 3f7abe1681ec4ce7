// MessageBoxA: echoed to standard error, then shown as a modal box whose loop
// keeps the owner's timers and painting going.
#include <cstdio>

#include "os/os.h"
#include "win32/state.h"

namespace {

constexpr UINT kIconMask = 0x000000F0;
constexpr UINT kButtonsMask = 0x0000000F;

void modalPump(void*) { win32::dispatchWhileModal(); }

}  // namespace

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    const char* text = lpText != nullptr ? lpText : "";
    const char* caption = lpCaption != nullptr ? lpCaption : "Error";  // Windows' default caption
    // Always on standard error first, so that a headless run shows it too.
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);

    // Only an OK button, with or without the warning sign; anything else is refused.
    const UINT icon = uType & kIconMask;
    if ((uType & ~(kIconMask | kButtonsMask)) != 0 || (uType & kButtonsMask) != MB_OK ||
        (icon != 0 && icon != MB_ICONEXCLAMATION))
        return 0;
    if (hWnd != nullptr && !win32::isWindow(hWnd) && hWnd != win32::desktopHandle()) return 0;

    ++win32::g_win32.modalDepth;
    os::messageBox(text, caption, icon == MB_ICONEXCLAMATION, modalPump, nullptr);
    --win32::g_win32.modalDepth;
    return IDOK;
}
