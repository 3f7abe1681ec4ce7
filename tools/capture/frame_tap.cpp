/*
 * Hashes captured pictures and does the work around each Present. tapPresent runs before the call
 * and reads the back buffer; tapPresented runs after it and writes the log line. The pair shares
 * one FrameTap, and backBufferHash carries the hash from the first to the second, so their order
 * matters. A failed Present writes nothing and takes no number.
 */
#include "capture/frame_tap.h"

namespace tools {
namespace {

constexpr std::uint64_t kFnvOffset = 0xCBF29CE484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001B3ull;

std::uint64_t mix(std::uint64_t hash, std::uint8_t byte) { return (hash ^ byte) * kFnvPrime; }

}  // namespace

std::uint64_t hashRgb(const RgbImage& image) {
    std::uint64_t hash = kFnvOffset;
    for (std::uint8_t byte : image.rgb) hash = mix(hash, byte);
    return hash;
}

std::uint64_t hashPixels(const std::vector<std::uint32_t>& pixels) {
    std::uint64_t hash = kFnvOffset;
    for (std::uint32_t p : pixels) {
        // 0x00102030 feeds 0x10, 0x20, 0x30; the top byte is left out, since RgbImage has no
        // counterpart for it.
        hash = mix(hash, std::uint8_t(p >> 16));
        hash = mix(hash, std::uint8_t(p >> 8));
        hash = mix(hash, std::uint8_t(p));
    }
    return hash;
}

void tapPresent(IDirect3DDevice9* device, FrameTap* tap) {
    if (tap->hashes != nullptr && !tap->presentedKept) {
        RgbImage image;
        std::string error;
        // A failed read is logged as hash 0, and its error text is dropped.
        tap->backBufferHash = readBackBuffer(device, &image, &error) ? hashRgb(image) : 0;
    }
    if (!tap->armed) return;
    tap->armed = false;
    tap->taken = true;
    tap->ok = readBackBuffer(device, &tap->image, &tap->error);
}

void tapPresented(FrameTap* tap, HRESULT result) {
    if (tap->hashes == nullptr || FAILED(result)) return;
    const unsigned long long n = ++tap->presents;
    PresentedFrame presented;
    if (tap->presentedKept && lastPresentedFrame(&presented)) {
        std::fprintf(tap->hashes, "%llu %016llx %016llx %d\n", n,
                     static_cast<unsigned long long>(hashPixels(*presented.frame)),
                     static_cast<unsigned long long>(hashPixels(*presented.shown)), presented.changedRows);
    } else {
        std::fprintf(tap->hashes, "%llu %016llx - -\n", n, static_cast<unsigned long long>(tap->backBufferHash));
    }
}

}  // namespace tools
