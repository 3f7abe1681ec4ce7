// Coverage: the exact span of each row inside the three edge functions,
// walked incrementally from row to row.
#include "raster/pipeline.h"

namespace raster {
namespace {

// Division rounding towards minus infinity; d > 0.
std::int64_t floorDiv(std::int64_t n, std::int64_t d) {
    std::int64_t q = n / d;
    if ((n % d) != 0 && n < 0) --q;
    return q;
}

}  // namespace

int coverRows(const Triangle& tri, Span* out) {
    return coverRows(tri, tri.minX, tri.minY, tri.maxX + 1, tri.maxY + 1, out);
}

int coverRows(const Triangle& tri, int left, int top, int right, int bottom, Span* out) {
    const int firstRow = top > tri.minY ? top : tri.minY;
    const int lastRow = bottom - 1 < tri.maxY ? bottom - 1 : tri.maxY;
    if (firstRow > lastRow || left > tri.maxX || right <= tri.minX) return 0;
    // Per edge, floor(K / |step|) and its remainder are stepped from row to
    // row: K grows by B*256 per row, split once into quotient and remainder.
    struct Walk {
        std::int64_t quotient, remainder, divisor, quotientStep, remainderStep, k, kStep;
        int kind;  // +1: bounds x from below, -1: from above, 0: horizontal edge
    } walks[3];
    const std::int64_t firstY = std::int64_t(firstRow) * kSubpixelScale;
    for (int e = 0; e < 3; ++e) {
        Walk& w = walks[e];
        const std::int64_t step = tri.edgeA[e] * kSubpixelScale;
        w.k = tri.edgeB[e] * firstY + tri.edgeC[e];
        w.kStep = tri.edgeB[e] * kSubpixelScale;
        w.kind = step > 0 ? 1 : step < 0 ? -1 : 0;
        w.divisor = step > 0 ? step : -step;
        w.quotient = w.remainder = w.quotientStep = w.remainderStep = 0;
        if (w.kind == 0) continue;
        w.quotient = floorDiv(w.k, w.divisor);
        w.remainder = w.k - w.quotient * w.divisor;
        w.quotientStep = floorDiv(w.kStep, w.divisor);
        w.remainderStep = w.kStep - w.quotientStep * w.divisor;
    }
    // Cutting at the right changes no origin, so it happens with the bounds.
    const std::int64_t lastColumn = right - 1 < tri.maxX ? right - 1 : tri.maxX;
    int count = 0;
    for (int y = firstRow; y <= lastRow; ++y) {
        std::int64_t lo = tri.minX, hi = lastColumn;
        bool empty = false;
        for (Walk& w : walks) {
            if (w.kind > 0) {
                if (-w.quotient > lo) lo = -w.quotient;
            } else if (w.kind < 0) {
                if (w.quotient < hi) hi = w.quotient;
            } else if (w.k < 0) {
                empty = true;
            }
            w.k += w.kStep;
            if (w.kind == 0) continue;
            w.quotient += w.quotientStep;
            w.remainder += w.remainderStep;
            if (w.remainder >= w.divisor) {
                w.remainder -= w.divisor;
                ++w.quotient;
            }
        }
        const std::int64_t first = lo > left ? lo : left;
        if (!empty && first <= hi) out[count++] = {y, int(first), int(hi) + 1, int(lo)};
    }
    return count;
}

}  // namespace raster
