#include "d3d9/discard.h"

namespace d3d9 {

DiscardNoise::DiscardNoise(bool on) : on_(on) {}

void DiscardNoise::scribble(std::vector<std::uint32_t>* pixels) {
    if (!on_) return;
    // xorshift32: cheap, and the same sequence in every run, so a failure
    // that the noise shows can be repeated.
    std::uint32_t x = state_;
    for (std::uint32_t& pixel : *pixels) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        pixel = x;
    }
    state_ = x;
}

}  // namespace d3d9
