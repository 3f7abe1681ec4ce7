// Triangles the banded device leaves out because they cannot reach the final
// pixels (behind earlier depth, or overwritten by a later opaque draw), and
// bands it keeps from the frame before: small scenes where each rule must
// hold or must not apply, drawn with and without bands and compared.
#include <string>

#include "d3d9/hook.h"
#include "frame/counts.h"
#include "draw_helpers.h"

namespace d3dtest {
namespace {

// A quad over part of the viewport (identity transforms: x and y in -1..1).
struct Quad {
    float x0, y0, x1, y1, z;
    DWORD color;
    DWORD zfunc = D3DCMP_LESSEQUAL;
    bool blend = false;
    bool alphaTestFails = false;  // alpha test on, failing for every pixel
    DWORD writeMask = 0xF;
    bool clearDepthBefore = false;
};

std::vector<ColorVertex> Corners(const Quad& q) {
    const ColorVertex tl{q.x0, q.y1, q.z, q.color, 0, 0}, tr{q.x1, q.y1, q.z, q.color, 0, 0};
    const ColorVertex bl{q.x0, q.y0, q.z, q.color, 0, 0}, br{q.x1, q.y0, q.z, q.color, 0, 0};
    return {tl, tr, br, tl, br, bl};
}

const Quad kWall = {-1, -1, 1, 1, 0.3f, 0xFFC02020};
const Quad kBox = {-0.4f, -0.4f, 0.3f, 0.5f, 0.6f, 0x8020C020};

struct Scene {
    const char* name;
    std::vector<Quad> quads;
    unsigned hidden;  // triangles the device must find hidden, counted per band
};

class HiddenTest : public DeviceTest {
protected:
    static constexpr UINT kSize = 96;  // three bands of 32 rows

    void Draw(IDirect3DDevice9* dev, const Quad& q) {
        if (q.clearDepthBefore) dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        dev->SetRenderState(D3DRS_ZFUNC, q.zfunc);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, q.blend);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev->SetRenderState(D3DRS_ALPHATESTENABLE, q.alphaTestFails);
        dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        dev->SetRenderState(D3DRS_ALPHAREF, 0xFF);
        dev->SetRenderState(D3DRS_COLORWRITEENABLE, q.writeMask);
        DrawList(dev, Corners(q), kColorFvf);
    }

    // The frames of a scene whose quads move by `step` in x per frame
    // (those marked by `moving`), as read back after each Present.
    std::vector<std::vector<std::uint32_t>> Render(int threads, const std::vector<Quad>& quads, int frames = 1,
                                                   float step = 0, std::size_t moving = 0) {
        const ThreadSetting setting(threads);
        IDirect3DDevice9* dev = MakeDevice(kSize, kSize);
        std::vector<std::vector<std::uint32_t>> out;
        if (dev == nullptr) return out;
        SetTransforms(dev, Identity(), Identity(), Identity());
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        for (int frame = 0; frame < frames; ++frame) {
            dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF404040, 1.0f, 0);
            for (std::size_t i = 0; i < quads.size(); ++i) {
                Quad q = quads[i];
                if (i == moving) q.x0 += step * float(frame), q.x1 += step * float(frame);
                Draw(dev, q);
            }
            dev->Present(nullptr, nullptr, nullptr, nullptr);
            out.push_back(ReadBackBuffer(dev));
        }
        dev->Release();
        return out;
    }

    const ScopedVariable noise_{"QUOREL_DISCARD_NOISE", "0"};
};

TEST_F(HiddenTest, LeftOutExactlyWhenNothingCanShow) {
    Quad alwaysFar = kWall;
    alwaysFar.z = 0.8f, alwaysFar.zfunc = D3DCMP_ALWAYS, alwaysFar.color = 0xFF2020C0;
    Quad greater = kBox;
    greater.zfunc = D3DCMP_GREATER;
    Quad blended = kWall;
    blended.blend = true, blended.color = 0x80C02020;
    Quad cutOut = kWall;
    cutOut.alphaTestFails = true;
    Quad noAlphaWrite = kWall;
    noAlphaWrite.writeMask = 0x7;  // red, green and blue
    Quad afterDepthClear = kBox;
    afterDepthClear.clearDepthBefore = true;
    Quad front = kBox;
    front.z = 0.1f;
    const Scene scenes[] = {
        // The box reaches into all three bands: its two triangles count 6 times.
        {"behind a nearer wall", {kWall, kBox}, 6},
        {"overwritten by a later nearer wall", {kBox, kWall}, 6},
        {"in front of the wall", {kWall, front}, 0},
        // The farther wall written with ALWAYS hides the first wall, not the box.
        {"behind a wall, but a farther write with ALWAYS came between", {kWall, alwaysFar, kBox}, 6},
        {"behind a wall, passing on GREATER", {kWall, greater}, 0},
        {"behind a wall whose pixels fail the alpha test", {cutOut, kBox}, 0},
        {"under a later wall that blends", {kBox, blended}, 0},
        {"under a later wall that fails the alpha test", {kBox, cutOut}, 0},
        {"under a later wall that keeps the alpha bits", {kBox, noAlphaWrite}, 0},
        {"behind a wall, after the depth was cleared", {kWall, afterDepthClear}, 0},
    };
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        const std::vector<std::vector<std::uint32_t>> reference = Render(0, scene.quads);
        const frame::BandCounts before = frame::bandCounts();
        const std::vector<std::vector<std::uint32_t>> banded = Render(1, scene.quads);
        const unsigned long long hidden = frame::bandCounts().hiddenTriangles - before.hiddenTriangles;
        ASSERT_EQ(banded.size(), 1u);
        ASSERT_EQ(reference.size(), 1u);
        EXPECT_TRUE(banded[0] == reference[0]);
        EXPECT_EQ(hidden, scene.hidden);
    }
}

// The box moves behind the wall: after the first frame no band is drawn
// again. Moved in front of it, every band it crosses is.
TEST_F(HiddenTest, TilesAreKeptWhileOnlyHiddenThingsMove) {
    const int frames = 6;
    {
        const std::vector<Quad> quads = {kWall, kBox};
        const std::vector<std::vector<std::uint32_t>> reference = Render(0, quads, frames, 0.05f, 1);
        const frame::BandCounts before = frame::bandCounts();
        const std::vector<std::vector<std::uint32_t>> banded = Render(2, quads, frames, 0.05f, 1);
        const frame::BandCounts after = frame::bandCounts();
        EXPECT_TRUE(banded == reference);
        EXPECT_EQ(after.drawn - before.drawn, 3u);  // the first frame's three bands
        EXPECT_EQ(after.kept - before.kept, 3u * (frames - 1));
    }
    {
        Quad front = kBox;
        front.z = 0.1f;
        const std::vector<Quad> quads = {kWall, front};
        const std::vector<std::vector<std::uint32_t>> reference = Render(0, quads, frames, 0.05f, 1);
        const frame::BandCounts before = frame::bandCounts();
        const std::vector<std::vector<std::uint32_t>> banded = Render(2, quads, frames, 0.05f, 1);
        const frame::BandCounts after = frame::bandCounts();
        EXPECT_TRUE(banded == reference);
        // The box reaches into all three bands.
        EXPECT_EQ(after.drawn - before.drawn, 3u * frames);
        EXPECT_EQ(after.kept - before.kept, 0u);
    }
}

}  // namespace
}  // namespace d3dtest
