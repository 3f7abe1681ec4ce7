// A window of the stand-in on the null backend, with a window procedure that
// logs every message it receives and behaves like the program's own.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mmsystem.h>
#include <windows.h>

#include <vector>

#include "os/os.h"
#include "seams.h"

namespace win32_test {

struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct ProcLog {
    std::vector<Received> messages;
    bool validateOnPaint = true;  // the program's WM_PAINT handler validates
    LRESULT createResult = 0;
    // The creation parameter read from the CREATESTRUCTA of WM_NCCREATE and WM_CREATE.
    std::vector<LPVOID> createParams;

    std::vector<UINT> names() const {
        std::vector<UINT> out;
        for (const Received& r : messages) out.push_back(r.message);
        return out;
    }
    int count(UINT message) const {
        int n = 0;
        for (const Received& r : messages) n += r.message == message ? 1 : 0;
        return n;
    }
};

inline ProcLog g_log;

inline LRESULT CALLBACK LoggingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    g_log.messages.push_back({message, wParam, lParam});
    if (message == WM_NCCREATE || message == WM_CREATE)
        g_log.createParams.push_back(*reinterpret_cast<LPVOID*>(lParam));  // lpCreateParams comes first
    switch (message) {
        case WM_CREATE:
            return g_log.createResult;
        case WM_PAINT:
            if (!g_log.validateOnPaint) return 0;
            ValidateRect(hwnd, nullptr);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

constexpr const char* kClassName = "TestClass";

inline ATOM RegisterTestClass() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(WNDCLASSEXA);
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    wc.lpfnWndProc = LoggingProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClassName;
    return RegisterClassExA(&wc);
}

inline HWND CreateTestWindow(int width = 800, int height = 600, DWORD style = WS_OVERLAPPEDWINDOW) {
    return CreateWindowExA(WS_EX_LEFT, kClassName, "Test Window", style, 100, 100, width, height,
                           GetDesktopWindow(), nullptr, GetModuleHandleA(nullptr), nullptr);
}

// Each test starts with a registered class and one window, created but not shown.
class Win32Test : public ::testing::Test {
protected:
    void SetUp() override {
        seams::useNullBackend();
        seams::resetWin32();
        g_log = ProcLog();
        ASSERT_NE(RegisterTestClass(), 0);
        hwnd = CreateTestWindow();
        ASSERT_NE(hwnd, nullptr);
        g_log.messages.clear();
    }
    void TearDown() override { seams::resetWin32(); }

    // Removes the next message, or returns WM_NULL-with-false when none waits.
    bool Next(MSG* msg, UINT remove = PM_REMOVE) { return PeekMessageA(msg, nullptr, 0, 0, remove) != FALSE; }

    // Takes every waiting message (a bounded number, so a message that never
    // goes away fails the test instead of hanging it).
    std::vector<UINT> TakeAll(int limit = 50) {
        std::vector<UINT> out;
        MSG msg;
        while (static_cast<int>(out.size()) < limit && Next(&msg)) {
            out.push_back(msg.message);
            if (msg.message != WM_QUIT) DispatchMessageA(&msg);
        }
        return out;
    }

    HWND hwnd = nullptr;
};

}  // namespace win32_test
