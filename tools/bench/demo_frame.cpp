/*
 * Draws one fixed frame of the demo's scene with the software rasterizer, using generated
 * pictures. The constructor prepares what a frame needs: targets, background, vertex bytes,
 * textures and a base draw state. Rendering clears the targets, copies the background in, then
 * issues nine draws from a private copy of that state, so repeated frames start alike. The targets
 * and textures are views into vectors, which must therefore keep their storage while in use. The
 * finished colour buffer can be written out as a PPM picture.
 */
#include "bench/demo_frame.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace bench {
namespace {

using raster::Matrix;

// Eight floats, 32 bytes: the stride render() passes with the cube stream. A changed field needs
// the stride and the format code beside it changed too.
struct CubeVertex {
    float x, y, z, nx, ny, nz, u, v;
};
// The packed colour between normal and texture coordinates makes this 36 bytes, the stride of the
// panel stream.
struct PanelVertex {
    float x, y, z, nx, ny, nz;
    std::uint32_t diffuse;
    float u, v;
};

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

// The normal points to +z and u runs against x, so the picture reads the right way round from the
// +z side. The diffuse alpha 0x60 is 96, exactly the alpha reference set in the constructor.
const PanelVertex kPanel[6] = {
    {0.75f, 0.75f, 0.2f, 0, 0, 1, 0x60FFFFFF, 0, 0},   {-0.75f, -0.75f, 0.2f, 0, 0, 1, 0x60FFFFFF, 1, 1},
    {0.75f, -0.75f, 0.2f, 0, 0, 1, 0x60FFFFFF, 0, 1},  {0.75f, 0.75f, 0.2f, 0, 0, 1, 0x60FFFFFF, 0, 0},
    {-0.75f, 0.75f, 0.2f, 0, 0, 1, 0x60FFFFFF, 1, 0},  {-0.75f, -0.75f, 0.2f, 0, 0, 1, 0x60FFFFFF, 1, 1},
};

Matrix identity() { return Matrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }

// Vectors are rows multiplied from the left, so the product applies a first and b second. Swapping
// the arguments changes the transform.
Matrix product(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

// Packs alpha, red, green and blue from the top byte down: rgb(255, 255, 0) is 0xFFFFFF00. Parts
// are not masked, so each must lie in 0 to 255 or it spills into its neighbour.
std::uint32_t rgb(int r, int g, int b, int a = 255) {
    return std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
}

// Procedural pictures standing in for the demo's bitmaps: a checkerboard
// in two colours with a diagonal stripe, so orientation shows in the image.
Image makeImage(int width, int height, std::uint32_t a, std::uint32_t b, int cells, bool keyed) {
    // Only the keyed texture is loaded with an alpha channel; the others come
    // from 24-bit and palette files and load without one.
    Image image;
    image.texels.resize(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Multiplying before dividing keeps the cell number exact in integers: with 8 cells
            // over 128 texels, x = 17 gives 136 / 128 = 1.
            const bool odd = ((x * cells / width) + (y * cells / height)) % 2 == 1;
            std::uint32_t c = odd ? a : b;
            // For 128 by 128 this is a distance of less than 8 texels from the diagonal. The keyed
            // test follows and wins where both apply: x = 15, y = 16 lies on the stripe, but ends
            // up transparent.
            if (std::abs(x * height - y * width) < width * height / 16) c = rgb(255, 255, 0);
            // Keyed texels: transparent black, as the loader leaves them.
            if (keyed && odd && ((x * cells / width) % 3 == 0)) c = 0;
            image.texels[std::size_t(y) * width + x] = c;
        }
    // The view points into the image's own texels. Moving the vector keeps that storage, whereas a
    // plain copy would still point at the source's.
    image.texture = {image.texels.data(), width, height, width, keyed};
    return image;
}

}  // namespace

// Scales first, then turns about x, y and z by radians, and moves last, so the position is neither
// scaled nor turned. A pillar with scale (1, 5, 1) at (-2.5, 0, -3) takes the corner (0.5, 0.5,
// -0.5) to (-2, 2.5, -3.5).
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

DemoFrame::DemoFrame() {
    color.resize(std::size_t(kWidth) * kHeight);
    depth.resize(std::size_t(kWidth) * kHeight);
    // Taken after the resizes above: resizing either vector later could leave its target pointing
    // at freed storage.
    colorTarget = {color.data(), kWidth, kHeight, kWidth};
    depthTarget = {depth.data(), kWidth, kHeight, kWidth};
    background.resize(800 * 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            background[std::size_t(y) * 800 + x] = rgb(40 + x * 120 / 800, 60 + y * 100 / 600, 150);
    cube.resize(sizeof(kCube));
    std::memcpy(cube.data(), kCube, sizeof(kCube));
    panel.resize(sizeof(kPanel));
    std::memcpy(panel.data(), kPanel, sizeof(kPanel));

    keyed = makeImage(128, 128, rgb(200, 80, 40), rgb(240, 220, 180), 8, true);
    pillar = makeImage(64, 256, rgb(120, 120, 130), rgb(180, 170, 160), 4, false);
    welcome = makeImage(256, 256, rgb(30, 120, 200), rgb(250, 250, 250), 8, false);
    textureA = makeImage(128, 128, rgb(200, 30, 30), rgb(250, 200, 200), 4, false);
    textureB = makeImage(128, 128, rgb(30, 160, 30), rgb(200, 250, 200), 4, false);
    textureC = makeImage(128, 128, rgb(30, 30, 200), rgb(200, 200, 250), 4, false);
    star = makeImage(128, 128, rgb(230, 200, 20), rgb(60, 40, 120), 2, false);
    panelImage = makeImage(128, 128, rgb(150, 60, 160), rgb(250, 250, 250), 4, false);

    // Holds what stays the same through the frame; render() fills in the world matrix, texture,
    // stage and blend settings on its copy.
    raster::DrawState& s = base;
    s.viewport = {0, 0, kWidth, kHeight, 0.0f, 1.0f};
    s.view = identity();
    s.view.m[3][2] = 12.0f;  // camera at z = -12 looking towards +z
    const float yScale = 1.0f / std::tan(0.785398163f / 2);
    // Depth runs from 0 at view z = 1 to 1 at z = 100: (100 * 100 - 100) / 99 is 100, divided by
    // w, which is z itself.
    s.projection = Matrix{{{yScale, 0, 0, 0}, {0, yScale, 0, 0}, {0, 0, 100.0f / 99.0f, 1}, {0, 0, -100.0f / 99.0f, 0}}};
    raster::Light& light = s.lights[0];
    light.enabled = true;
    light.type = raster::LightType::Spot;
    light.diffuse = {1, 1, 1, 0};
    light.ambient = {0.4f, 0.4f, 0.4f, 0};
    light.position = {15, 15, 0};
    // From (15, 15, 0) this aims at the world's origin, about 21 units away and inside the range
    // of 50.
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
    // Together with GreaterEqual this lets the panel's alpha of 96 just pass; a reference of 97
    // would discard the whole panel.
    s.alphaRef = 96;
    s.alphaFunc = raster::Compare::GreaterEqual;
    s.srcBlend = raster::BlendFactor::SrcAlpha;
    s.destBlend = raster::BlendFactor::InvSrcAlpha;
}

void DemoFrame::clearAndCopy() {
    raster::clearColor(colorTarget, {0, 0, kWidth, kHeight}, 0xFF000000);
    // 1.0 is the far end of the depth range. Without this, depths left by the previous frame would
    // hide parts of the new one.
    raster::clearDepth(depthTarget, {0, 0, kWidth, kHeight}, 1.0f);
    // The source is 800 texels wide in memory, but only 799 by 599 are copied. The destination
    // size is written out, so it must not exceed kWidth by kHeight.
    raster::stretchCopy(background.data(), 800, {0, 0, 799, 599}, color.data(), kWidth, {0, 0, 792, 566});
}

void DemoFrame::render(raster::Context& context) {
    clearAndCopy();
    // The draw helper refers to this copy, so each draw uses the settings as they stand at that
    // moment, and whatever is not reassigned carries over to the next.
    raster::DrawState s = base;
    const raster::VertexStream cubeStream{cube.data(), cube.size(), 32, 0x112};
    const raster::VertexStream panelStream{panel.data(), panel.size(), 36, 0x152};
    auto draw = [&](const raster::VertexStream& stream, std::uint32_t triangles) {
        raster::drawTriangleList(context, s, stream, 0, triangles, colorTarget, &depthTarget);
    };
    // The animation values of the first frame: every step-driven value has
    // advanced once (angles by 0.01, the bounce and the stretch by 0.02); the
    // tumbling cube reads the millisecond clock, fixed here at one second.
    const float gateZ = -3.0f, angle = 0.01f, bounceY = 0.02f, stretch = 1.02f, tumble = 1.0f;

    // Keyed cube: texture alpha, alpha test and blending.
    s.world = worldMatrix(0, angle, 0, 0, 0, 1, 1, 1, 1);
    s.colorOp = raster::StageOp::Modulate, s.colorArg1 = raster::StageArg::Texture;
    s.colorArg2 = raster::StageArg::Current;
    s.alphaOp = raster::StageOp::SelectArg1, s.alphaArg1 = raster::StageArg::Texture;
    // Keyed texels have alpha 0 and fail the test against 96, so they are dropped rather than
    // leaving depth that would hide the cubes drawn later behind them.
    s.blend = true, s.alphaTest = true;
    s.texture = &keyed.texture;
    draw(cubeStream, 12);
    // Gate: two pillars and the welcome sign (alpha from the texture, left
    // over from the keyed cube; test and blending off).
    s.blend = false, s.alphaTest = false;
    s.texture = &pillar.texture;
    s.world = worldMatrix(0, 0, 0, -2.5f, 0, gateZ, 1, 5, 1);
    draw(cubeStream, 12);
    s.world = worldMatrix(0, 0, 0, 2.5f, 0, gateZ, 1, 5, 1);
    draw(cubeStream, 12);
    // Half a turn, 3.14 radians, brings the panel's +z side round to the camera, so the sign is
    // not seen mirrored.
    s.world = worldMatrix(0, 3.14f, 0, 0, 0, gateZ, 3, 3, 1);
    s.texture = &welcome.texture;
    draw(panelStream, 2);
    // Tumbling, rolling (scale 2), bouncing and stretching cubes.
    s.world = worldMatrix(tumble, tumble, tumble, -4, 1, 14, 1, 1, 1);
    s.texture = &textureA.texture;
    draw(cubeStream, 12);
    s.world = worldMatrix(angle, 0, 0, 0.5f, 0, 14, 2, 2, 2);
    s.texture = &textureB.texture;
    draw(cubeStream, 12);
    s.world = worldMatrix(0, 0, 0, -1.5f, bounceY, 13, 1, 1, 1);
    s.texture = &textureC.texture;
    draw(cubeStream, 12);
    s.world = worldMatrix(0, 0, 0, -3.5f, 1, 7, 1, stretch, 1);
    s.texture = &star.texture;
    draw(cubeStream, 12);
    // Spinning panel: diffuse alpha 96, alpha test and blending.
    s.alphaArg1 = raster::StageArg::Diffuse, s.alphaArg2 = raster::StageArg::Current;
    s.alphaOp = raster::StageOp::SelectArg1;
    s.blend = true, s.alphaTest = true;
    s.world = worldMatrix(angle, 2 * angle, 0, 4, 2, 7, 3, 3, 1);
    s.texture = &panelImage.texture;
    draw(panelStream, 2);
}

void DemoFrame::writePpm(const char* path) const {
    // Binary mode matters: text mode on Windows would expand each byte of value 10 and shift the
    // pixels. If the file cannot be opened, the method returns without reporting it.
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return;
    std::fprintf(file, "P6\n%d %d\n255\n", kWidth, kHeight);
    std::vector<unsigned char> row(std::size_t(kWidth) * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // PPM wants red, green, blue bytes, so the top alpha byte is dropped: 0xFF283C96
            // becomes 40, 60, 150.
            const std::uint32_t c = color[std::size_t(y) * kWidth + x];
            row[std::size_t(x) * 3] = (c >> 16) & 0xFF;
            row[std::size_t(x) * 3 + 1] = (c >> 8) & 0xFF;
            row[std::size_t(x) * 3 + 2] = c & 0xFF;
        }
        std::fwrite(row.data(), 1, row.size(), file);
    }
    std::fclose(file);
}

}  // namespace bench
