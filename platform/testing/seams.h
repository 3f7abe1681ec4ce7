// Test seams of the platform layer: ways for a test or a headless tool to
// script what the operating system and the device would otherwise decide.
// They live in the test library, which only tests and tools link.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <d3d9.h>

#include "frame/frame.h"

namespace seams {

// ---- Operating system (the null backend) and the Win32 stand-in ----------------
// Makes every later call use the null backend: no window system, events that
// the calls below queue, a clock that moves only when told. Call it before
// the first window opens.
void useNullBackend();
// Back to the SDL backend (a test of the real backend in a program whose
// other tests run on the null one).
void useSdlBackend();

// The message boxes the null backend was asked to show since the last
// resetWin32 or clearMessageBoxes (each is also echoed to standard error).
struct MessageBoxRecord {
    std::string text;
    std::string caption;
    bool warningIcon;
};
std::vector<MessageBoxRecord> messageBoxes();
void clearMessageBoxes();

// Queue an operating-system event, move the clock.
void injectKey(std::uint32_t virtualKey, bool down, bool alt = false, bool repeat = false);
void injectClose();
void advanceClockMs(std::uint32_t ms);
// Forget every window, class, timer, queued message and record above.
void resetWin32();

// What the null backend was asked to show since the last resetD3D: frames,
// the size of the last one, and the sleeps (of Present's pacing, or Sleep).
struct PresentRecord {
    int presents = 0;
    int width = 0;
    int height = 0;
    int sleeps = 0;
    std::uint64_t sleptMicroseconds = 0;
};
PresentRecord presentRecord();

// ---- Direct3D 9 stand-in (platform/d3d9) -----------------------------------------
enum class D3DCall {
    Direct3DCreate9,            // returns null
    GetAdapterDisplayMode,      // returns D3DERR_INVALIDCALL
    CreateDevice,               // returns D3DERR_NOTAVAILABLE
    // Calls of a device (D3DERR_INVALIDCALL). They fail on devices created
    // while the failure is armed, which are handed out wrapped.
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
// The presentation parameters the demo makes its device with: windowed,
// DISCARD, the desktop's format, a 16-bit depth buffer, all else zero.
D3DPRESENT_PARAMETERS demoPresentParameters(HWND window);
// Every device made from now on draws through what wrap returns for the
// frame made for it (a frame::ForwardingFrame that watches its commands);
// an empty function: through that frame itself.
using FrameWrapper =
    std::function<std::unique_ptr<frame::Frame>(const frame::Setup& setup, std::unique_ptr<frame::Frame> made)>;
void wrapDeviceFrames(FrameWrapper wrap);
// Objects of the software device still alive (leak checks in tests).
int liveD3DObjects();
// Undo every Direct3D seam above and forget the present record.
void resetD3D();

}  // namespace seams
