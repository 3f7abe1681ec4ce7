/*
 * Runs the program from window creation to cleanup. WinMain makes the window, Run starts the
 * device and geometry through the shellOperations table, and the loop then alternates between
 * dispatching messages to WindowProc and drawing frames. A failed start-up step returns from Run
 * early, yet Shutdown still follows and releases what had been created. The window has to come
 * first, because device creation reads mainWindow.
 */
#include "app/app.h"

#include "graphics/graphics.h"
#include "render/render.h"
#include "scene/scene.h"
#include "settings/settings.h"

HWND mainWindow = NULL;

// Filled by position, so the entries must keep the order of the ShellOperations members.
const ShellOperations kDefaultShellOperations = {
    InitDirect3D, CreateGeometry, RenderFrame, HandleKey, ToggleWelcomeSign, ReleaseResources,
};

ShellOperations shellOperations = kDefaultShellOperations;

const char kWindowClassName[] = "Halvorn";
const char kWindowCaption[] = "RT417 Project Quorel Demo";

namespace {

const UINT_PTR kTimerId = 1;
const UINT kTimerPeriodMs = 500;

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int) {
    InitWindow(hInstance);
    Run();
    Shutdown();
    return 0;
}

void InitWindow(HINSTANCE instance) {
    RegisterWindowClass(instance);
    CreateAppWindow(instance);
    ShowWindow(mainWindow, SW_SHOWDEFAULT);
    // UpdateWindow sends WM_PAINT straight to WindowProc, before a device exists; this works
    // because that case does no drawing.
    UpdateWindow(mainWindow);
    SetTimer(mainWindow, kTimerId, kTimerPeriodMs, NULL);
}

void RegisterWindowClass(HINSTANCE instance) {
    WNDCLASSEXA windowClass;
    ZeroMemory(&windowClass, sizeof(windowClass));
    windowClass.cbSize = sizeof(WNDCLASSEXA);
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(NULL, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(NULL, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszMenuName = NULL;
    windowClass.lpszClassName = kWindowClassName;
    windowClass.hIconSm = NULL;
    RegisterClassExA(&windowClass);
}

void CreateAppWindow(HINSTANCE instance) {
    // 800 x 600 is the outer size: the client area is smaller by the frame
    // and the caption.
    mainWindow = CreateWindowExA(WS_EX_LEFT, kWindowClassName, kWindowCaption, WS_OVERLAPPEDWINDOW,
                                 100, 100, 800, 600, GetDesktopWindow(), NULL, instance, NULL);
}

void Run() {
    if (FAILED(shellOperations.initDirect3D())) return;
    if (FAILED(shellOperations.createGeometry())) return;
    RunMessageLoop();
}

void RunMessageLoop() {
    MSG message;
    ZeroMemory(&message, sizeof(message));
    for (;;) {
        // A frame is drawn only when the queue is empty, so waiting messages go first.
        // PeekMessageA also returns nonzero for WM_QUIT, hence the explicit check.
        if (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        } else {
            shellOperations.renderFrame();
        }
    }
}

void Shutdown() {
    KillTimer(mainWindow, kTimerId);
    shellOperations.releaseResources();
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        // Windows keeps producing WM_PAINT while part of the window is invalid. Without the
        // validation the loop would keep finding a message and not get to its frame branch.
        case WM_PAINT:
            // Frames come from the message loop; painting only validates.
            ValidateRect(mainWindow, NULL);
            return 0;
        case WM_KEYDOWN:
            shellOperations.handleKey(static_cast<DWORD>(wParam));
            return 0;
        case WM_TIMER:
            shellOperations.toggleWelcomeSign();
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}
