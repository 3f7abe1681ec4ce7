// The capture's own device in front of the system's: a forwarding
// IDirect3DDevice9 that passes every call through unchanged, except that
// Present, when armed, first reads the back buffer. The swap chain discards
// (D3DSWAPEFFECT_DISCARD), so after Present the back buffer holds nothing
// that can be relied on: the frame has to be taken just before it.
//
// The forwarding class lists every method of the interface it implements,
// and the stand-in's interface is a subset of the SDK's, so it is written
// once per platform (tap_device_linux.cpp, tap_device_windows.cpp); what
// Present does is shared (frame_tap.cpp).
#pragma once

#include <d3d9.h>

#include <string>

#include "common/image.h"

namespace tools {

struct FrameTap {
    bool armed = false;  // read the back buffer at the next Present, then disarm
    bool taken = false;  // a Present came while armed
    bool ok = false;     // and its back buffer is in `image`; otherwise see `error`
    RgbImage image;
    std::string error;
};

// What the forwarding device's Present does before passing the call on.
void tapPresent(IDirect3DDevice9* device, FrameTap* tap);

// A device that forwards to `device` and reports to `tap`. It takes over the
// caller's reference to `device`, which it gives back when its own last
// reference is released. Null when out of memory; the caller's reference is
// then untouched.
IDirect3DDevice9* newTapDevice(IDirect3DDevice9* device, FrameTap* tap);

}  // namespace tools
