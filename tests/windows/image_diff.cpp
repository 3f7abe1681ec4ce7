/*
 * Reads PNG files into 8-bit RGB pixels and counts how far two such pictures agree. Both pictures,
 * and the mask if there is one, go through readPng first; compare then relies on three bytes per
 * pixel in each. The counts it gathers are turned into shares by percent. Failures are reported by
 * a false result and a text in error.
 */
#include "image_diff.h"

#include <cstdlib>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace imagediff {

bool compare(const Image& a, const Image& b, const Image* mask, int tolerance, Figures* figures,
             std::string* error) {
    auto sizeText = [](const Image& i) {
        return std::to_string(i.width) + "x" + std::to_string(i.height);
    };
    if (a.width != b.width || a.height != b.height) {
        *error = "the sizes differ: " + sizeText(a) + " and " + sizeText(b);
        return false;
    }
    if (mask != nullptr && (mask->width != a.width || mask->height != a.height)) {
        *error = "the mask is " + sizeText(*mask) + ", the pictures " + sizeText(a);
        return false;
    }
    Figures f;
    const std::size_t pixels = static_cast<std::size_t>(a.width) * a.height;
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = &a.rgb[3 * i];
        const std::uint8_t* q = &b.rgb[3 * i];
        if (mask != nullptr) {
            const std::uint8_t* m = &mask->rgb[3 * i];
            // The OR is zero only when all three channels are zero.
            if ((m[0] | m[1] | m[2]) == 0) {
                ++f.masked;
                continue;
            }
        }
        // The channel that differs most decides: differences of 2, 7 and 0 count as 7, outside a
        // tolerance of 6.
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
            const int d = std::abs(int(p[c]) - int(q[c]));
            if (d > worst) worst = d;
        }
        ++f.compared;
        f.identical += worst == 0;
        f.within += worst <= tolerance;
        if (worst > f.largest) f.largest = worst;
    }
    *figures = f;
    return true;
}

double percent(std::uint64_t part, std::uint64_t compared) {
    return compared == 0 ? 100.0 : 100.0 * double(part) / double(compared);
}

bool readPng(const std::string& path, Image* image, std::string* error) {
    int w = 0;
    int h = 0;
    int channels = 0;
    // Asking for 3 channels makes stb_image convert grey or alpha pictures too.
    stbi_uc* data = stbi_load(path.c_str(), &w, &h, &channels, 3);
    if (data == nullptr) {
        *error = path + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "unreadable");
        return false;
    }
    image->width = w;
    image->height = h;
    image->rgb.assign(data, data + static_cast<std::size_t>(w) * h * 3);
    stbi_image_free(data);
    return true;
}

}  // namespace imagediff
