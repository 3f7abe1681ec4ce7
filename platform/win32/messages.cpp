// The thread's message queue: operating-system events turned into messages,
// retrieval in Windows' priority order, timers, translation and dispatch.
#include <algorithm>

#include "os/os.h"
#include "win32/keys.h"
#include "win32/state.h"

namespace win32 {
namespace {

constexpr UINT kNoYield = 0x0002;  // PM_NOYIELD: accepted, means nothing here
constexpr std::uint64_t kMinimumPeriodMs = 10;          // USER_TIMER_MINIMUM
constexpr std::uint64_t kMaximumPeriodMs = 0x7FFFFFFF;  // USER_TIMER_MAXIMUM
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));

void queueKey(const os::Event& e) {
    const std::uint32_t virtualKey = virtualKeyForKey(e.key);
    if (virtualKey == 0 || virtualKey > 0xFF) return;  // a key Windows would not name
    const std::uint32_t scanCode = scanCodeForKey(e.key);
    const bool down = e.kind == os::EventKind::KeyDown;
    const bool system = e.alt || virtualKey == VK_F10 || virtualKey == VK_MENU;
    // lParam: repeat count 1, scan code in bits 16-23, extended key in bit 24,
    // Alt in bit 29, previous key state in bit 30, transition in bit 31.
    std::uint32_t bits = 1u | ((scanCode & 0xFFu) << 16);
    if ((scanCode & 0x100u) != 0) bits |= 1u << 24;
    if (e.alt) bits |= 1u << 29;
    if (!down || e.repeat) bits |= 1u << 30;
    if (!down) bits |= 1u << 31;

    InputMessage in;
    in.msg.hwnd = g_win32.window.handle;
    in.msg.message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    in.msg.wParam = virtualKey;
    in.msg.lParam = static_cast<LPARAM>(static_cast<std::int32_t>(bits));
    in.msg.time = 0;  // stamped when retrieved
    in.msg.pt = {0, 0};
    in.character = down ? characterForKey(virtualKey, e.shift, e.ctrl, e.capsLock) : 0;
    g_win32.input.push_back(in);
}

void resize(int width, int height) {
    Window& window = g_win32.window;
    width = std::max(0, width);
    height = std::max(0, height);
    if (width == window.clientWidth && height == window.clientHeight) return;
    window.clientWidth = width;
    window.clientHeight = height;
    // Every class of this program redraws on resize (CS_HREDRAW | CS_VREDRAW);
    // others keep what they had and get the newly uncovered part invalidated,
    // which with a bounding-box region is the whole client as well.
    if (window.visible) invalidateClient(window);
    const LPARAM size = static_cast<LPARAM>((static_cast<std::uint32_t>(height & 0xFFFF) << 16) |
                                            static_cast<std::uint32_t>(width & 0xFFFF));
    send(window.handle, WM_SIZE, 0 /* SIZE_RESTORED */, size);
}

bool matches(const MSG& msg, HWND filter, UINT first, UINT last) {
    if (filter == kThreadMessagesOnly) {
        if (msg.hwnd != nullptr) return false;
    } else if (filter != nullptr && msg.hwnd != filter) {
        return false;
    }
    if (first == 0 && last == 0) return true;
    return msg.message >= first && msg.message <= last;
}

MSG makeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg;
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = 0;
    msg.pt = {0, 0};
    return msg;
}

// The timer that has been due longest, or null.
Timer* dueTimer(HWND filter, UINT first, UINT last, std::uint64_t now) {
    Timer* best = nullptr;
    for (Timer& t : g_win32.timers) {
        if (t.nextDueUs > now) continue;
        if (!matches(makeMessage(t.hwnd, WM_TIMER, t.id, 0), filter, first, last)) continue;
        if (best == nullptr || t.nextDueUs < best->nextDueUs) best = &t;
    }
    return best;
}

bool paintDue(HWND filter, UINT first, UINT last) {
    const Window& w = g_win32.window;
    return w.alive && w.visible && !w.update.empty &&
           matches(makeMessage(w.handle, WM_PAINT, 0, 0), filter, first, last);
}

}  // namespace

void pumpOsEvents() {
    if (g_win32.closeHeld && g_win32.modalDepth == 0) {
        g_win32.closeHeld = false;
        send(g_win32.window.handle, WM_CLOSE, 0, 0);
    }
    os::Event e;
    while (os::pollEvent(&e)) {
        if (!g_win32.window.alive) continue;  // nothing left to receive it
        switch (e.kind) {
            case os::EventKind::KeyDown:
            case os::EventKind::KeyUp:
                queueKey(e);
                break;
            case os::EventKind::CloseRequested:
                // While a message box is up its owner is disabled: the request
                // waits for the box instead of destroying the window under it
                // (which would also leave the boxes still to come without an
                // owner). It is neither lost nor answered twice.
                if (g_win32.modalDepth > 0) {
                    g_win32.closeHeld = true;
                    break;
                }
                // Sent, not posted: the window procedure decides, and its default destroys.
                send(g_win32.window.handle, WM_CLOSE, 0, 0);
                break;
            case os::EventKind::Exposed:
                if (g_win32.window.visible) invalidateClient(g_win32.window);
                break;
            case os::EventKind::Resized:
                resize(e.width, e.height);
                break;
            case os::EventKind::None:
                break;
        }
    }
}

// Dispatches, for a modal loop running inside MessageBoxA, what is due for
// the windows of the thread: one WM_PAINT and each timer that has expired.
// Posted and input messages stay queued for the program's own loop, and a
// pending quit request stays pending (the modal loop "reposts" it).
void dispatchWhileModal() {
    pumpOsEvents();
    if (paintDue(nullptr, 0, 0)) send(g_win32.window.handle, WM_PAINT, 0, 0);
    const std::uint64_t now = os::nowMicroseconds();
    std::vector<std::pair<HWND, UINT_PTR>> due;
    for (const Timer& t : g_win32.timers)
        if (t.nextDueUs <= now) due.emplace_back(t.hwnd, t.id);
    for (const auto& [hwnd, id] : due) {
        // Look each up again: a previous dispatch may have killed or replaced it.
        auto it = std::find_if(g_win32.timers.begin(), g_win32.timers.end(),
                               [h = hwnd, i = id](const Timer& t) { return t.hwnd == h && t.id == i; });
        if (it == g_win32.timers.end() || it->nextDueUs > now) continue;
        it->nextDueUs = now + it->periodUs;
        MSG msg = makeMessage(hwnd, WM_TIMER, id, reinterpret_cast<LPARAM>(it->callback));
        msg.time = timeGetTime();
        DispatchMessageA(&msg);
    }
}

}  // namespace win32

using win32::g_win32;

BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                         UINT wRemoveMsg) {
    if (lpMsg == nullptr) return FALSE;
    // Queue-status filters (PM_QS_*) are not supported: refused.
    if ((wRemoveMsg & ~static_cast<UINT>(PM_REMOVE | win32::kNoYield)) != 0) return FALSE;
    if (wMsgFilterMin > wMsgFilterMax && !(wMsgFilterMin == 0 && wMsgFilterMax == 0)) return FALSE;
    const bool remove = (wRemoveMsg & PM_REMOVE) != 0;

    // Sent messages first: delivered straight to their window procedures here.
    win32::pumpOsEvents();

    const std::uint64_t now = os::nowMicroseconds();
    const DWORD time = timeGetTime();
    auto deliver = [&](const MSG& msg) {
        *lpMsg = msg;
        lpMsg->time = time;
        return TRUE;
    };

    auto& posted = g_win32.posted;
    for (auto it = posted.begin(); it != posted.end(); ++it) {
        if (!win32::matches(*it, hWnd, wMsgFilterMin, wMsgFilterMax)) continue;
        const MSG msg = *it;
        if (remove) posted.erase(it);
        return deliver(msg);
    }
    auto& input = g_win32.input;
    for (auto it = input.begin(); it != input.end(); ++it) {
        if (!win32::matches(it->msg, hWnd, wMsgFilterMin, wMsgFilterMax)) continue;
        const win32::InputMessage in = *it;
        if (remove) {
            input.erase(it);
            g_win32.lastKey = in.msg;
            g_win32.lastKey.time = time;
            g_win32.lastKeyCharacter = in.character;
        }
        return deliver(in.msg);
    }
    // WM_QUIT ignores every filter; it is a flag, so several requests give one.
    if (g_win32.quitPending) {
        if (remove) g_win32.quitPending = false;
        return deliver(win32::makeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(g_win32.quitCode), 0));
    }
    // WM_PAINT stays until the update region is validated, PM_REMOVE or not.
    if (win32::paintDue(hWnd, wMsgFilterMin, wMsgFilterMax))
        return deliver(win32::makeMessage(g_win32.window.handle, WM_PAINT, 0, 0));
    if (win32::Timer* t = win32::dueTimer(hWnd, wMsgFilterMin, wMsgFilterMax, now)) {
        // Expirations do not pile up: one WM_TIMER, then the next one period
        // after it was taken.
        const MSG msg = win32::makeMessage(t->hwnd, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->callback));
        if (remove) t->nextDueUs = now + t->periodUs;
        return deliver(msg);
    }
    return FALSE;
}

BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
    if (lpMsg == nullptr) return FALSE;
    const UINT m = lpMsg->message;
    if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN && m != WM_KEYUP && m != WM_SYSKEYUP) return FALSE;
    if (m == WM_KEYUP || m == WM_SYSKEYUP) return TRUE;
    // The character of the key message just retrieved; for a message made up
    // by the caller, the key's unshifted character.
    const MSG& last = g_win32.lastKey;
    const bool retrieved = last.hwnd == lpMsg->hwnd && last.message == m && last.wParam == lpMsg->wParam &&
                           last.lParam == lpMsg->lParam;
    const char character = retrieved ? g_win32.lastKeyCharacter
                                     : win32::characterForKey(static_cast<std::uint32_t>(lpMsg->wParam), false, false);
    if (character != 0 && win32::isWindow(lpMsg->hwnd)) {
        g_win32.posted.push_back(win32::makeMessage(lpMsg->hwnd, m == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR,
                                                    static_cast<unsigned char>(character), lpMsg->lParam));
    }
    return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* lpMsg) {
    if (lpMsg == nullptr || !win32::isWindow(lpMsg->hwnd)) return 0;
    if (lpMsg->message == WM_TIMER && lpMsg->lParam != 0) {
        // Only a callback that a live timer of this window really carries is called.
        for (const win32::Timer& t : g_win32.timers) {
            if (t.hwnd == lpMsg->hwnd && t.id == lpMsg->wParam &&
                reinterpret_cast<LPARAM>(t.callback) == lpMsg->lParam) {
                TIMERPROC callback = t.callback;
                callback(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, lpMsg->time);
                return 0;
            }
        }
        return 0;
    }
    WNDPROC proc = g_win32.window.proc;
    return proc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

void WINAPI PostQuitMessage(int nExitCode) {
    g_win32.quitPending = true;
    g_win32.quitCode = nExitCode;
}

UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    // Timers of the thread (null window) are not supported: refused.
    if (!win32::isWindow(hWnd)) return 0;
    const std::uint64_t periodMs =
        std::clamp<std::uint64_t>(uElapse, win32::kMinimumPeriodMs, win32::kMaximumPeriodMs);
    const std::uint64_t now = os::nowMicroseconds();
    auto& timers = g_win32.timers;
    auto it = std::find_if(timers.begin(), timers.end(),
                           [&](const win32::Timer& t) { return t.hwnd == hWnd && t.id == nIDEvent; });
    if (it == timers.end()) it = timers.insert(timers.end(), win32::Timer());
    it->hwnd = hWnd;
    it->id = nIDEvent;
    it->periodUs = periodMs * 1000;
    it->nextDueUs = now + it->periodUs;  // a replaced timer starts its period afresh
    it->callback = lpTimerFunc;
    return nIDEvent != 0 ? nIDEvent : 1;  // success is any nonzero value
}

BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    if (!win32::isWindow(hWnd)) return FALSE;
    auto& timers = g_win32.timers;
    auto it = std::find_if(timers.begin(), timers.end(),
                           [&](const win32::Timer& t) { return t.hwnd == hWnd && t.id == uIDEvent; });
    if (it == timers.end()) return FALSE;
    timers.erase(it);
    return TRUE;
}
