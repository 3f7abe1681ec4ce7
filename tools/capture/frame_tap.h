// The capture's own device in front of the system's: a forwarding
// IDirect3DDevice9 that passes every call through unchanged, except that
// Present, when armed, first reads the back buffer. The swap chain discards
// (D3DSWAPEFFECT_DISCARD), so after Present the back buffer holds nothing
// that can be relied on: the frame has to be taken just before it.
//
// It can also note every frame presented, as one line of a file: see
// FrameTap::hashes.
//
// The forwarding class lists every method of the interface it implements,
// and the stand-in's interface is a subset of the SDK's, so it is written
// once per platform (tap_device_linux.cpp, tap_device_windows.cpp), with
// what only the platform can tell about presented frames; what Present does
// is shared (frame_tap.cpp).
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/image.h"

namespace tools {

struct FrameTap {
    bool armed = false;  // read the back buffer at the next Present, then disarm
    bool taken = false;  // a Present came while armed
    bool ok = false;     // and its back buffer is in `image`; otherwise see `error`
    RgbImage image;
    std::string error;

    // With a file here, each Present that succeeds writes a line to it:
    //   N FRAME SHOWN ROWS
    // N counts from 1; FRAME is the hash (hashRgb) of the frame presented;
    // SHOWN that of what a window which updates only the rows the device
    // declared changed would show, and ROWS how many rows those were, where
    // the platform tells (the stand-in); "-" elsewhere, and FRAME is then
    // read from the back buffer just before Present.
    std::FILE* hashes = nullptr;
    bool presentedKept = false;  // keepPresentedFrames() said yes
    std::uint64_t presents = 0;
    std::uint64_t backBufferHash = 0;  // read before Present where frames are not kept
};

// What the forwarding device's Present does before passing the call on, and
// after the call returned `result`.
void tapPresent(IDirect3DDevice9* device, FrameTap* tap);
void tapPresented(FrameTap* tap, HRESULT result);

// 64-bit FNV-1a over the pixels' red, green and blue bytes, row after row:
// the same picture gives the same hash from either form.
std::uint64_t hashRgb(const RgbImage& image);
std::uint64_t hashPixels(const std::vector<std::uint32_t>& pixels);  // 0x00RRGGBB

// A device that forwards to `device` and reports to `tap`. It takes over the
// caller's reference to `device`, which it gives back when its own last
// reference is released. Null when out of memory; the caller's reference is
// then untouched.
IDirect3DDevice9* newTapDevice(IDirect3DDevice9* device, FrameTap* tap);

// ---- What only the platform can tell (tap_device_*.cpp) --------------------------------
// Makes the display keep what each Present hands it; false where it cannot.
bool keepPresentedFrames();
// The last frame presented (rows packed), what a window updating only the
// rows declared changed shows, and how many rows those were.
struct PresentedFrame {
    const std::vector<std::uint32_t>* frame = nullptr;
    const std::vector<std::uint32_t>* shown = nullptr;
    int changedRows = 0;
};
bool lastPresentedFrame(PresentedFrame* out);
// Bands the software device drew and kept from the frame before, so far;
// false where the device is not ours.
bool deviceBandCounts(std::uint64_t* drawn, std::uint64_t* kept);

}  // namespace tools
