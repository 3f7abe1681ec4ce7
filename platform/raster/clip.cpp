// Homogeneous clipping of triangles (Sutherland-Hodgman, one plane at a time).
#include "raster/pipeline.h"

namespace raster {
namespace {

// w must stay clearly positive for the divide; the other planes already
// imply w >= 0, this one only removes the degenerate point at the eye.
constexpr float kMinW = 1e-6f;
constexpr int kPlaneCountClip = 7;

// Signed distance to plane p, >= 0 inside. NaN compares outside everywhere.
float distance(const ClipVertex& v, int plane, float guard) {
    switch (plane) {
    case 0: return v.z;              // near: z >= 0
    case 1: return v.w - v.z;        // far: z <= w
    case 2: return guard * v.w + v.x;  // x >= -guard*w
    case 3: return guard * v.w - v.x;  // x <= guard*w
    case 4: return guard * v.w + v.y;
    case 5: return guard * v.w - v.y;
    default: return v.w - kMinW;
    }
}

ClipVertex lerp(const ClipVertex& a, const ClipVertex& b, float t) {
    auto mix = [t](float x, float y) { return x + (y - x) * t; };
    return {mix(a.x, b.x), mix(a.y, b.y), mix(a.z, b.z), mix(a.w, b.w), mix(a.r, b.r),
            mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a), mix(a.u, b.u), mix(a.v, b.v),
            mix(a.fog, b.fog)};
}

}  // namespace

std::uint32_t clipCode(const ClipVertex& v, float guard) {
    std::uint32_t code = 0;
    for (int p = 0; p < kPlaneCountClip; ++p)
        if (!(distance(v, p, guard) >= 0.0f)) code |= 1u << p;
    return code;
}

void clipTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, float guard,
                  ClipPolygon* out) {
    ClipPolygon buffers[2];
    ClipPolygon* in = &buffers[0];
    ClipPolygon* next = &buffers[1];
    in->count = 3;
    in->v[0] = a;
    in->v[1] = b;
    in->v[2] = c;
    for (int p = 0; p < kPlaneCountClip && in->count > 0; ++p) {
        next->count = 0;
        for (int i = 0; i < in->count; ++i) {
            const ClipVertex& v0 = in->v[i];
            const ClipVertex& v1 = in->v[(i + 1) % in->count];
            const float d0 = distance(v0, p, guard);
            const float d1 = distance(v1, p, guard);
            const bool in0 = d0 >= 0.0f, in1 = d1 >= 0.0f;
            if (in0 && next->count < kMaxClipVertices) next->v[next->count++] = v0;
            if (in0 != in1) {
                // Always interpolate from the inside vertex towards the outside
                // one, so an edge shared by two triangles is cut at the same
                // point whichever direction each triangle walks it.
                const ClipVertex& inside = in0 ? v0 : v1;
                const ClipVertex& outside = in0 ? v1 : v0;
                const float di = in0 ? d0 : d1, dout = in0 ? d1 : d0;
                const float t = di / (di - dout);
                // A NaN distance leaves t NaN; the vertex is then dropped at setup.
                // The bound only binds for such broken (non-convex) input.
                if (next->count < kMaxClipVertices) next->v[next->count++] = lerp(inside, outside, t);
            }
        }
        ClipPolygon* swap = in;
        in = next;
        next = swap;
    }
    *out = *in;
}

}  // namespace raster
