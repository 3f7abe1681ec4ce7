#include "capture/frame_tap.h"

namespace tools {

void tapPresent(IDirect3DDevice9* device, FrameTap* tap) {
    if (!tap->armed) return;
    tap->armed = false;
    tap->taken = true;
    tap->ok = readBackBuffer(device, &tap->image, &tap->error);
}

}  // namespace tools
