// Coverage: the exact span of each row inside the three edge functions.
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

bool spanOfRow(const Triangle& tri, int y, int* x0, int* x1) {
    std::int64_t lo = tri.minX, hi = tri.maxX;
    const std::int64_t rowY = std::int64_t(y) * kSubpixelScale;
    for (int e = 0; e < 3; ++e) {
        // Along the row E(x) = A*256*x + K; solve E(x) >= 0 for integer x.
        const std::int64_t k = tri.edgeB[e] * rowY + tri.edgeC[e];
        const std::int64_t step = tri.edgeA[e] * kSubpixelScale;
        if (step > 0) {
            const std::int64_t first = -floorDiv(k, step);  // ceil(-k / step)
            if (first > lo) lo = first;
        } else if (step < 0) {
            const std::int64_t last = floorDiv(k, -step);
            if (last < hi) hi = last;
        } else if (k < 0) {
            return false;
        }
    }
    if (lo > hi) return false;
    *x0 = int(lo);
    *x1 = int(hi) + 1;
    return true;
}

int coverRows(const Triangle& tri, Span* out) {
    // Per edge, floor(K / |step|) and its remainder are stepped from row to
    // row: K grows by B*256 per row, split once into quotient and remainder.
    struct Walk {
        std::int64_t quotient, remainder, divisor, quotientStep, remainderStep, k, kStep;
        int kind;  // +1: bounds x from below, -1: from above, 0: horizontal edge
    } walks[3];
    const std::int64_t firstY = std::int64_t(tri.minY) * kSubpixelScale;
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
    int count = 0;
    for (int y = tri.minY; y <= tri.maxY; ++y) {
        std::int64_t lo = tri.minX, hi = tri.maxX;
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
        if (!empty && lo <= hi) out[count++] = {y, int(lo), int(hi) + 1};
    }
    return count;
}

}  // namespace raster
