// quorel-image-compare: whether two captures of the same frame agree, within
// a tolerance per channel, on enough of their pixels. Prints the figures on
// one line; exit 0 when they agree, 1 when not, 2 on bad arguments or files.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "image_diff.h"

namespace {

// Printed to standard output both for --help, which exits 0, and for bad arguments, which exit 2.
void usage() {
    std::printf(
        "Usage: quorel-image-compare A.png B.png [--tolerance N] [--min-percent P]\n"
        "                            [--mask M.png] [--label TEXT]\n"
        "Compares two pictures of the same size pixel by pixel. A pixel agrees when\n"
        "each of its channels differs by at most N (default 6); the pictures agree\n"
        "when at least P percent of the compared pixels do (default 99.5).\n"
        "  --mask M.png   leave out the pixels that are black (0,0,0) in M.png\n"
        "  --label TEXT   starts the printed line (default: A.png)\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::string files[2];
    int fileCount = 0;
    std::string maskPath;
    std::string label;
    int tolerance = 6;
    double minPercent = 99.5;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given last, without its value, fails every test that needs one. It is not
        // taken for a file name either, because of its dashes, so it ends in the usage text.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help") {
            usage();
            return 0;
        } else if (arg == "--tolerance" && hasValue) {
            char* end = nullptr;
            const long t = std::strtol(argv[++i], &end, 10);
            // strtol stops at the first character it cannot use, so "12x" leaves end on the 'x'
            // and is refused. A number too large for long is clamped to its limit and fails the
            // range test.
            if (*end != '\0' || t < 0 || t > 255) {
                std::fprintf(stderr, "quorel-image-compare: --tolerance takes 0 to 255\n");
                return 2;
            }
            tolerance = static_cast<int>(t);
        } else if (arg == "--min-percent" && hasValue) {
            char* end = nullptr;
            minPercent = std::strtod(argv[++i], &end);
            // The range test is written as a negation so that it also refuses NaN, which strtod
            // accepts and for which every such comparison is false.
            if (*end != '\0' || !(minPercent >= 0.0 && minPercent <= 100.0)) {
                std::fprintf(stderr, "quorel-image-compare: --min-percent takes 0 to 100\n");
                return 2;
            }
        } else if (arg == "--mask" && hasValue) {
            maskPath = argv[++i];
        } else if (arg == "--label" && hasValue) {
            label = argv[++i];
        } else if (arg.compare(0, 2, "--") != 0 && fileCount < 2) {
            files[fileCount++] = arg;
        } else {
            usage();
            return 2;
        }
    }
    if (fileCount != 2) {
        usage();
        return 2;
    }
    if (label.empty()) label = files[0];

    imagediff::Image a;
    imagediff::Image b;
    imagediff::Image mask;
    std::string error;
    // Reading stops at the first file that fails, so error describes that one. The mask is read
    // only when a path was given.
    if (!imagediff::readPng(files[0], &a, &error) || !imagediff::readPng(files[1], &b, &error) ||
        (!maskPath.empty() && !imagediff::readPng(maskPath, &mask, &error))) {
        std::fprintf(stderr, "quorel-image-compare: %s\n", error.c_str());
        return 2;
    }
    imagediff::Figures f;
    // Pictures of different sizes count as not agreeing: exit 1 with a FAIL line, not the 2 of an
    // unreadable file.
    if (!imagediff::compare(a, b, maskPath.empty() ? nullptr : &mask, tolerance, &f, &error)) {
        std::printf("%s: %s -> FAIL\n", label.c_str(), error.c_str());
        return 1;
    }
    const double within = imagediff::percent(f.within, f.compared);
    // With nothing compared, percent gives 100, so a mask that is black everywhere would pass
    // without the first test. Otherwise 995 of 1000 pixels make 99.5 and just meet the default.
    const bool pass = f.compared > 0 && within >= minPercent;
    // Rounding affects only the printed figures; the verdict was made with the full values.
    std::printf("%s: %llu pixels compared (%llu masked), %.2f %% identical, %.2f %% within +-%d "
                "(need %.1f %%), largest difference %d -> %s\n",
                label.c_str(), static_cast<unsigned long long>(f.compared),
                static_cast<unsigned long long>(f.masked), imagediff::percent(f.identical, f.compared),
                within, tolerance, minPercent, f.largest, pass ? "pass" : "FAIL");
    return pass ? 0 : 1;
}
