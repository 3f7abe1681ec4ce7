// The application shell: entry point, window class and window, the
// half-second timer, the message loop and the window procedure.
#pragma once

#include <windows.h>

// The main window; null until CreateAppWindow stores it, never cleared.
extern HWND mainWindow;
// Its class and caption.
extern const char kWindowClassName[];
extern const char kWindowCaption[];

// The six operations of other subsystems that the shell calls at fixed
// moments. Filled with the real operations; a test may put fakes here.
struct ShellOperations {
    HRESULT (*initDirect3D)();
    HRESULT (*createGeometry)();
    void (*renderFrame)();
    void (*handleKey)(DWORD virtualKey);
    void (*toggleWelcomeSign)();
    void (*releaseResources)();
};

extern ShellOperations shellOperations;
// The real operations, for restoring shellOperations.
extern const ShellOperations kDefaultShellOperations;

void InitWindow(HINSTANCE instance);
void RegisterWindowClass(HINSTANCE instance);
void CreateAppWindow(HINSTANCE instance);
void Run();
void RunMessageLoop();
void Shutdown();
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
