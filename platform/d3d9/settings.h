// The device's settings from the environment: read once, when a device is
// made, and fixed for its life.
//   QUOREL_DEVICE_THREADS  0 to 64, or "cores" (the default: every core, at
//                          most 64). 0 draws every call at once on the
//                          calling thread, the reference the banded frame is
//                          tested against.
//   QUOREL_DEVICE_REUSE    "0" draws every band of every frame; otherwise a
//                          banded device keeps the bands whose pixels cannot
//                          have changed since the frame before.
//   QUOREL_DISCARD_NOISE   anything but "" or "0": every Present overwrites
//                          the back buffer with noise once the frame has
//                          been shown (discard.h).
#pragma once

namespace d3d9 {

struct DeviceSettings {
    int threads = 0;
    bool keepBands = false;
    bool discardNoise = false;
};

DeviceSettings deviceSettingsFromEnvironment();

}  // namespace d3d9
