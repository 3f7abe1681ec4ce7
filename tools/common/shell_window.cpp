/*
 * Registers the window class, creates the main window, then shows and paints it. The class must
 * come first, since window creation looks it up by name.
 */
#include "common/shell_window.h"

#include <windows.h>

#include "app/app.h"
#include "common/headless.h"

namespace tools {

void createShellWindow() {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    RegisterWindowClass(instance);
    CreateAppWindow(instance);
    ShowWindow(mainWindow, SW_SHOWDEFAULT);
    UpdateWindow(mainWindow);
}

void createShellWindow(int clientWidth, int clientHeight) {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    RegisterWindowClass(instance);
    int outerWidth = 0;
    int outerHeight = 0;
    // CreateWindowExA takes the outer size, borders and caption included, so the wanted client
    // size must be converted before the call.
    outerSizeForClient(clientWidth, clientHeight, &outerWidth, &outerHeight);
    // Only the size differs from CreateAppWindow.
    mainWindow = CreateWindowExA(WS_EX_LEFT, kWindowClassName, kWindowCaption, WS_OVERLAPPEDWINDOW, 100, 100,
                                 outerWidth, outerHeight, GetDesktopWindow(), nullptr, instance, nullptr);
    ShowWindow(mainWindow, SW_SHOWDEFAULT);
    UpdateWindow(mainWindow);
}

}  // namespace tools
