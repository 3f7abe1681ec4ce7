/*
 * Keeps one running total for the process, which countBands() adds to without a lock and
 * bandCounts() returns by copy.
 */
#include "frame/counts.h"

namespace frame {
namespace {
BandCounts g_counts;
}  // namespace

BandCounts bandCounts() { return g_counts; }

void countBands(int drawn, int kept, int hiddenTriangles) {
    g_counts.drawn += (unsigned long long)drawn;
    g_counts.kept += (unsigned long long)kept;
    g_counts.hiddenTriangles += (unsigned long long)hiddenTriangles;
}

}  // namespace frame
