// Fuzz target: the bitmap decoder on arbitrary bytes. Besides the sanitizers'
// findings, a decoded picture must be consistent and within the caps, and a
// refused one must leave the output as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "d3dx/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    image::Image img;
    img.width = -1;
    const image::Status status = image::decodeBmp(data, size, &img);
    if (status != image::Status::Ok) {
        if (img.width != -1 || !img.pixels.empty()) std::abort();
        return 0;
    }
    if (img.width <= 0 || img.height <= 0 || img.width > image::kMaxSide ||
        img.height > image::kMaxSide ||
        img.pixels.size() != std::size_t(img.width) * std::size_t(img.height) ||
        img.pixels.size() > image::kMaxPixels) {
        std::abort();
    }
    // Without an alpha channel every pixel is opaque.
    if (!img.hasAlpha) {
        for (std::uint32_t p : img.pixels) {
            if ((p >> 24) != 0xFF) std::abort();
        }
    }
    return 0;
}
