// Test seams of the platform layer: ways for a test or a headless tool to
// script what the operating system and the device would otherwise decide.
// Nothing in the program itself calls these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <d3d9.h>

namespace seams {

// ---- Win32 stand-in (platform/win32) --------------------------------------------
struct MessageBoxRecord {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};
// While recording, MessageBoxA shows nothing and returns IDOK at once; each
// call is appended to the list (and still echoed to standard error).
void recordMessageBoxes(bool on);
const std::vector<MessageBoxRecord>& messageBoxes();
void clearMessageBoxes();

// Null backend only: queue an operating-system event, move the clock.
void injectKey(std::uint32_t virtualKey, bool down, bool alt = false, bool repeat = false);
void injectClose();
void advanceClockMs(std::uint32_t ms);
// Forget every window, class, timer and queued message (between tests).
void resetWin32();

// ---- Direct3D 9 stand-in (platform/d3d9) -----------------------------------------
enum class D3DCall {
    Direct3DCreate9,            // returns null
    GetAdapterDisplayMode,      // returns D3DERR_INVALIDCALL
    CreateDevice,               // returns D3DERR_NOTAVAILABLE
    SetRenderState,
    GetBackBuffer,
    CreateOffscreenPlainSurface,
    CreateVertexBuffer,
    LockVertexBuffer,
    BeginScene,
    StretchRect,
};
// The call named fails once after `successesFirst` successful calls of it.
void failD3DCall(D3DCall call, int successesFirst = 0);
// Format GetAdapterDisplayMode reports, instead of the one the display has.
void setDisplayFormat(D3DFORMAT format);
// Presentation interval forced on devices created from now on
// (D3DPRESENT_INTERVAL_IMMEDIATE for benchmarks); 0 keeps what the caller asks.
void forcePresentInterval(UINT interval);
// Desktop colour depth (bits per pixel) the display-mode query works from,
// instead of the one the display has; 0 keeps the display's.
void setDisplayBitsPerPixel(int bits);
// What the software device's Present did since the last resetD3D: frames
// shown, the size of the last one, and the waits for the display's refresh.
struct PresentRecord {
    int presents = 0;
    int width = 0;
    int height = 0;
    int sleeps = 0;
    std::uint64_t sleptMicroseconds = 0;
};
PresentRecord presentRecord();
// Objects of the software device still alive (leak checks in tests).
int liveD3DObjects();
// Undo every seam above.
void resetD3D();

}  // namespace seams
