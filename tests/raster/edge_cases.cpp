#include "edge_cases.h"

#include <cmath>
#include <cstring>
#include <random>

namespace rastertest {

namespace {

using raster::Matrix;

// XYZ | NORMAL | DIFFUSE | TEX1, as the program's panels.
struct DiffuseVertex {
    float x, y, z, nx, ny, nz;
    std::uint32_t diffuse;
    float u, v;
};
constexpr raster::VertexLayout kDiffuseLayout = {12, 24, -1, 28, sizeof(DiffuseVertex)};

Matrix identity() { return Matrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }

Matrix product(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

// Scale, rotations about x, y and z, then translation (row vectors).
Matrix worldMatrix(float rx, float ry, float rz, float tx, float ty, float tz, float sx, float sy, float sz) {
    Matrix s = identity();
    s.m[0][0] = sx;
    s.m[1][1] = sy;
    s.m[2][2] = sz;
    Matrix x = identity(), y = identity(), z = identity(), t = identity();
    x.m[1][1] = std::cos(rx), x.m[1][2] = std::sin(rx), x.m[2][1] = -std::sin(rx), x.m[2][2] = std::cos(rx);
    y.m[0][0] = std::cos(ry), y.m[0][2] = -std::sin(ry), y.m[2][0] = std::sin(ry), y.m[2][2] = std::cos(ry);
    z.m[0][0] = std::cos(rz), z.m[0][1] = std::sin(rz), z.m[1][0] = -std::sin(rz), z.m[1][1] = std::cos(rz);
    t.m[3][0] = tx, t.m[3][1] = ty, t.m[3][2] = tz;
    return product(product(product(product(s, x), y), z), t);
}

// A unit cube with a diffuse colour, clockwise from outside, whose texture
// coordinates reach 2.5 on two faces so that wrapping shows.
std::vector<std::uint8_t> wrappedCube(std::uint32_t diffuse) {
    const float n[6][3] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    std::vector<DiffuseVertex> out;
    for (int f = 0; f < 6; ++f) {
        // Two axes spanning the face, chosen so (a x b) points along the normal.
        float a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
        const int axis = n[f][0] != 0 ? 0 : n[f][1] != 0 ? 1 : 2;
        a[(axis + 1) % 3] = 1;
        b[(axis + 2) % 3] = 1;
        const float sign = n[f][axis];
        auto corner = [&](float s, float t, float u, float v) {
            DiffuseVertex w{};
            w.x = n[f][0] * 0.5f + (a[0] * s + b[0] * t) * 0.5f;
            w.y = n[f][1] * 0.5f + (a[1] * s + b[1] * t) * 0.5f;
            w.z = n[f][2] * 0.5f + (a[2] * s + b[2] * t) * 0.5f;
            w.nx = n[f][0], w.ny = n[f][1], w.nz = n[f][2];
            w.diffuse = diffuse;
            const float repeat = f < 2 ? 2.5f : 1.0f;
            w.u = u * repeat, w.v = v * repeat;
            return w;
        };
        // Winding: for sign > 0 use (s,t) order a->b, otherwise the reverse.
        const DiffuseVertex q[4] = {corner(-1, -1, 0, 1), corner(1, -1, 1, 1), corner(1, 1, 1, 0),
                                    corner(-1, 1, 0, 0)};
        const int order[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i) out.push_back(q[sign > 0 ? order[i] : order[5 - i]]);
    }
    std::vector<std::uint8_t> data(out.size() * sizeof(DiffuseVertex));
    std::memcpy(data.data(), out.data(), data.size());
    return data;
}

raster::VertexStream stream(const std::vector<std::uint8_t>& data, std::uint32_t stride, const raster::VertexLayout& layout) {
    return {data.data(), data.size(), stride, layout};
}

std::uint32_t primitives(const std::vector<std::uint8_t>& data, std::uint32_t stride) {
    return std::uint32_t(data.size() / stride / 3);
}

}  // namespace

Picture randomPicture(int width, int height, int pitch, bool alpha, std::uint32_t seed) {
    Picture p;
    p.texels.assign(std::size_t(pitch) * height, 0xFFFFFFFF);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint32_t c = random() | 0xFF000000u;
            if (alpha && (x / 4 + y / 4) % 3 == 0) c = 0;
            if (alpha && (x + y) % 7 == 0) c = (c & 0x00FFFFFF) | 0x5F000000u;
            p.texels[std::size_t(y) * pitch + x] = c;
        }
    p.texture = {p.texels.data(), width, height, pitch, alpha};
    return p;
}

EdgeCases::EdgeCases() {
    randomKeyed_ = randomPicture(64, 64, 64, true, 1);
    pitched_ = randomPicture(128, 32, 160, false, 2);  // power of two, inside a wider buffer
    odd_ = randomPicture(48, 20, 48, false, 3);        // not a power of two
    wrappedCube_ = wrappedCube(0xFFFFFFFF);
    translucentCube_ = wrappedCube(0x60FFFFFF);
}

void EdgeCases::draw(tools::RasterCommands& out, const tools::RecordedFrame& frame, float time) const {
    const raster::DrawState* first = frame.firstDrawState();
    if (first == nullptr) return;
    // The frame's camera, projection, light, material and fog; the rest as
    // each case sets it.
    raster::DrawState base = *first;
    base.world = identity();
    base.texture = nullptr;
    base.blend = base.alphaTest = false;
    base.cull = raster::Cull::None;
    base.colorOp = raster::StageOp::Modulate, base.colorArg1 = raster::StageArg::Texture;
    base.colorArg2 = raster::StageArg::Current;
    base.alphaOp = raster::StageOp::SelectArg1, base.alphaArg1 = raster::StageArg::Texture;
    base.alphaArg2 = raster::StageArg::Current;
    base.fog = raster::FogMode::Exp2;
    base.alphaRef = 96;
    base.alphaFunc = raster::Compare::GreaterEqual;
    base.depthTest = base.depthWrite = true;
    base.depthFunc = raster::Compare::LessEqual;
    base.srcBlend = raster::BlendFactor::SrcAlpha;
    base.destBlend = raster::BlendFactor::InvSrcAlpha;
    const int width = frame.width, height = frame.height;
    const raster::VertexStream opaque = stream(wrappedCube_, sizeof(DiffuseVertex), kDiffuseLayout);
    const raster::VertexStream translucent = stream(translucentCube_, sizeof(DiffuseVertex), kDiffuseLayout);
    const std::uint32_t count = primitives(wrappedCube_, sizeof(DiffuseVertex));
    auto world = [](float angle, float tx, float ty, float tz, float sx, float sy, float sz) {
        return worldMatrix(angle, angle, angle, tx, ty, tz, sx, sy, sz);
    };
    // Over the program's picture, but not behind it: the gate would hide
    // most of them.
    out.clearDepth({0, 0, width, height}, 1.0f);
    raster::DrawState s = base;
    s.fogDensity = 0.05f;  // thicker than the program's, so fog shows at these distances
    // Keyed cube with alpha just under the reference: texture alpha, alpha
    // test, blending.
    s.world = world(0.6f + time, 0, 0, 1, 2, 2, 2);
    s.texture = &randomKeyed_.texture;
    s.alphaTest = s.blend = true;
    out.triangles(s, opaque, 0, count);
    // Opaque cubes: a texture inside a wider buffer, one of odd size.
    s.alphaTest = s.blend = false;
    s.texture = &pitched_.texture;
    s.world = world(0.3f * time, -3, 0, 4, 5, 1, 1);
    out.triangles(s, opaque, 0, count);
    s.texture = &odd_.texture;
    s.world = world(1.1f + time, 2.5f, -1, 0, 1.5f, 1.5f, 1.5f);
    out.triangles(s, opaque, 0, count);
    // Counter-clockwise culling on a cube reaching past the far plane.
    s.cull = raster::Cull::CounterClockwise;
    s.world = world(time, 0, 0, 88, 30, 30, 30);
    out.triangles(s, opaque, 0, count);
    // General stage form: texture alpha times diffuse alpha, depth LESS.
    s.cull = raster::Cull::None;
    s.alphaOp = raster::StageOp::Modulate;
    s.alphaArg1 = raster::StageArg::Texture;
    s.alphaArg2 = raster::StageArg::Diffuse;
    s.depthFunc = raster::Compare::Less;
    s.blend = true;
    s.texture = &randomKeyed_.texture;
    s.world = world(2.0f + time, -1.5f, 1.5f, -2, 1, 1, 1);
    out.triangles(s, translucent, 0, count);
    // Translucent panel-like cube: diffuse alpha 96, fog towards black.
    s = base;
    s.fogDensity = 0.05f;
    s.fogColor = 0;
    s.alphaArg1 = raster::StageArg::Diffuse;
    s.alphaTest = s.blend = true;
    s.texture = &pitched_.texture;
    s.world = world(0.5f + time, 1, 1.5f, -5, 2.5f, 2.5f, 0.2f);
    out.triangles(s, translucent, 0, count);
    // Clockwise culling on a cube the camera is inside: clipped at the near
    // plane, its inside covers the whole view, so it is drawn into a viewport
    // of the bottom right corner only, which leaves the rest to show.
    s.viewport = {width * 3 / 4, height * 2 / 3, width - width * 3 / 4, height - height * 2 / 3, 0, 1};
    s.cull = raster::Cull::Clockwise;
    s.alphaTest = s.blend = false;
    s.alphaArg1 = raster::StageArg::Texture;
    s.texture = &odd_.texture;
    s.world = world(0.2f, 0, 0, -11.5f, 3, 3, 3);
    out.triangles(s, opaque, 0, count);
    // No texture, no fog, no depth test.
    s.viewport = base.viewport;
    s.cull = raster::Cull::None;
    s.alphaArg1 = raster::StageArg::Diffuse;
    s.alphaTest = s.blend = true;
    s.texture = nullptr;
    s.fog = raster::FogMode::None;
    s.depthTest = false;
    s.world = world(time, -2, -2, -4, 1, 1, 1);
    out.triangles(s, translucent, 0, count);
}

}  // namespace rastertest
