// The one hook of the software runtime, at the entry points that no wrapping
// device can reach: creating the Direct3D object and its devices, and the
// display mode, and the frame a new device draws through. Tests and the
// headless tools install one to script failures, the desktop's depth and the
// presentation pacing, and to watch what a device hands its frame. The program installs none,
// and then every call decides as the platform would.
#pragma once

#include <d3d9.h>

#include <memory>

#include "frame/frame.h"

namespace d3d9 {

class Hook {
public:
    enum class Entry { CreateDirect3D, GetAdapterDisplayMode, CreateDevice };

    // True when the entry point must fail now, as if the system refused.
    virtual bool fails(Entry entry) = 0;
    // The desktop colour depth (bits per pixel) the display mode is worked out from.
    virtual int displayBits(int actual) = 0;
    // The format the display mode reports, given the one the depth names.
    virtual D3DFORMAT displayFormat(D3DFORMAT derived) = 0;
    // The presentation interval a new device uses, given the one asked for.
    virtual UINT presentInterval(UINT asked) = 0;
    // What CreateDevice hands out for a device it made (the device itself, or
    // an object that forwards to it and holds its one reference).
    virtual IDirect3DDevice9* deviceCreated(IDirect3DDevice9* device) = 0;
    // The frame a new device hands its drawing to, given the one made for
    // its targets (setup): that frame itself, or one that forwards every
    // call to it (frame::ForwardingFrame).
    virtual std::unique_ptr<frame::Frame> frameMade(const frame::Setup& setup, std::unique_ptr<frame::Frame> made) {
        (void)setup;
        return made;
    }

protected:
    ~Hook() = default;
};

// Installs the hook for every later call; null removes it.
void setHook(Hook* hook);

// The frame a new device draws through: `made`, as the installed hook (if
// any) wraps it.
std::unique_ptr<frame::Frame> hookFrame(const frame::Setup& setup, std::unique_ptr<frame::Frame> made);

}  // namespace d3d9
