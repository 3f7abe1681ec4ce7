// What a DISCARD swap chain leaves in the back buffer after Present.
//
// The platform makes no promise about those contents; the debug runtime
// fills them with noise so that a program relying on them shows its fault.
// This device keeps the frame as drawn unless its settings ask for the same
// treatment (QUOREL_DISCARD_NOISE, settings.h): then every Present
// overwrites the whole back buffer with noise once the frame has been shown.
// The tests run with it on.
//
// Contract for the device: while it is on, the next frame must not
// start from anything the previous one left in the back buffer: a device
// that reuses unchanged parts of the last frame turns that reuse off, since
// catching such reliance is the point.
#pragma once

#include <cstdint>
#include <vector>

namespace d3d9 {

class DiscardNoise {
public:
    explicit DiscardNoise(bool on);

    bool on() const { return on_; }
    // Fills the pixels with noise when on; a different pattern each call.
    void scribble(std::vector<std::uint32_t>* pixels);

private:
    bool on_;
    std::uint32_t state_ = 0x9E3779B9u;
};

}  // namespace d3d9
