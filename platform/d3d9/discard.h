// What a DISCARD swap chain leaves in the back buffer after Present.
//
// The platform makes no promise about those contents; the debug runtime
// fills them with noise so that a program relying on them shows its fault.
// This device keeps the frame as drawn unless QUOREL_DISCARD_NOISE asks for
// the same treatment: set to anything but "" or "0", every Present
// overwrites the whole back buffer with noise once the frame has been shown.
// The tests run with it on.
//
// Contract for the device: the variable is read when a device is created
// and holds for that device's life. While it is on, the next frame must not
// start from anything the previous one left in the back buffer: a device
// that reuses unchanged parts of the last frame turns that reuse off, since
// catching such reliance is the point.
#pragma once

#include <cstdint>
#include <vector>

namespace d3d9 {

class DiscardNoise {
public:
    DiscardNoise();  // reads QUOREL_DISCARD_NOISE

    bool on() const { return on_; }
    // Fills the pixels with noise when on; a different pattern each call.
    void scribble(std::vector<std::uint32_t>* pixels);

private:
    bool on_;
    std::uint32_t state_ = 0x9E3779B9u;
};

}  // namespace d3d9
