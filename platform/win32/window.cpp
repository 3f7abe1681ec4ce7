// Window classes, the one top-level window, painting state and the default
// window procedure.
#include <strings.h>

#include <algorithm>
#include <climits>

#include "os/os.h"
#include "win32/state.h"

namespace win32 {

State g_win32;

namespace {

// Opaque handles of the few stock objects this layer hands out. They are
// never dereferenced; only their identity matters.
template <typename Handle>
Handle fixedHandle(std::uintptr_t value) {
    return reinterpret_cast<Handle>(value);
}
constexpr std::uintptr_t kModuleHandle = 0x00400000;
constexpr std::uintptr_t kDesktopHandle = 0x00010010;
constexpr std::uintptr_t kApplicationIcon = 0x00010020;
constexpr std::uintptr_t kArrowCursor = 0x00010030;
constexpr std::uintptr_t kWhiteBrush = 0x00010040;
constexpr std::uintptr_t kFirstWindowHandle = 0x00020000;

// Outer sizes beyond this are clamped, as Windows clamps to its maximum tracking size.
constexpr int kMaxOuterSize = 16384;
constexpr int kDefaultOuterWidth = 800;
constexpr int kDefaultOuterHeight = 600;

constexpr DWORD kSupportedStyles = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
constexpr UINT kVkF4 = VK_F1 + 3;
constexpr LPARAM kAltDownBit = LPARAM(1) << 29;

// Laid out as CREATESTRUCTA, whose address WM_NCCREATE and WM_CREATE carry.
struct CreateParams {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};

bool isAtom(LPCSTR name) { return reinterpret_cast<std::uintptr_t>(name) < 0x10000; }

const WindowClass* findClass(LPCSTR name) {
    if (name == nullptr) return nullptr;
    for (const WindowClass& wc : g_win32.classes) {
        if (isAtom(name) ? wc.atom == reinterpret_cast<std::uintptr_t>(name)
                         : strcasecmp(wc.name.c_str(), name) == 0)  // class names ignore case
            return &wc;
    }
    return nullptr;
}

int clampOuter(int size, int fallback) {
    if (size == CW_USEDEFAULT) return fallback;
    return std::clamp(size, 0, kMaxOuterSize);
}

// Removes the window's messages and timers once it is gone.
void forgetWindowMessages(HWND hwnd) {
    auto& posted = g_win32.posted;
    posted.erase(std::remove_if(posted.begin(), posted.end(),
                                [hwnd](const MSG& m) { return m.hwnd == hwnd; }),
                 posted.end());
    auto& input = g_win32.input;
    input.erase(std::remove_if(input.begin(), input.end(),
                               [hwnd](const InputMessage& m) { return m.msg.hwnd == hwnd; }),
                input.end());
    auto& timers = g_win32.timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [hwnd](const Timer& t) { return t.hwnd == hwnd; }),
                 timers.end());
}

}  // namespace

bool isWindow(HWND hwnd) {
    return hwnd != nullptr && g_win32.window.alive && g_win32.window.handle == hwnd;
}

LRESULT send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!isWindow(hwnd)) return 0;
    WNDPROC proc = g_win32.window.proc;
    return proc(hwnd, message, wParam, lParam);
}

HWND desktopHandle() { return fixedHandle<HWND>(kDesktopHandle); }

void invalidateClient(Window& window) {
    window.update.empty = window.clientWidth <= 0 || window.clientHeight <= 0;
    window.update.bounds = {0, 0, window.clientWidth, window.clientHeight};
}

void reset() {
    if (g_win32.window.alive) os::closeWindow();
    const std::uintptr_t serial = g_win32.windowSerial;  // stale handles stay invalid
    g_win32 = State();
    g_win32.windowSerial = serial;
}

}  // namespace win32

using win32::g_win32;

namespace {
constexpr UINT kSupportedClassStyles = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
}  // namespace

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc) {
    if (wc == nullptr || wc->cbSize != sizeof(WNDCLASSEXA) || wc->lpfnWndProc == nullptr) return 0;
    if (wc->lpszClassName == nullptr || win32::isAtom(wc->lpszClassName) ||
        wc->lpszClassName[0] == '\0')
        return 0;
    // Class styles beyond redraw-on-resize and an own device context, extra
    // class or window bytes (nothing here could read them) and menus are not
    // supported: refused rather than silently ignored.
    if ((wc->style & ~kSupportedClassStyles) != 0) return 0;
    if (wc->cbClsExtra != 0 || wc->cbWndExtra != 0 || wc->lpszMenuName != nullptr) return 0;
    if (win32::findClass(wc->lpszClassName) != nullptr) return 0;  // already registered
    if (g_win32.nextAtom == 0) return 0;                          // atom space used up
    win32::WindowClass entry;
    entry.name = wc->lpszClassName;
    entry.atom = g_win32.nextAtom++;
    entry.style = wc->style;
    entry.proc = wc->lpfnWndProc;
    g_win32.classes.push_back(entry);
    return entry.atom;
}

// Every window of the stand-in has the same frame and caption, so the
// rectangle grows by them for any supported style; menus and extended styles
// are refused, as CreateWindowExA refuses them.
BOOL WINAPI AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle) {
    if (lpRect == nullptr || bMenu || dwExStyle != WS_EX_LEFT || (dwStyle & ~win32::kSupportedStyles) != 0)
        return FALSE;
    lpRect->left -= win32::kFrameWidth;
    lpRect->right += win32::kFrameWidth;
    lpRect->top -= win32::kFrameWidth + win32::kCaptionHeight;
    lpRect->bottom += win32::kFrameWidth;
    return TRUE;
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
    const win32::WindowClass* wc = win32::findClass(className);
    if (wc == nullptr) return nullptr;
    // One top-level overlapped window, without extended styles, children or menus.
    if (exStyle != WS_EX_LEFT || (style & ~win32::kSupportedStyles) != 0) return nullptr;
    if (parent != nullptr && parent != win32::desktopHandle()) return nullptr;
    if (menu != nullptr || g_win32.window.alive) return nullptr;

    const int outerWidth = win32::clampOuter(width, win32::kDefaultOuterWidth);
    const int outerHeight = win32::clampOuter(height, win32::kDefaultOuterHeight);
    const int clientWidth = std::max(0, outerWidth - 2 * win32::kFrameWidth);
    const int clientHeight =
        std::max(0, outerHeight - win32::kCaptionHeight - 2 * win32::kFrameWidth);
    const bool defaultPosition = x == CW_USEDEFAULT;
    if (!os::openWindow(windowName != nullptr ? windowName : "",
                        defaultPosition ? os::kDefaultPosition : x,
                        defaultPosition ? os::kDefaultPosition : y, clientWidth, clientHeight,
                        (style & WS_THICKFRAME) != 0))
        return nullptr;

    win32::Window& window = g_win32.window;
    window = win32::Window();
    window.handle = win32::fixedHandle<HWND>(win32::kFirstWindowHandle + 0x10 * ++g_win32.windowSerial);
    window.alive = true;
    window.proc = wc->proc;
    window.classStyle = wc->style;
    window.clientWidth = clientWidth;
    window.clientHeight = clientHeight;
    const HWND hwnd = window.handle;

    win32::CreateParams cs = {param, instance, menu, parent, outerHeight, outerWidth, y, x,
                              static_cast<LONG>(style), windowName, className, exStyle};
    const LPARAM csParam = reinterpret_cast<LPARAM>(&cs);
    // A window procedure refuses creation with FALSE from WM_NCCREATE or -1
    // from WM_CREATE; the default procedure accepts both.
    if (win32::send(hwnd, WM_NCCREATE, 0, csParam) == FALSE) {
        if (win32::isWindow(hwnd)) {
            win32::send(hwnd, WM_NCDESTROY, 0, 0);
            g_win32.window.alive = false;
            win32::forgetWindowMessages(hwnd);
            os::closeWindow();
        }
        return nullptr;
    }
    if (win32::send(hwnd, WM_CREATE, 0, csParam) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!win32::isWindow(hwnd)) return nullptr;  // destroyed during its creation
    if ((style & WS_VISIBLE) != 0) ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    if (!win32::isWindow(hWnd)) return FALSE;
    win32::Window& window = g_win32.window;
    const BOOL wasVisible = window.visible ? TRUE : FALSE;
    switch (nCmdShow) {
        case SW_HIDE:
            window.visible = false;
            window.update = win32::UpdateRegion();
            os::showWindow(false);
            break;
        case SW_SHOWNORMAL:
        case 4:  // SW_SHOWNOACTIVATE
        case SW_SHOW:
        case 8:  // SW_SHOWNA
        case 9:  // SW_RESTORE
        case SW_SHOWDEFAULT:
            if (!window.visible) {
                window.visible = true;
                win32::invalidateClient(window);
                os::showWindow(true);
            }
            break;
        default:
            // Minimised and maximised states do not exist here: refused, nothing changes.
            return FALSE;
    }
    return wasVisible;
}

BOOL WINAPI UpdateWindow(HWND hWnd) {
    if (!win32::isWindow(hWnd)) return FALSE;
    if (g_win32.window.visible && !g_win32.window.update.empty) win32::send(hWnd, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL WINAPI ValidateRect(HWND hWnd, const RECT* lpRect) {
    if (!win32::isWindow(hWnd)) return FALSE;
    win32::UpdateRegion& update = g_win32.window.update;
    if (update.empty) return TRUE;
    if (lpRect == nullptr) {
        update = win32::UpdateRegion();
        return TRUE;
    }
    const RECT r = *lpRect;
    RECT& b = update.bounds;
    if (r.left >= r.right || r.top >= r.bottom) return TRUE;  // an empty rectangle validates nothing
    const bool coversX = r.left <= b.left && r.right >= b.right;
    const bool coversY = r.top <= b.top && r.bottom >= b.bottom;
    // Cut the bounds where the rectangle spans them fully in one direction;
    // a hole in the middle leaves the region non-empty, as it truly is.
    if (coversX && coversY) {
        update = win32::UpdateRegion();
    } else if (coversX) {
        if (r.top <= b.top && r.bottom > b.top) b.top = r.bottom;
        else if (r.bottom >= b.bottom && r.top < b.bottom) b.bottom = r.top;
    } else if (coversY) {
        if (r.left <= b.left && r.right > b.left) b.left = r.right;
        else if (r.right >= b.right && r.left < b.right) b.right = r.left;
    }
    if (b.left >= b.right || b.top >= b.bottom) update = win32::UpdateRegion();
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
    if (lpRect == nullptr) return FALSE;
    if (hWnd != nullptr && hWnd == win32::desktopHandle()) {
        os::DisplayInfo info;
        if (!os::displayInfo(&info)) return FALSE;
        *lpRect = {0, 0, info.width, info.height};
        return TRUE;
    }
    if (!win32::isWindow(hWnd)) return FALSE;
    *lpRect = {0, 0, g_win32.window.clientWidth, g_win32.window.clientHeight};
    return TRUE;
}

HWND WINAPI GetDesktopWindow(void) { return win32::desktopHandle(); }

BOOL WINAPI DestroyWindow(HWND hWnd) {
    if (!win32::isWindow(hWnd) || g_win32.window.destroying) return FALSE;
    g_win32.window.destroying = true;
    win32::send(hWnd, WM_DESTROY, 0, 0);
    win32::send(hWnd, WM_NCDESTROY, 0, 0);
    g_win32.window.alive = false;
    g_win32.window.visible = false;
    win32::forgetWindowMessages(hWnd);
    os::closeWindow();
    return TRUE;
}

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    switch (Msg) {
        case WM_NCCREATE:
            return TRUE;  // let creation go on
        case WM_CLOSE:
            DestroyWindow(hWnd);
            return 0;
        case WM_SYSKEYDOWN:
            if (wParam == win32::kVkF4 && (lParam & win32::kAltDownBit) != 0)
                win32::send(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_CLOSE) win32::send(hWnd, WM_CLOSE, 0, 0);
            return 0;  // SC_KEYMENU and the rest: there is no menu to enter
        case WM_PAINT:
            // Painting nothing still counts as painted; otherwise WM_PAINT would never stop.
            ValidateRect(hWnd, nullptr);
            return 0;
        default:
            return 0;
    }
}

HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) {
    if (hInstance != nullptr || lpIconName != IDI_APPLICATION) return nullptr;
    return win32::fixedHandle<HICON>(win32::kApplicationIcon);
}

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
    if (hInstance != nullptr || lpCursorName != IDC_ARROW) return nullptr;
    return win32::fixedHandle<HCURSOR>(win32::kArrowCursor);
}

HGDIOBJ WINAPI GetStockObject(int i) {
    if (i != WHITE_BRUSH) return nullptr;
    return win32::fixedHandle<HGDIOBJ>(win32::kWhiteBrush);
}

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
    // Only the program itself is known; no other module is loaded by name.
    if (lpModuleName != nullptr) return nullptr;
    return win32::fixedHandle<HMODULE>(win32::kModuleHandle);
}
