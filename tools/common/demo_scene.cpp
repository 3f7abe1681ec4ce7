#include "common/demo_scene.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

namespace tools {

void RasterCommands::clearColor(const raster::Rect& rect, std::uint32_t argb) {
    if (bins_)
        bins_->clearColor(rect, argb);
    else if (frame_)
        frame_->clear(rect, true, argb, false, 0.0f);
    else
        raster::clearColor(color_, rect, argb);
}

void RasterCommands::clearDepth(const raster::Rect& rect, float z) {
    if (bins_)
        bins_->clearDepth(rect, z);
    else if (frame_)
        frame_->clear(rect, false, 0, true, z);
    else
        raster::clearDepth(depth_, rect, z);
}

void RasterCommands::copy(const std::uint32_t* src, int srcPitch, const raster::Rect& srcRect,
                          const raster::Rect& dstRect) {
    if (bins_)
        bins_->copy(src, srcPitch, srcRect, dstRect, 0);
    else if (frame_)
        frame_->copy(src, srcPitch, srcRect, dstRect, 0);
    else
        raster::stretchCopy(src, srcPitch, srcRect, color_.pixels, color_.pitch, dstRect);
}

raster::Result RasterCommands::triangles(const raster::DrawState& state, const raster::VertexStream& stream,
                                         std::uint32_t primitiveCount) {
    if (bins_) return bins_->draw(context_, state, stream, 0, primitiveCount);
    if (frame_) return frame_->draw(context_, state, stream, 0, primitiveCount);
    return raster::drawTriangleList(context_, state, stream, 0, primitiveCount, color_, &depth_);
}

namespace {

using raster::Matrix;

// XYZ | NORMAL | TEX1, as the demo's cubes.
struct CubeVertex {
    float x, y, z, nx, ny, nz, u, v;
};
constexpr raster::VertexLayout kCubeLayout = {12, -1, -1, 24, sizeof(CubeVertex)};
// XYZ | NORMAL | DIFFUSE | TEX1, as the demo's panels.
struct DiffuseVertex {
    float x, y, z, nx, ny, nz;
    std::uint32_t diffuse;
    float u, v;
};
constexpr raster::VertexLayout kDiffuseLayout = {12, 24, -1, 28, sizeof(DiffuseVertex)};

// The scene's unit cube: six faces, clockwise seen from outside.
const CubeVertex kCube[36] = {
    {-0.5f, 0.5f, -0.5f, 0, 0, -1, 0, 0},  {0.5f, -0.5f, -0.5f, 0, 0, -1, 1, 1},
    {-0.5f, -0.5f, -0.5f, 0, 0, -1, 0, 1}, {-0.5f, 0.5f, -0.5f, 0, 0, -1, 0, 0},
    {0.5f, 0.5f, -0.5f, 0, 0, -1, 1, 0},   {0.5f, -0.5f, -0.5f, 0, 0, -1, 1, 1},
    {0.5f, 0.5f, -0.5f, 1, 0, 0, 0, 0},    {0.5f, -0.5f, 0.5f, 1, 0, 0, 1, 1},
    {0.5f, -0.5f, -0.5f, 1, 0, 0, 0, 1},   {0.5f, 0.5f, -0.5f, 1, 0, 0, 0, 0},
    {0.5f, 0.5f, 0.5f, 1, 0, 0, 1, 0},     {0.5f, -0.5f, 0.5f, 1, 0, 0, 1, 1},
    {0.5f, 0.5f, 0.5f, 0, 0, 1, 0, 0},     {-0.5f, -0.5f, 0.5f, 0, 0, 1, 1, 1},
    {0.5f, -0.5f, 0.5f, 0, 0, 1, 0, 1},    {0.5f, 0.5f, 0.5f, 0, 0, 1, 0, 0},
    {-0.5f, 0.5f, 0.5f, 0, 0, 1, 1, 0},    {-0.5f, -0.5f, 0.5f, 0, 0, 1, 1, 1},
    {-0.5f, 0.5f, 0.5f, -1, 0, 0, 0, 0},   {-0.5f, -0.5f, -0.5f, -1, 0, 0, 1, 1},
    {-0.5f, -0.5f, 0.5f, -1, 0, 0, 0, 1},  {-0.5f, 0.5f, 0.5f, -1, 0, 0, 0, 0},
    {-0.5f, 0.5f, -0.5f, -1, 0, 0, 1, 0},  {-0.5f, -0.5f, -0.5f, -1, 0, 0, 1, 1},
    {-0.5f, 0.5f, -0.5f, 0, 1, 0, 0, 0},   {-0.5f, 0.5f, 0.5f, 0, 1, 0, 1, 0},
    {0.5f, 0.5f, -0.5f, 0, 1, 0, 0, 1},    {-0.5f, 0.5f, 0.5f, 0, 1, 0, 1, 0},
    {0.5f, 0.5f, 0.5f, 0, 1, 0, 1, 1},     {0.5f, 0.5f, -0.5f, 0, 1, 0, 0, 1},
    {-0.5f, -0.5f, -0.5f, 0, -1, 0, 0, 0}, {0.5f, -0.5f, -0.5f, 0, -1, 0, 0, 1},
    {-0.5f, -0.5f, 0.5f, 0, -1, 0, 1, 0},  {0.5f, -0.5f, -0.5f, 0, -1, 0, 0, 1},
    {0.5f, -0.5f, 0.5f, 0, -1, 0, 1, 1},   {-0.5f, -0.5f, 0.5f, 0, -1, 0, 1, 0},
};

const DiffuseVertex kPanel[6] = {
    {0.75f, 0.75f, 0.2f, 0, 0, 1, 0x60FFFFFF, 0, 0},   {-0.75f, -0.75f, 0.2f, 0, 0, 1, 0x60FFFFFF, 1, 1},
    {0.75f, -0.75f, 0.2f, 0, 0, 1, 0x60FFFFFF, 0, 1},  {0.75f, 0.75f, 0.2f, 0, 0, 1, 0x60FFFFFF, 0, 0},
    {-0.75f, 0.75f, 0.2f, 0, 0, 1, 0x60FFFFFF, 1, 0},  {-0.75f, -0.75f, 0.2f, 0, 0, 1, 0x60FFFFFF, 1, 1},
};

Matrix identity() { return Matrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }

Matrix product(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

std::uint32_t rgb(int r, int g, int b, int a = 255) {
    return std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
}

template <class Vertex, std::size_t kCount>
std::vector<std::uint8_t> bytes(const Vertex (&vertices)[kCount]) {
    std::vector<std::uint8_t> out(sizeof(vertices));
    std::memcpy(out.data(), vertices, sizeof(vertices));
    return out;
}

// Procedural pictures standing in for the demo's bitmaps: a checkerboard
// in two colours with a diagonal stripe, so orientation shows in the image.
Picture checkerboard(int width, int height, std::uint32_t a, std::uint32_t b, int cells, bool keyed) {
    // Only the keyed texture is loaded with an alpha channel; the others come
    // from 24-bit and palette files and load without one.
    Picture image;
    image.texels.resize(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool odd = ((x * cells / width) + (y * cells / height)) % 2 == 1;
            std::uint32_t c = odd ? a : b;
            if (std::abs(x * height - y * width) < width * height / 16) c = rgb(255, 255, 0);
            // Keyed texels: transparent black, as the loader leaves them.
            if (keyed && odd && ((x * cells / width) % 3 == 0)) c = 0;
            image.texels[std::size_t(y) * width + x] = c;
        }
    image.texture = {image.texels.data(), width, height, width, keyed};
    return image;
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

// Folds v into [low, high] as a value bouncing between the two would be.
float bounce(float v, float low, float high) {
    if (v >= low && v <= high) return v;
    const float span = high - low, phase = std::fmod(v - low, 2 * span);
    const float p = phase < 0 ? phase + 2 * span : phase;
    return p <= span ? low + p : high - (p - span);
}

}  // namespace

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

DemoScene::DemoScene(int width, int height, bool edgeCases)
    : width_(width), height_(height), edgeCases_(edgeCases) {
    background_.resize(std::size_t(kBackgroundWidth) * kBackgroundHeight);
    for (int y = 0; y < kBackgroundHeight; ++y)
        for (int x = 0; x < kBackgroundWidth; ++x)
            background_[std::size_t(y) * kBackgroundWidth + x] =
                rgb(40 + x * 120 / kBackgroundWidth, 60 + y * 100 / kBackgroundHeight, 150);
    cube_ = bytes(kCube);
    panel_ = bytes(kPanel);

    keyed = checkerboard(128, 128, rgb(200, 80, 40), rgb(240, 220, 180), 8, true);
    pillar = checkerboard(64, 256, rgb(120, 120, 130), rgb(180, 170, 160), 4, false);
    welcome = checkerboard(256, 256, rgb(30, 120, 200), rgb(250, 250, 250), 8, false);
    textureA = checkerboard(128, 128, rgb(200, 30, 30), rgb(250, 200, 200), 4, false);
    textureB = checkerboard(128, 128, rgb(30, 160, 30), rgb(200, 250, 200), 4, false);
    textureC = checkerboard(128, 128, rgb(30, 30, 200), rgb(200, 200, 250), 4, false);
    star = checkerboard(128, 128, rgb(230, 200, 20), rgb(60, 40, 120), 2, false);
    panelImage = checkerboard(128, 128, rgb(150, 60, 160), rgb(250, 250, 250), 4, false);
    if (edgeCases) {
        randomKeyed_ = randomPicture(64, 64, 64, true, 1);
        pitched_ = randomPicture(128, 32, 160, false, 2);  // power of two, inside a wider buffer
        odd_ = randomPicture(48, 20, 48, false, 3);        // not a power of two
        wrappedCube_ = wrappedCube(0xFFFFFFFF);
        translucentCube_ = wrappedCube(0x60FFFFFF);
    }

    raster::DrawState& s = base;
    s.viewport = {0, 0, width, height, 0.0f, 1.0f};
    s.view = identity();
    s.view.m[3][2] = 12.0f;  // camera at z = -12 looking towards +z
    const float yScale = 1.0f / std::tan(0.785398163f / 2);
    s.projection = Matrix{{{yScale, 0, 0, 0}, {0, yScale, 0, 0}, {0, 0, 100.0f / 99.0f, 1}, {0, 0, -100.0f / 99.0f, 0}}};
    raster::Light& light = s.lights[0];
    light.enabled = true;
    light.type = raster::LightType::Spot;
    light.diffuse = {1, 1, 1, 0};
    light.ambient = {0.4f, 0.4f, 0.4f, 0};
    light.position = {15, 15, 0};
    light.direction = {-1, -1, 0};
    light.range = 50;
    light.falloff = 1;
    light.attenuation0 = 1;
    light.theta = 1;
    light.phi = 2;
    s.material.diffuse = {1, 1, 1, 1};
    s.material.ambient = {1, 1, 1, 1};
    s.fog = raster::FogMode::Exp2;
    s.fogDensity = 0.02f;
    s.fogColor = 0xFFFFFFFF;
    s.cull = raster::Cull::None;  // the demo starts without culling
    s.alphaRef = 96;
    s.alphaFunc = raster::Compare::GreaterEqual;
    s.srcBlend = raster::BlendFactor::SrcAlpha;
    s.destBlend = raster::BlendFactor::InvSrcAlpha;
}

void DemoScene::clearAndCopy(RasterCommands& out) const {
    out.clearColor({0, 0, width_, height_}, 0xFF000000);
    out.clearDepth({0, 0, width_, height_}, 1.0f);
    // The demo's background is 800 x 600 and is copied from (0, 0, 799, 599).
    out.copy(background_.data(), kBackgroundWidth, {0, 0, kBackgroundWidth - 1, kBackgroundHeight - 1},
             {0, 0, width_, height_});
}

void DemoScene::draw(RasterCommands& out, float time) const {
    clearAndCopy(out);
    raster::DrawState s = base;
    const raster::VertexStream cube = stream(cube_, sizeof(CubeVertex), kCubeLayout);
    const raster::VertexStream panel = stream(panel_, sizeof(DiffuseVertex), kDiffuseLayout);
    // The animation: at time 0 the values of the demo's first frame, where
    // every step-driven value has advanced once (angles by 0.01, the bounce
    // and the stretch by 0.02) and the tumbling cube's millisecond clock
    // reads one second; then at the demo's pace of 60 steps a second.
    const float gateZ = -3.0f, angle = 0.01f + 0.6f * time, tumble = 1.0f + time;
    const float bounceY = bounce(0.02f + 1.2f * time, -1.0f, 3.0f);
    const float stretchGrown = 1.02f + 1.2f * time;  // back to 1 past 5
    const float stretch = stretchGrown > 5.0f ? 1.0f + std::fmod(stretchGrown - 1.0f, 4.0f) : stretchGrown;

    // Keyed cube: texture alpha, alpha test and blending.
    s.world = worldMatrix(0, angle, 0, 0, 0, 1, 1, 1, 1);
    s.colorOp = raster::StageOp::Modulate, s.colorArg1 = raster::StageArg::Texture;
    s.colorArg2 = raster::StageArg::Current;
    s.alphaOp = raster::StageOp::SelectArg1, s.alphaArg1 = raster::StageArg::Texture;
    s.blend = true, s.alphaTest = true;
    s.texture = &keyed.texture;
    out.triangles(s, cube, 12);
    // Gate: two pillars and the welcome sign (alpha from the texture, left
    // over from the keyed cube; test and blending off).
    s.blend = false, s.alphaTest = false;
    s.texture = &pillar.texture;
    s.world = worldMatrix(0, 0, 0, -2.5f, 0, gateZ, 1, 5, 1);
    out.triangles(s, cube, 12);
    s.world = worldMatrix(0, 0, 0, 2.5f, 0, gateZ, 1, 5, 1);
    out.triangles(s, cube, 12);
    s.world = worldMatrix(0, 3.14f, 0, 0, 0, gateZ, 3, 3, 1);
    s.texture = &welcome.texture;
    out.triangles(s, panel, 2);
    // Tumbling, rolling (scale 2), bouncing and stretching cubes.
    s.world = worldMatrix(tumble, tumble, tumble, -4, 1, 14, 1, 1, 1);
    s.texture = &textureA.texture;
    out.triangles(s, cube, 12);
    s.world = worldMatrix(angle, 0, 0, 0.5f, 0, 14, 2, 2, 2);
    s.texture = &textureB.texture;
    out.triangles(s, cube, 12);
    s.world = worldMatrix(0, 0, 0, -1.5f, bounceY, 13, 1, 1, 1);
    s.texture = &textureC.texture;
    out.triangles(s, cube, 12);
    s.world = worldMatrix(0, 0, 0, -3.5f, 1, 7, 1, stretch, 1);
    s.texture = &star.texture;
    out.triangles(s, cube, 12);
    // Spinning panel: diffuse alpha 96, alpha test and blending.
    s.alphaArg1 = raster::StageArg::Diffuse, s.alphaArg2 = raster::StageArg::Current;
    s.alphaOp = raster::StageOp::SelectArg1;
    s.blend = true, s.alphaTest = true;
    s.world = worldMatrix(angle, 2 * angle, 0, 4, 2, 7, 3, 3, 1);
    s.texture = &panelImage.texture;
    out.triangles(s, panel, 2);

    if (edgeCases_) drawEdgeCases(out, time);
}

void DemoScene::drawEdgeCases(RasterCommands& out, float time) const {
    const raster::VertexStream opaque = stream(wrappedCube_, sizeof(DiffuseVertex), kDiffuseLayout);
    const raster::VertexStream translucent = stream(translucentCube_, sizeof(DiffuseVertex), kDiffuseLayout);
    const std::uint32_t count = primitives(wrappedCube_, sizeof(DiffuseVertex));
    auto world = [](float angle, float tx, float ty, float tz, float sx, float sy, float sz) {
        return worldMatrix(angle, angle, angle, tx, ty, tz, sx, sy, sz);
    };
    // Over the demo's picture, but not behind it: the gate would hide most
    // of them.
    out.clearDepth({0, 0, width_, height_}, 1.0f);
    raster::DrawState s = base;
    s.fogDensity = 0.05f;  // thicker than the demo's, so fog shows at these distances
    // Keyed cube with alpha just under the reference: texture alpha, alpha
    // test, blending.
    s.world = world(0.6f + time, 0, 0, 1, 2, 2, 2);
    s.texture = &randomKeyed_.texture;
    s.alphaTest = s.blend = true;
    out.triangles(s, opaque, count);
    // Opaque cubes: a texture inside a wider buffer, one of odd size.
    s.alphaTest = s.blend = false;
    s.texture = &pitched_.texture;
    s.world = world(0.3f * time, -3, 0, 4, 5, 1, 1);
    out.triangles(s, opaque, count);
    s.texture = &odd_.texture;
    s.world = world(1.1f + time, 2.5f, -1, 0, 1.5f, 1.5f, 1.5f);
    out.triangles(s, opaque, count);
    // Counter-clockwise culling on a cube reaching past the far plane.
    s.cull = raster::Cull::CounterClockwise;
    s.world = world(time, 0, 0, 88, 30, 30, 30);
    out.triangles(s, opaque, count);
    // General stage form: texture alpha times diffuse alpha, depth LESS.
    s.cull = raster::Cull::None;
    s.alphaOp = raster::StageOp::Modulate;
    s.alphaArg1 = raster::StageArg::Texture;
    s.alphaArg2 = raster::StageArg::Diffuse;
    s.depthFunc = raster::Compare::Less;
    s.blend = true;
    s.texture = &randomKeyed_.texture;
    s.world = world(2.0f + time, -1.5f, 1.5f, -2, 1, 1, 1);
    out.triangles(s, translucent, count);
    // Translucent panel-like cube: diffuse alpha 96, fog towards black.
    s = base;
    s.fogDensity = 0.05f;
    s.fogColor = 0;
    s.alphaArg1 = raster::StageArg::Diffuse;
    s.alphaTest = s.blend = true;
    s.texture = &pitched_.texture;
    s.world = world(0.5f + time, 1, 1.5f, -5, 2.5f, 2.5f, 0.2f);
    out.triangles(s, translucent, count);
    // Clockwise culling on a cube the camera is inside: clipped at the near
    // plane, its inside covers the whole view, so it is drawn into a viewport
    // of the bottom right corner only, which leaves the rest to show.
    s.viewport = {width_ * 3 / 4, height_ * 2 / 3, width_ - width_ * 3 / 4, height_ - height_ * 2 / 3, 0, 1};
    s.cull = raster::Cull::Clockwise;
    s.alphaTest = s.blend = false;
    s.alphaArg1 = raster::StageArg::Texture;
    s.texture = &odd_.texture;
    s.world = world(0.2f, 0, 0, -11.5f, 3, 3, 3);
    out.triangles(s, opaque, count);
    // No texture, no fog, no depth test.
    s.viewport = base.viewport;
    s.cull = raster::Cull::None;
    s.alphaArg1 = raster::StageArg::Diffuse;
    s.alphaTest = s.blend = true;
    s.texture = nullptr;
    s.fog = raster::FogMode::None;
    s.depthTest = false;
    s.world = world(time, -2, -2, -4, 1, 1, 1);
    out.triangles(s, translucent, count);
}

}  // namespace tools
