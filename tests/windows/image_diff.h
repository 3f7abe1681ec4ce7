// How far two captures of the same frame are apart: the share of pixels
// whose every channel is within a tolerance, optionally leaving out the
// pixels that a mask marks (black in the mask).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imagediff {

// Rows top to bottom, three bytes (red, green, blue) per pixel.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

struct Figures {
    std::uint64_t compared = 0;   // pixels compared
    std::uint64_t masked = 0;     // pixels left out by the mask
    std::uint64_t identical = 0;  // every channel equal
    std::uint64_t within = 0;     // every channel within the tolerance
    int largest = 0;              // the largest channel difference seen
};

// False (with a reason) when the sizes differ. A null mask leaves nothing out.
bool compare(const Image& a, const Image& b, const Image* mask, int tolerance, Figures* figures,
             std::string* error);

// Percent of the compared pixels; 100 when nothing was compared.
double percent(std::uint64_t part, std::uint64_t compared);

bool readPng(const std::string& path, Image* image, std::string* error);

}  // namespace imagediff
