// Triangle setup: snapping to fixed point, culling by screen winding, edge
// functions with the top-left rule and the attribute planes.
#include "raster/pipeline.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace raster {
namespace {

// Screen coordinates are kept within +-2^16 pixels (the clipper's guard band
// keeps real geometry far inside). Snapped to 1/256 pixel that is 2^24, edge
// products stay below 2^50 and every edge value fits an int64 with room.
constexpr double kMaxScreen = 65536.0;

bool snap(float v, std::int64_t* out) {
    if (!(std::fabs(v) < kMaxScreen)) return false;  // also rejects NaN
    *out = std::int64_t(std::floor(double(v) * kSubpixelScale + 0.5));
    return true;
}

std::int64_t floorToPixel(std::int64_t fixed) {
    return fixed >= 0 ? fixed >> kSubpixelBits : -((-fixed + kSubpixelScale - 1) >> kSubpixelBits);
}
std::int64_t ceilToPixel(std::int64_t fixed) { return -floorToPixel(-fixed); }

}  // namespace

bool setupTriangle(const ScreenVertex& s0, const ScreenVertex& s1, const ScreenVertex& s2,
                   Cull cull, const Scissor& scissor, Triangle* tri) {
    const ScreenVertex* v[3] = {&s0, &s1, &s2};
    std::int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i)
        if (!snap(v[i]->x, &X[i]) || !snap(v[i]->y, &Y[i])) return false;

    // area2 > 0: clockwise on the y-down screen.
    const std::int64_t area2 = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area2 == 0) return false;
    if (cull == Cull::CounterClockwise && area2 < 0) return false;
    if (cull == Cull::Clockwise && area2 > 0) return false;
    if (area2 < 0) {
        std::swap(v[1], v[2]);
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
    }

    std::int64_t minXf = X[0], maxXf = X[0], minYf = Y[0], maxYf = Y[0];
    for (int i = 1; i < 3; ++i) {
        minXf = std::min(minXf, X[i]);
        maxXf = std::max(maxXf, X[i]);
        minYf = std::min(minYf, Y[i]);
        maxYf = std::max(maxYf, Y[i]);
    }
    tri->minX = int(std::max<std::int64_t>(ceilToPixel(minXf), scissor.left));
    tri->maxX = int(std::min<std::int64_t>(floorToPixel(maxXf), scissor.right - 1));
    tri->minY = int(std::max<std::int64_t>(ceilToPixel(minYf), scissor.top));
    tri->maxY = int(std::min<std::int64_t>(floorToPixel(maxYf), scissor.bottom - 1));
    if (tri->minX > tri->maxX || tri->minY > tri->maxY) return false;

    // E(p) = A*px + B*py + C for the edge p -> q; inside is E > 0. A centre
    // exactly on the edge belongs to the triangle only for a left edge (A > 0)
    // or a horizontal top edge (A == 0, B > 0); other edges lose the tie by
    // one unit, which is exact because E is an integer.
    for (int e = 0; e < 3; ++e) {
        const int p = e, q = (e + 1) % 3;
        const std::int64_t a = Y[p] - Y[q];
        const std::int64_t b = X[q] - X[p];
        std::int64_t c = X[p] * Y[q] - Y[p] * X[q];
        const bool topLeft = a > 0 || (a == 0 && b > 0);
        if (!topLeft) c -= 1;
        tri->edgeA[e] = a;
        tri->edgeB[e] = b;
        tri->edgeC[e] = c;
    }

    // Attribute planes from the snapped positions, so interpolation agrees
    // with coverage. Perspective-correct attributes are planes of value*rhw.
    const double x0 = double(X[0]) / kSubpixelScale, y0 = double(Y[0]) / kSubpixelScale;
    const double dx1 = double(X[1] - X[0]) / kSubpixelScale, dy1 = double(Y[1] - Y[0]) / kSubpixelScale;
    const double dx2 = double(X[2] - X[0]) / kSubpixelScale, dy2 = double(Y[2] - Y[0]) / kSubpixelScale;
    const double inverseDet = 1.0 / (dx1 * dy2 - dx2 * dy1);
    for (int k = 0; k < kPlaneCount; ++k) {
        double a[3];
        for (int i = 0; i < 3; ++i) {
            const ScreenVertex& s = *v[i];
            a[i] = k == kPlaneDepth ? double(s.z)
                   : k == kPlaneRhw ? double(s.rhw)
                                    : double(s.attr[k - kPlaneRed]) * s.rhw;
        }
        const double da1 = a[1] - a[0], da2 = a[2] - a[0];
        Plane& plane = tri->planes[k];
        plane.dx = (da1 * dy2 - da2 * dy1) * inverseDet;
        plane.dy = (da2 * dx1 - da1 * dx2) * inverseDet;
        plane.base = a[0] - plane.dx * x0 - plane.dy * y0;
    }
    return true;
}

}  // namespace raster
