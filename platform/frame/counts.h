// Counters for tests and benchmarks: what the banded frames of the process
// have done so far. Frames count on the thread that calls them (the
// window's); nothing reads these to decide anything.
#pragma once

namespace frame {

struct BandCounts {
    unsigned long long drawn = 0;            // bands drawn again, whole or in part
    unsigned long long kept = 0;             // bands with commands whose pixels were kept
    unsigned long long hiddenTriangles = 0;  // left out of bands: behind or overwritten
};

BandCounts bandCounts();
void countBands(int drawn, int kept, int hiddenTriangles);

}  // namespace frame
