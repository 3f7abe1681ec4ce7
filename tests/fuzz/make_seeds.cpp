// Writes the fuzzing seed corpora: one small bitmap of every kind the decoder
// reads, and a few broken shapes, each to <dir>/<name>.bmp; or, for the
// device target, a few call sequences (a textured frame over a background,
// a lit and fogged one, bands crossed by clears and copies, a wide back
// buffer, frames that repeat with small changes, depth that outlives draws
// and frames, cases where a band must not be kept or a triangle not be left
// out as hidden, invalid calls),
// each to <dir>/<name>.calls.
//   quorel-fuzz-seeds DIR
//   quorel-fuzz-seeds --device DIR
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "d3dx/bmp_writer.h"
#include "fuzz/device_ops.h"

namespace {

using bmptest::BmpSpec;
using bmptest::buildBmp;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kRle8 = 1, kRle4 = 2, kBitfields = 3;

Bytes le16(std::initializer_list<std::uint16_t> v) {
    Bytes out;
    for (auto x : v) bmptest::put16(&out, x);
    return out;
}

// width x height, every row filled by `row(y)` and padded.
template <typename Row>
Bytes padded(int height, Row row) {
    Bytes out;
    for (int y = 0; y < height; ++y) {
        Bytes r = row(y);
        while (r.size() % 4 != 0) r.push_back(0);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

BmpSpec rgb24(std::uint32_t headerSize, int w, int h) {
    BmpSpec s;
    s.headerSize = headerSize;
    s.width = w;
    s.height = h;
    s.pixels = padded(h < 0 ? -h : h, [w](int y) {
        Bytes r;
        for (int x = 0; x < w; ++x) {
            // Pure red on the diagonal, for the colour key.
            if (x == y) r.insert(r.end(), {0x00, 0x00, 0xFF});
            else r.insert(r.end(), {std::uint8_t(x * 40), std::uint8_t(y * 60), 0x80});
        }
        return r;
    });
    return s;
}

BmpSpec paletted(std::uint32_t headerSize, std::uint16_t bpp, int w, int h) {
    BmpSpec s;
    s.headerSize = headerSize;
    s.bpp = bpp;
    s.width = w;
    s.height = h;
    const int colours = bpp == 1 ? 2 : 16;
    for (int i = 0; i < colours; ++i) s.palette.push_back(i == 1 ? 0xFF0000 : 0x101010u * i);
    if (bpp == 8) s.clrUsed = 16;
    s.pixels = padded(h, [&](int y) {
        Bytes r((w * bpp + 7) / 8);
        for (std::size_t i = 0; i < r.size(); ++i) r[i] = std::uint8_t(0x35 * (i + 1) + y);
        if (bpp == 8) {
            for (auto& b : r) b &= 15;
        }
        return r;
    });
    return s;
}

BmpSpec bitfields(std::uint32_t headerSize, std::uint16_t bpp, std::vector<std::uint32_t> masks,
                  int w, int h) {
    BmpSpec s;
    s.headerSize = headerSize;
    s.bpp = bpp;
    s.width = w;
    s.height = h;
    s.compression = kBitfields;
    s.masks = std::move(masks);
    s.pixels = padded(h, [&](int y) {
        Bytes r;
        for (int x = 0; x < w * bpp / 8; ++x) r.push_back(std::uint8_t(0x3B * x + 0x11 * y));
        return r;
    });
    return s;
}


// ---- Device call sequences ------------------------------------------------------------

using fuzzdevice::Writer;
namespace op = fuzzdevice;

// Back buffer size and flags: bit 0 no depth buffer, bit 1 lockable.
Writer header(int width, int height, std::uint8_t flags) {
    Writer w;
    w.u8(std::uint8_t(width - 1)).u8(std::uint8_t(height - 1)).u8(flags);
    return w;
}

// A triangle list of `count` triangles with position, colour and texture
// coordinates (FVF XYZ | DIFFUSE | TEX1, 24 bytes), fanned over the screen.
void writeColouredTriangles(Writer& w, int slot, int count) {
    w.op(op::kCreateVertexBuffer).u8(std::uint8_t(slot)).notNull().u16(std::uint16_t(count * 72)).u8(1);
    w.op(op::kWriteVertexBuffer).u8(std::uint8_t(slot)).u16(0).u16(0).u8(1).u8(std::uint8_t(count * 18));
    for (int t = 0; t < count; ++t) {
        const float x = -0.9f + 0.3f * t, y = t % 2 == 0 ? -0.8f : 0.9f;
        const float vertices[3][3] = {{x, y, 0.2f + 0.1f * t}, {x + 0.8f, -y, 0.5f}, {x + 0.2f, y * 0.1f, 0.9f}};
        for (int v = 0; v < 3; ++v) {
            w.f(vertices[v][0]).f(vertices[v][1]).f(vertices[v][2]);
            w.bits(0x80000000u | std::uint32_t(0x3F7F10 * (t * 3 + v + 1)));
            w.f(float(v) * 0.75f).f(float(t) * 0.4f);
        }
    }
    w.op(op::kSetFvf).u8(0);
    w.op(op::kSetStream).u8(1).u8(std::uint8_t(slot)).u16(0).u8(24);
}

// A 16x16 texture (A8R8G8B8, managed) filled from a seed and bound to stage 0.
void writeTexture(Writer& w, int slot, std::uint8_t pool) {
    w.op(op::kCreateTexture).u8(std::uint8_t(slot)).notNull().u8(16).u8(16).u8(1).u8(1).u8(1).u8(1).u8(pool);
    w.op(op::kWriteTexture).u8(std::uint8_t(slot)).u8(0).nullRect().u8(1).u32(0x1234567u * (slot + 1));
    w.op(op::kSetTexture).u8(0).u8(std::uint8_t(slot));
}

void clearAll(Writer& w, std::uint32_t colour) {
    w.op(op::kClear).u8(0).u8(1).u8(1).u8(3).u32(colour).f(1.0f);
}

void drawAll(Writer& w, int count) {
    w.op(op::kBeginScene);
    w.op(op::kDraw).u8(4).big(0).big(std::uint32_t(count));
    w.op(op::kEndScene);
}

// The demo's frame in small: a background copied into the back buffer, a
// textured, blended draw, a read-back, Present and a lock of the back buffer.
std::vector<std::uint8_t> frameSeed() {
    Writer w = header(150, 100, 2);
    writeColouredTriangles(w, 0, 6);
    writeTexture(w, 0, 1);
    w.op(op::kSetRenderState).u8(137).value(0);  // LIGHTING off
    w.op(op::kSetRenderState).u8(27).value(1);   // ALPHABLENDENABLE
    w.op(op::kSetRenderState).u8(19).value(5);   // SRCBLEND SRCALPHA
    w.op(op::kSetRenderState).u8(20).value(6);   // DESTBLEND INVSRCALPHA
    w.op(op::kCreateSurface).u8(0).notNull().u8(200).u8(120).u8(90).u8(0).u8(0);
    w.op(op::kWriteSurface).u8(op::offscreen(0)).nullRect().u8(1).u32(0xC0FFEE).u8(0);
    clearAll(w, 0xFF203040);
    w.op(op::kStretchRect).u8(op::offscreen(0)).nullRect().u8(op::kBackBuffer).rect(10, 10, 140, 90).u8(0);
    drawAll(w, 6);
    w.op(op::kCreateSurface).u8(1).notNull().u8(0).u8(0).u8(2);
    w.op(op::kGetRenderTargetData).u8(op::kBackBuffer).u8(op::offscreen(1));
    w.op(op::kPresent).u8(1);
    w.op(op::kWriteSurface).u8(op::kBackBuffer).nullRect().u8(1).u32(0).u8(1);
    return w.bytes;
}

// Lighting (a spot light and a material), fog, culling off, depth tested.
std::vector<std::uint8_t> litSeed() {
    Writer w = header(100, 70, 0);
    w.op(op::kCreateVertexBuffer).u8(1).notNull().u16(3 * 2 * 32).u8(0);
    w.op(op::kWriteVertexBuffer).u8(1).u16(0).u16(0).u8(1).u8(48);
    const float vertices[6][8] = {
        {-1, -1, 0.3f, 0, 0, -1, 0, 1}, {0, 1, 0.3f, 0, 0, -1, 0.5f, 0}, {1, -1, 0.3f, 0, 0, -1, 1, 1},
        {-1, 1, 0.6f, 0, 0.7f, -0.7f, 0, 0}, {1, 1, 0.2f, 0, 0.7f, -0.7f, 1, 0}, {0, -1, 0.6f, 0, 0.7f, -0.7f, 0.5f, 1},
    };
    for (const auto& v : vertices) {
        for (float f : v) w.f(f);
    }
    w.op(op::kSetFvf).u8(1);
    w.op(op::kSetStream).u8(1).u8(1).u16(0).u8(32);
    w.op(op::kSetLight).u8(0).notNull().u8(2);  // SPOT
    for (float f : {1.0f, 0.9f, 0.8f, 0.2f, 0.1f, 0.1f, 0.0f, 0.0f, -2.0f, 0.0f, 0.0f, 1.0f, 10.0f, 1.0f, 1.0f,
                    0.1f, 0.0f, 0.5f, 1.2f}) {
        w.f(f);
    }
    w.op(op::kLightEnable).u8(0).u8(1);
    w.op(op::kSetMaterial).notNull();
    for (int i = 0; i < 17; ++i) w.f(i % 4 == 3 ? 1.0f : 0.25f * float(i % 4 + 1));
    w.op(op::kSetRenderState).u8(139).value(0x00404040);  // AMBIENT
    w.op(op::kSetRenderState).u8(28).value(1);            // FOGENABLE
    w.op(op::kSetRenderState).u8(140).value(2);           // FOGVERTEXMODE EXP2
    w.op(op::kSetRenderState).u8(38).u8(1).f(0.8f);       // FOGDENSITY
    w.op(op::kSetRenderState).u8(34).value(0xFF8090A0);   // FOGCOLOR
    w.op(op::kSetRenderState).u8(22).value(1);            // CULLMODE NONE
    writeTexture(w, 2, 0);
    w.op(op::kSetStageState).u8(0).u8(1).value(4);  // COLOROP MODULATE
    clearAll(w, 0xFF000000);
    drawAll(w, 2);
    w.op(op::kSetViewport).notNull().u16(20).u16(10).u16(60).u16(50).f(0.0f).f(1.0f);
    w.op(op::kSetRenderState).u8(23).value(8);  // ZFUNC ALWAYS
    drawAll(w, 2);
    w.op(op::kPresent).u8(1);
    return w.bytes;
}

// Work recorded over band edges and read at once: rectangles crossing bands,
// copies between the back buffer and a texture level of the default pool,
// a texture rewritten and then freed after draws that read it.
std::vector<std::uint8_t> tilesSeed() {
    Writer w = header(160, 120, 0);
    writeColouredTriangles(w, 0, 5);
    writeTexture(w, 1, 0);
    w.op(op::kSetRenderState).u8(137).value(0);
    w.op(op::kClear).u8(3).u8(1).rect(60, 60, 70, 70).rect(-5, 100, 200, 130).rect(0, 0, 64, 64).u8(1).u8(3)
        .u32(0xFF00FF00).f(0.5f);
    drawAll(w, 5);
    w.op(op::kWriteTexture).u8(1).u8(0).rect(2, 2, 9, 15).u8(1).u32(77);
    drawAll(w, 5);
    w.op(op::kStretchRect).u8(op::kBackBuffer).rect(50, 50, 90, 80).u8(op::textureLevel(1)).nullRect().u8(1);
    w.op(op::kStretchRect).u8(op::textureLevel(1)).nullRect().u8(op::kBackBuffer).rect(0, 60, 130, 120).u8(2);
    w.op(op::kRelease).u8(1).u8(1);
    w.op(op::kClear).u8(0).u8(1).u8(1).u8(2).u32(0).f(0.25f);
    drawAll(w, 5);
    w.op(op::kPresent).u8(1);
    return w.bytes;
}

// A wide, low back buffer (2000 x 40: bands of fewer rows) cleared, copied
// into and drawn over, then read back and presented.
std::vector<std::uint8_t> wideSeed() {
    Writer w;
    w.u8((2000 - 800) / 16).u8(39).u8(4);
    writeColouredTriangles(w, 3, 4);
    w.op(op::kSetRenderState).u8(137).value(0);
    w.op(op::kCreateSurface).u8(2).notNull().u8(200).u8(150).u8(50).u8(1).u8(0);
    w.op(op::kWriteSurface).u8(op::offscreen(2)).nullRect().u8(1).u32(0xBADCAFE).u8(0);
    clearAll(w, 0xFF406080);
    w.op(op::kStretchRect).u8(op::offscreen(2)).rect(3, 1, 140, 49).u8(op::kBackBuffer).rect(100, 3, 1900, 38).u8(0);
    drawAll(w, 4);
    w.op(op::kCreateSurface).u8(1).notNull().u8(0).u8(0).u8(2);
    w.op(op::kGetRenderTargetData).u8(op::kBackBuffer).u8(op::offscreen(1));
    w.op(op::kPresent).u8(1);
    return w.bytes;
}

// Frames that repeat, for the devices that keep unchanged bands: one frame
// (a clear, the background, a draw, Present) replayed, then again after one
// change each time: the triangles moved by the world transform, a part of
// the texture rewritten, the background's source rewritten, the back buffer
// written through a lock after Present, and frames drawn without a clear.
std::vector<std::uint8_t> framesSeed() {
    Writer w = header(160, 120, 2);
    writeColouredTriangles(w, 0, 6);
    writeTexture(w, 0, 1);
    w.op(op::kSetRenderState).u8(137).value(0);  // LIGHTING off
    w.op(op::kCreateSurface).u8(0).notNull().u8(200).u8(120).u8(90).u8(0).u8(0);
    w.op(op::kWriteSurface).u8(op::offscreen(0)).nullRect().u8(1).u32(0xC0FFEE).u8(0);
    auto frame = [&w] {  // six operations
        clearAll(w, 0xFF203040);
        w.op(op::kStretchRect).u8(op::offscreen(0)).nullRect().u8(op::kBackBuffer).rect(0, 0, 160, 90).u8(0);
        drawAll(w, 6);
        w.op(op::kPresent).u8(1);
    };
    auto replay = [&w](int operations, int times) { w.op(op::kRepeat).u8(std::uint8_t(operations - 1)).u8(std::uint8_t(times - 1)); };
    frame();
    replay(6, 3);
    // The world transform (kSetTransform's third choice): the identity moved
    // a tenth to the right.
    w.op(op::kSetTransform).u8(2).notNull().u8(1);
    for (int i = 0; i < 16; ++i) w.f(i == 12 ? 0.8f : 0.0f);
    frame();
    replay(6, 2);
    w.op(op::kWriteTexture).u8(0).u8(0).rect(2, 3, 9, 7).u8(1).u32(0xBEEF);
    replay(8, 2);  // the frame (the replay between is skipped) and the write
    w.op(op::kWriteSurface).u8(op::offscreen(0)).rect(10, 60, 50, 80).u8(1).u32(0xFACE).u8(0);
    replay(10, 2);
    w.op(op::kWriteSurface).u8(op::kBackBuffer).rect(20, 40, 90, 52).u8(1).u32(0xD00D).u8(0);
    drawAll(w, 6);
    w.op(op::kPresent).u8(1);
    replay(5, 2);
    return w.bytes;
}

// Depth that outlives a draw or a frame: a large near triangle drawn
// without writing depth, over which a small one farther away still shows;
// then frames cleared in colour only, each starting from the depth the last
// one left, so that a test of LESS fails where the same triangles drew before.
std::vector<std::uint8_t> depthSeed() {
    Writer w = header(120, 100, 0);
    // Two triangles (XYZ | DIFFUSE | TEX1): large at depth 0.1, small at 0.8 inside it.
    const float vertices[6][3] = {{-1, -1, 0.1f}, {0, 1, 0.1f}, {1, -1, 0.1f},
                                  {-0.2f, -0.4f, 0.8f}, {0, 0.1f, 0.8f}, {0.2f, -0.4f, 0.8f}};
    w.op(op::kCreateVertexBuffer).u8(1).notNull().u16(6 * 24).u8(1);
    w.op(op::kWriteVertexBuffer).u8(1).u16(0).u16(0).u8(1).u8(6 * 6);
    for (int v = 0; v < 6; ++v) {
        w.f(vertices[v][0]).f(vertices[v][1]).f(vertices[v][2]);
        w.bits(v < 3 ? 0xFF2040C0u : 0xFFE0A020u);
        w.f(0).f(0);
    }
    w.op(op::kSetFvf).u8(0);
    w.op(op::kSetStream).u8(1).u8(1).u16(0).u8(24);
    w.op(op::kSetRenderState).u8(137).value(0);  // LIGHTING off
    w.op(op::kSetRenderState).u8(22).value(1);   // CULLMODE NONE
    clearAll(w, 0xFF000000);
    w.op(op::kBeginScene);
    w.op(op::kSetRenderState).u8(14).value(0);  // ZWRITEENABLE off
    w.op(op::kDraw).u8(4).big(0).big(1);
    w.op(op::kSetRenderState).u8(14).value(1);  // ZWRITEENABLE on
    w.op(op::kDraw).u8(4).big(3).big(1);
    w.op(op::kEndScene);
    w.op(op::kPresent).u8(1);
    w.op(op::kSetRenderState).u8(23).value(2);  // ZFUNC LESS
    w.op(op::kClear).u8(0).u8(1).u8(1).u8(1).u32(0xFF102030).f(1.0f);  // colour only
    drawAll(w, 2);
    w.op(op::kPresent).u8(1);
    w.op(op::kRepeat).u8(4).u8(2);  // those five operations, three times more
    return w.bytes;
}

// ---- Bands that must be drawn again, triangles that must not be left out ----------------
// Each on a 120 x 100 back buffer (bands of 32 rows) under identity
// transforms, so that a vertex's z is its depth; lighting and culling off.

struct Quad {
    float left, right, bottom, top, z;
    std::uint32_t colour;
};

// The quads as a triangle list (XYZ | DIFFUSE | TEX1) in slot 0, two
// triangles each: quad i is drawn by kDraw from vertex 6 i, count 2.
Writer quadsHeader(std::initializer_list<Quad> quads) {
    Writer w = header(120, 100, 0);
    const int vertices = int(quads.size()) * 6;
    w.op(op::kCreateVertexBuffer).u8(0).notNull().u16(std::uint16_t(vertices * 24)).u8(1);
    w.op(op::kWriteVertexBuffer).u8(0).u16(0).u16(0).u8(1).u8(std::uint8_t(vertices * 6));
    for (const Quad& q : quads) {
        // Corners (u, v): the texture once over the quad.
        const float corners[6][4] = {{q.left, q.top, 0, 0},     {q.right, q.top, 1, 0},   {q.right, q.bottom, 1, 1},
                                     {q.left, q.top, 0, 0},     {q.right, q.bottom, 1, 1}, {q.left, q.bottom, 0, 1}};
        for (const auto& c : corners) w.f(c[0]).f(c[1]).f(q.z).bits(q.colour).f(c[2]).f(c[3]);
    }
    w.op(op::kSetFvf).u8(0);
    w.op(op::kSetStream).u8(1).u8(0).u16(0).u8(24);
    w.op(op::kSetRenderState).u8(137).value(0);  // LIGHTING off
    w.op(op::kSetRenderState).u8(22).value(1);   // CULLMODE NONE
    return w;
}

void drawQuad(Writer& w, int quad) { w.op(op::kDraw).u8(4).big(std::uint32_t(6 * quad)).big(2); }

void replay(Writer& w, int operations, int times) {
    w.op(op::kRepeat).u8(std::uint8_t(operations - 1)).u8(std::uint8_t(times - 1));
}

// A far quad that writes depth, a nearer one over it (and over all of
// band 1) that does not, then one between the two (it shows) and, after a
// small colour clear beside them, one behind the far one (it does not).
std::vector<std::uint8_t> glassSeed() {
    Writer w = quadsHeader({{-0.9f, 0.9f, -0.3f, 0.3f, 0.8f, 0xFF2040C0u},
                            {-1.1f, 1.1f, -0.5f, 0.5f, 0.2f, 0xFFC0C0C0u},
                            {-0.5f, -0.1f, -0.15f, 0.15f, 0.5f, 0xFFE0A020u},
                            {0.1f, 0.5f, -0.15f, 0.15f, 0.9f, 0xFF20E020u}});
    clearAll(w, 0xFF000000);
    w.op(op::kBeginScene);
    drawQuad(w, 0);
    w.op(op::kSetRenderState).u8(14).value(0);  // ZWRITEENABLE off
    drawQuad(w, 1);
    w.op(op::kSetRenderState).u8(14).value(1);
    drawQuad(w, 2);
    w.op(op::kClear).u8(1).u8(1).rect(0, 34, 4, 38).u8(1).u8(1).u32(0xFF405060).f(0.0f);
    drawQuad(w, 3);
    w.op(op::kEndScene);
    w.op(op::kPresent).u8(1);
    replay(w, 11, 2);
    return w.bytes;
}

// An occluder in front of an object, then behind it with the same screen
// edges: moved along the view axis by the world transform, then by the
// viewport's MinZ and MaxZ; each frame repeated once.
std::vector<std::uint8_t> axisSeed() {
    Writer w = quadsHeader({{-0.9f, 0.9f, -0.3f, 0.3f, 0.3f, 0xFF2040C0u},
                            {-0.3f, 0.3f, -0.15f, 0.15f, 0.5f, 0xFFE0A020u}});
    auto world = [&w](float z) {  // the identity moved z along the view axis (a perturbed identity: 8 z / 8)
        w.op(op::kSetTransform).u8(2).notNull().u8(1);
        for (int i = 0; i < 16; ++i) w.f(i == 14 ? 8 * z : 0.0f);
    };
    auto frame = [&w, &world](float z, float minZ, float maxZ) {  // ten operations
        clearAll(w, 0xFF000000);
        w.op(op::kBeginScene);
        w.op(op::kSetViewport).notNull().u16(0).u16(0).u16(120).u16(100).f(minZ).f(maxZ);
        world(z);
        drawQuad(w, 0);
        w.op(op::kSetViewport).notNull().u16(0).u16(0).u16(120).u16(100).f(0.0f).f(1.0f);
        world(0);
        drawQuad(w, 1);
        w.op(op::kEndScene);
        w.op(op::kPresent).u8(1);
    };
    frame(0, 0, 1);
    frame(0.4f, 0, 1);
    replay(w, 10, 1);
    frame(0, 0, 1);
    frame(0, 0.4f, 1);
    replay(w, 10, 1);
    return w.bytes;
}

// The same frames: a colour clear of part of band 1, a depth clear, and a
// translucent quad across the band, blending over what the frame before
// left outside the cleared part.
std::vector<std::uint8_t> partialClearSeed() {
    Writer w = quadsHeader({{-0.9f, 0.9f, -0.3f, 0.3f, 0.5f, 0x80E08020u}});
    w.op(op::kSetRenderState).u8(27).value(1);  // ALPHABLENDENABLE
    w.op(op::kSetRenderState).u8(19).value(5);  // SRCBLEND SRCALPHA
    w.op(op::kSetRenderState).u8(20).value(6);  // DESTBLEND INVSRCALPHA
    w.op(op::kClear).u8(1).u8(1).rect(0, 32, 70, 64).u8(1).u8(1).u32(0xFF204060).f(0.0f);
    w.op(op::kClear).u8(0).u8(1).u8(1).u8(2).u32(0).f(1.0f);
    drawAll(w, 2);
    w.op(op::kPresent).u8(1);
    replay(w, 6, 4);
    return w.bytes;
}

// Frames that clear colour, draw a quad tested against the depth the frame
// before left, clear depth and (the first frame only) draw a nearer quad.
std::vector<std::uint8_t> depthClearSeed() {
    Writer w = quadsHeader({{-0.5f, 0.5f, -0.15f, 0.15f, 0.5f, 0xFFE0A020u},
                            {-0.9f, 0.9f, -0.3f, 0.3f, 0.3f, 0xFF2040C0u}});
    auto start = [&w] {  // four operations
        w.op(op::kClear).u8(0).u8(1).u8(1).u8(1).u32(0xFF000000).f(0.0f);  // colour only
        w.op(op::kBeginScene);
        drawQuad(w, 0);
        w.op(op::kClear).u8(0).u8(1).u8(1).u8(2).u32(0).f(1.0f);  // depth only
    };
    start();
    drawQuad(w, 1);
    w.op(op::kEndScene);
    w.op(op::kPresent).u8(1);
    start();
    w.op(op::kEndScene);
    w.op(op::kPresent).u8(1);
    replay(w, 6, 3);
    return w.bytes;
}

// A textured quad under the alpha test (GREATER): only the reference
// changes between repeated frames.
std::vector<std::uint8_t> alphaRefSeed() {
    Writer w = quadsHeader({{-0.9f, 0.9f, -0.3f, 0.3f, 0.5f, 0xFFFFFFFFu}});
    writeTexture(w, 0, 1);
    w.op(op::kSetRenderState).u8(15).value(1);  // ALPHATESTENABLE
    w.op(op::kSetRenderState).u8(25).value(5);  // ALPHAFUNC GREATER
    for (const std::uint32_t ref : {0x80u, 0x40u, 0xC0u}) {
        w.op(op::kSetRenderState).u8(24).value(ref);
        clearAll(w, 0xFF000000);
        drawAll(w, 2);
        w.op(op::kPresent).u8(1);
        replay(w, 5, 1);
    }
    return w.bytes;
}

// Frames whose band 1 ends with a clear that changes in its last byte only:
// a colour whose alpha changes, then a depth of 0.0 and of 0.5, which the
// frame after (clearing colour only) draws over at 0.3.
std::vector<std::uint8_t> lastByteSeed() {
    Writer w = quadsHeader({{-0.5f, 0.5f, -0.15f, 0.15f, 0.5f, 0xFFE0A020u},
                            {-0.9f, 0.9f, -0.3f, 0.3f, 0.3f, 0xFF2040C0u}});
    auto frame = [&w](std::uint8_t flags, std::uint32_t colour, float z) {
        clearAll(w, 0xFF102030);
        w.op(op::kBeginScene);
        drawQuad(w, 0);
        w.op(op::kEndScene);
        w.op(op::kClear).u8(1).u8(1).rect(20, 40, 100, 56).u8(1).u8(flags).u32(colour).f(z);
        w.op(op::kPresent).u8(1);
    };
    frame(1, 0xC0FF8000u, 0);
    frame(1, 0x40FF8000u, 0);
    frame(1, 0xC0FF8000u, 0);
    frame(2, 0, 0.0f);
    frame(2, 0, 0.5f);
    w.op(op::kClear).u8(0).u8(1).u8(1).u8(1).u32(0xFF102030).f(0.0f);  // colour only
    w.op(op::kBeginScene);
    drawQuad(w, 1);
    w.op(op::kEndScene);
    w.op(op::kPresent).u8(1);
    return w.bytes;
}

// Calls that must be refused: a draw outside a scene, a count with no
// rectangles, a stencil clear, EndScene without BeginScene, Present inside a
// scene and with rectangles, a copy within one surface, a lock of a back
// buffer that is not lockable, a bad back-buffer index.
std::vector<std::uint8_t> invalidSeed() {
    Writer w = header(40, 30, 1);
    writeColouredTriangles(w, 2, 1);
    w.op(op::kDraw).u8(4).big(0).big(1);
    w.op(op::kClear).u8(2).u8(0).nullRect().nullRect().u8(1).u8(1).u32(0).f(0);
    w.op(op::kClear).u8(0).u8(1).u8(1).u8(4).u32(0).f(0);
    w.op(op::kClear).u8(0).u8(1).u8(1).u8(2).u32(0).f(0);
    w.op(op::kEndScene);
    w.op(op::kBeginScene);
    w.op(op::kPresent).u8(1);
    w.op(op::kDraw).u8(4).big(0xFFFFFFFFu).big(0xFFFFFFFFu);
    w.op(op::kEndScene);
    w.op(op::kPresent).u8(0);
    w.op(op::kStretchRect).u8(op::kBackBuffer).nullRect().u8(op::kBackBuffer).nullRect().u8(0);
    w.op(op::kWriteSurface).u8(op::kBackBuffer).nullRect().u8(1).u32(0).u8(1);
    w.op(op::kGetBackBuffer).u8(1);
    return w.bytes;
}

int writeAll(const char* dir, const std::vector<std::pair<std::string, Bytes>>& seeds, const char* suffix) {
    int failures = 0;
    for (const auto& [name, bytes] : seeds) {
        const std::string path = std::string(dir) + "/" + name + suffix;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            ++failures;
        }
        if (f != nullptr) std::fclose(f);
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--device") {
        return writeAll(argv[2], {{"frame", frameSeed()}, {"lit", litSeed()}, {"tiles", tilesSeed()},
                                  {"wide", wideSeed()}, {"frames", framesSeed()}, {"depth", depthSeed()},
                                  {"glass", glassSeed()}, {"axis", axisSeed()}, {"partial-clear", partialClearSeed()},
                                  {"depth-clear", depthClearSeed()}, {"alpha-ref", alphaRefSeed()},
                                  {"last-byte", lastByteSeed()}, {"invalid", invalidSeed()}},
                        ".calls");
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR | --device DIR\n", argv[0]);
        return 2;
    }
    std::vector<std::pair<std::string, Bytes>> seeds;
    auto add = [&](const char* name, const BmpSpec& s) { seeds.emplace_back(name, buildBmp(s)); };

    add("core-24", rgb24(12, 5, 3));
    add("core-8", paletted(12, 8, 3, 2));
    add("core-1", paletted(12, 1, 9, 2));
    add("info-1", paletted(40, 1, 17, 3));
    add("info-4", paletted(40, 4, 5, 3));
    add("info-8", paletted(40, 8, 6, 3));
    add("info-24-bottom-up", rgb24(40, 5, 3));
    add("info-24-top-down", rgb24(40, 4, -4));
    {
        BmpSpec s;
        s.bpp = 16;
        s.width = 3;
        s.height = 2;
        s.pixels = bmptest::rows({le16({0x7C00, 0x03E0, 0x801F}), le16({0x1234, 0x7FFF, 0})});
        add("info-16-555", s);
    }
    {
        BmpSpec s;
        s.bpp = 32;
        s.width = 2;
        s.height = 2;
        s.pixels = {0, 0, 0xFF, 0x12, 0x40, 0x50, 0x60, 0, 1, 2, 3, 4, 5, 6, 7, 8};
        add("info-32", s);
    }
    add("info-16-565", bitfields(40, 16, {0xF800, 0x07E0, 0x001F}, 3, 2));
    add("info-32-bitfields", bitfields(40, 32, {0xFF0000, 0xFF00, 0xFF}, 2, 2));
    add("v2-16-555", bitfields(52, 16, {0x7C00, 0x03E0, 0x001F}, 3, 2));
    add("v3-16-1555", bitfields(56, 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, 3, 2));
    add("v4-32-alpha", bitfields(108, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 2, 2));
    add("v4-24", rgb24(108, 3, 2));
    add("v5-32-rgba", bitfields(124, 32, {0xFF000000, 0xFF0000, 0xFF00, 0xFF}, 2, 2));
    add("v5-32-10bit", bitfields(124, 32, {0x3FF00000, 0xFFC00, 0x3FF}, 2, 1));
    add("v5-8", paletted(124, 8, 4, 2));
    {
        BmpSpec s = paletted(40, 8, 6, 4);
        s.compression = kRle8;
        // Run, absolute run, end of line, delta, end of line, run, end of picture.
        s.pixels = {3, 1, 0, 3, 4, 5, 6, 0, 0, 0, 0, 2, 1, 0, 2, 1, 0, 0, 6, 2, 0, 1};
        add("rle8", s);
    }
    {
        BmpSpec s = paletted(40, 4, 7, 3);
        s.compression = kRle4;
        s.pixels = {7, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 2, 0, 1, 2, 0x9A, 0, 1};
        add("rle4", s);
    }
    // Broken shapes: the decoder must refuse them.
    {
        BmpSpec s = rgb24(40, 4, 3);
        s.pixels.resize(s.pixels.size() / 2);
        add("bad-truncated-pixels", s);
    }
    {
        BmpSpec s = rgb24(40, 1, 1);
        s.width = 16385;
        s.height = 16385;
        add("bad-huge", s);
    }
    {
        BmpSpec s = paletted(40, 8, 4, 2);
        s.compression = kRle8;
        s.pixels = {4, 1, 0, 2, 3};
        add("bad-rle8-cut", s);
    }
    add("bad-zero-mask", bitfields(40, 16, {0xF800, 0, 0x1F}, 2, 1));
    {
        Bytes f = buildBmp(rgb24(40, 2, 2));
        f.resize(30);
        seeds.emplace_back("bad-header-cut", f);
    }

    return writeAll(argv[1], seeds, ".bmp");
}
