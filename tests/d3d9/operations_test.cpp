// Device-level operations: Clear, StretchRect, scenes and Present.
#include <ostream>
#include <string>

#include "draw_helpers.h"

namespace d3dtest {
namespace {

// ---- Clear ----------------------------------------------------------------------------------

TEST_F(DeviceTest, ClearFillsTheWholeTargetOrItsRectanglesClipped) {
    // A target of 48 pixels is small enough to check each one by itself.
    IDirect3DDevice9* d = MakeDevice(8, 6);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF112233, 1.0f, 0), D3D_OK);
    // The top byte of an X8R8G8B8 pixel carries no colour, so it is masked off before comparing.
    // The other checks of pixels do the same.
    for (std::uint32_t c : Read(d).pixels) EXPECT_EQ(c & 0xFFFFFF, 0x112233u);
    // Right and bottom exclusive; the second rectangle reaches past the target.
    const D3DRECT rects[2] = {{1, 1, 3, 2}, {6, 4, 20, 20}};
    // The first rectangle covers x 1 to 2 on row 1, which is 2 pixels. The second is cut at the 8
    // x 6 edge to x 6 to 7 and y 4 to 5, which is 4 pixels. Reaching outside is not an error for a
    // clear, unlike for StretchRect.
    EXPECT_EQ(d->Clear(2, rects, D3DCLEAR_TARGET, 0xFFAABBCC, 1.0f, 0), D3D_OK);
    const Image image = Read(d);
    for (UINT y = 0; y < 6; ++y)
        for (UINT x = 0; x < 8; ++x) {
            const bool inside = (x >= 1 && x < 3 && y == 1) || (x >= 6 && y >= 4);
            EXPECT_EQ(image.at(x, y) & 0xFFFFFF, inside ? 0xAABBCCu : 0x112233u) << x << ", " << y;
        }
    d->Release();
}

// The device may keep a whole-target colour clear pending until the back
// buffer is next used; every way of using it must see the cleared pixels.
TEST_F(DeviceTest, ClearShowsWhateverFollowsIt) {
    IDirect3DDevice9* d = MakeDevice(8, 6);
    ASSERT_NE(d, nullptr);
    IDirect3DSurface9* bb = nullptr;
    IDirect3DSurface9* src = nullptr;
    ASSERT_EQ(d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    ASSERT_EQ(d->CreateOffscreenPlainSurface(8, 6, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &src, nullptr), D3D_OK);
    // Solid green, so that copied pixels can be told from the blue clears that come before the
    // copies.
    FillSurface(src, [](UINT, UINT) { return 0xFF00FF00u; });
    // With identity matrices the vertex positions are already clip coordinates. Lighting and the
    // depth test go off next, so the quad drawn at the end shows its own colour whatever the depth
    // buffer holds.
    SetTransforms(d, Identity(), Identity(), Identity());
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_ZENABLE, FALSE);

    // A later whole clear replaces an earlier one.
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    // Nothing uses the back buffer between these two clears, so the first may be dropped, but red
    // from the second must win.
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    for (std::uint32_t c : Read(d).pixels) EXPECT_EQ(c & 0xFFFFFF, 0xFF0000u);

    // Rectangles after a whole clear land on the cleared target.
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    const D3DRECT one = {0, 0, 1, 1};
    // The order has to survive: if the pending blue clear were carried out after this rectangle,
    // it would wipe out the white pixel at (0, 0).
    d->Clear(1, &one, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    Image image = Read(d);
    EXPECT_EQ(image.at(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.at(7, 5) & 0xFFFFFF, 0x0000FFu);

    // A copy over part of the target leaves the clear colour around it; a
    // copy over all of it leaves none.
    const RECT part = {0, 0, 4, 6}, all = {0, 0, 8, 6};
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    // The 8 columns of the source are squeezed into columns 0 to 3. The checks look at both sides
    // of that edge: column 3 is green and column 4 still blue.
    ASSERT_EQ(d->StretchRect(src, &all, bb, &part, D3DTEXF_NONE), D3D_OK);
    image = Read(d);
    EXPECT_EQ(image.at(3, 5) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(image.at(4, 0) & 0xFFFFFF, 0x0000FFu);
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    // Here the copy hides the clear completely. A clear still left pending and carried out later
    // would paint the green over with blue.
    ASSERT_EQ(d->StretchRect(src, &all, bb, &all, D3DTEXF_NONE), D3D_OK);
    for (std::uint32_t c : Read(d).pixels) EXPECT_EQ(c & 0xFFFFFF, 0x00FF00u);

    // A refused copy leaves the clear in place.
    const RECT outside = {0, 0, 9, 6};
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    // The destination is 9 wide on a target of 8. Since an accepted copy over the whole target may
    // throw a pending clear away, the rectangles must be checked before that happens, or this
    // refusal would lose the blue.
    EXPECT_EQ(d->StretchRect(src, &all, bb, &outside, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    for (std::uint32_t c : Read(d).pixels) EXPECT_EQ(c & 0xFFFFFF, 0x0000FFu);

    // A draw over part of a cleared target, read before the present (after
    // it the discarded back buffer holds nothing to rely on).
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    std::vector<ColorVertex> quad = ScreenQuad(0.5f, 0xFFFFFFFF);
    // Vertices left of centre go to x = -1 and the others to 0, so the quad covers the left half
    // of clip space, columns 0 to 3 of 8. The checks use columns 0 and 7, the far ends.
    for (ColorVertex& v : quad) v.x = v.x < 0 ? -1.0f : 0.0f;  // left half only
    ASSERT_EQ(DrawList<ColorVertex>(d, quad, kColorFvf), D3D_OK);
    image = Read(d);
    EXPECT_EQ(image.at(0, 3) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.at(7, 3) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    // The surfaces go before the device. The back buffer reference taken at the start would
    // otherwise keep the device alive past its own release.
    src->Release();
    bb->Release();
    d->Release();
}

TEST_F(DeviceTest, ClearSetsTheDepthLaterDrawsCompareWith) {
    IDirect3DDevice9* d = MakeDevice(4, 4);
    SetTransforms(d, Identity(), Identity(), Identity());
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    // The quad lies at depth 0.6. After a clear to 0.5 it is farther away than the stored depth
    // and is rejected, leaving black; after a clear to 1.0 it is nearer and turns the pixel white.
    for (const float clearZ : {0.5f, 1.0f}) {
        // Colour and depth are both cleared on each pass, so what an earlier pass drew cannot
        // decide the result.
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, clearZ, 0);
        DrawList<ColorVertex>(d, ScreenQuad(0.6f, 0xFFFFFFFF), kColorFvf);
        EXPECT_EQ(Read(d).at(1, 1) & 0xFFFFFF, clearZ < 0.6f ? 0u : 0xFFFFFFu) << clearZ;
    }
    d->Release();
}

TEST_F(DeviceTest, ClearRefusesBadArguments) {
    // A count of 1 promises a rectangle that the null pointer does not supply.
    EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    // Depth has to lie between 0 and 1, so 1.5 is refused and not clamped.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.5f, 0), D3DERR_INVALIDCALL);
    // With no flags there is nothing to clear, and that counts as an error, not as a call that
    // does nothing.
    EXPECT_EQ(device->Clear(0, nullptr, 0, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    // Inside a scene as outside.
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    device->EndScene();
}

// ---- StretchRect ------------------------------------------------------------------------------

// Source pixels carry their own coordinates: x in the low 12 bits, y above.
std::uint32_t Coordinates(UINT x, UINT y) { return 0xFF000000u | (y << 12) | x; }

class StretchTest : public DeviceTest {
protected:
    // The base class has to run first because it makes the device used here. If an assertion
    // fails, GoogleTest skips the test body but still calls TearDown.
    void SetUp() override {
        DeviceTest::SetUp();
        ASSERT_EQ(device->CreateOffscreenPlainSurface(800, 600, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                                      &source, nullptr),
                  D3D_OK);
        // Coordinates up to 799 and 599 both fit in 12 bits, so the pair fills exactly the 24
        // colour bits that the 0xFFFFFF mask keeps, and a pixel read back names the source pixel
        // it came from.
        FillSurface(source, Coordinates);
        ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    }
    void TearDown() override {
        // Either pointer can still be null when SetUp stopped early. The surfaces are released
        // before the base class runs, because a held surface keeps the device alive.
        if (backBuffer != nullptr) backBuffer->Release();
        if (source != nullptr) source->Release();
        DeviceTest::TearDown();
    }
    IDirect3DSurface9* source = nullptr;
    IDirect3DSurface9* backBuffer = nullptr;
};

// The program's copy: 799 x 599 source pixels onto 792 x 566 back-buffer
// pixels, each destination pixel centre sampling the source.
TEST_F(StretchTest, ProgramCopyPointSamplesAtPixelCentres) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    const RECT src = {0, 0, 799, 599}, dst = {0, 0, 792, 566};
    ASSERT_EQ(device->StretchRect(source, &src, backBuffer, &dst, D3DTEXF_NONE), D3D_OK);
    const Image image = Read(device);
    ASSERT_EQ(image.width, 792u);
    // Mismatches are counted and checked once, since a wrong sampling rule could otherwise print a
    // failure for nearly all of the 448272 pixels.
    int mismatches = 0;
    for (UINT y = 0; y < 566; ++y)
        for (UINT x = 0; x < 792; ++x) {
            // The centre x + 0.5 is scaled to the source and cut down to a whole pixel. For x =
            // 791, 791.5 * 799 / 792 is about 798.5, so column 798 is read. Shrinking skips some
            // rows: y = 8 gives 8.996, row 8, and y = 9 gives 10.05, row 10, so row 9 is never
            // shown.
            const UINT sx = UINT((x + 0.5) * 799 / 792), sy = UINT((y + 0.5) * 599 / 566);
            if ((image.at(x, y) & 0xFFFFFF) != (Coordinates(sx, sy) & 0xFFFFFF)) ++mismatches;
        }
    EXPECT_EQ(mismatches, 0);
    // The last column and row of the source never show.
    EXPECT_EQ(image.at(791, 565) & 0xFFFFFF, Coordinates(798, 598) & 0xFFFFFF);
}

TEST_F(StretchTest, PixelsOutsideTheDestinationKeepTheirColour) {
    IDirect3DDevice9* big = MakeDevice(800, 600);
    IDirect3DSurface9* src = nullptr;
    IDirect3DSurface9* bb = nullptr;
    // The fixture's source belongs to the fixture's device, so this larger device gets a source
    // surface of its own.
    big->CreateOffscreenPlainSurface(800, 600, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &src, nullptr);
    FillSurface(src, [](UINT, UINT) { return 0xFFFFFFFFu; });
    big->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
    big->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    const RECT s = {0, 0, 799, 599}, d = {0, 0, 792, 566};
    ASSERT_EQ(big->StretchRect(src, &s, bb, &d, D3DTEXF_NONE), D3D_OK);
    const Image image = Read(big);
    EXPECT_EQ(image.at(791, 565) & 0xFFFFFF, 0xFFFFFFu);
    // Right and bottom are exclusive, so column 792 and row 566 are the first ones outside the
    // copy and must keep the black of the clear.
    EXPECT_EQ(image.at(792, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(image.at(0, 566) & 0xFFFFFF, 0u);
    EXPECT_EQ(image.at(799, 599) & 0xFFFFFF, 0u);
    bb->Release();
    src->Release();
    big->Release();
}

TEST_F(StretchTest, NullRectanglesMeanWholeSurfaces) {
    IDirect3DSurface9* small = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(2, 2, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &small,
                                                  nullptr),
              D3D_OK);
    FillSurface(small, Coordinates);
    ASSERT_EQ(device->StretchRect(small, nullptr, backBuffer, nullptr, D3DTEXF_NONE), D3D_OK);
    const Image image = Read(device);
    EXPECT_EQ(image.at(0, 0) & 0xFFFFFF, Coordinates(0, 0) & 0xFFFFFF);
    // Two source pixels spread over 792 columns and 566 rows, so the change falls at 396 and 283.
    // Column 395 samples 395.5 * 2 / 792, just under 1, and reads pixel 0; column 396 lands just
    // above 1 and reads pixel 1.
    EXPECT_EQ(image.at(395, 282) & 0xFFFFFF, Coordinates(0, 0) & 0xFFFFFF);
    EXPECT_EQ(image.at(396, 283) & 0xFFFFFF, Coordinates(1, 1) & 0xFFFFFF);
    EXPECT_EQ(image.at(791, 565) & 0xFFFFFF, Coordinates(1, 1) & 0xFFFFFF);
    small->Release();
}

struct BadRect {
    const char* name;
    // The values are left, top, right and bottom, with right and bottom exclusive. A right edge
    // equal to the surface's width is therefore still inside.
    RECT src, dst;
};
void PrintTo(const BadRect& c, std::ostream* os) { *os << c.name; }

class BadRectTest : public StretchTest, public ::testing::WithParamInterface<BadRect> {};

// Clears to a known colour, tries the copy and then looks at the whole target, so a copy that was
// clipped or done in part would show even if the call returned an error.
TEST_P(BadRectTest, IsRefusedAndCopiesNothing) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0);
    EXPECT_EQ(device->StretchRect(source, &GetParam().src, backBuffer, &GetParam().dst,
                                  D3DTEXF_NONE),
              D3DERR_INVALIDCALL);
    // ASSERT stops at the first wrong pixel, where EXPECT would report each one of them.
    for (std::uint32_t c : Read(device).pixels) ASSERT_EQ(c & 0xFFFFFF, 0x123456u);
}

// The limits are 800 x 600 for the source and 792 x 566 for the back buffer. Each case breaks one
// rectangle and keeps the other valid, often by a single pixel, as with 793 or 801, so an
// off-by-one in a bounds check is caught.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, BadRectTest,
    ::testing::Values(BadRect{"DestinationWiderThanBackBuffer", {0, 0, 799, 599}, {0, 0, 793, 566}},
                      BadRect{"DestinationTallerThanBackBuffer", {0, 0, 799, 599}, {0, 0, 792, 567}},
                      BadRect{"ProgramCopyOnAFullSizeTarget", {0, 0, 799, 599}, {0, 0, 800, 600}},
                      BadRect{"SourcePastTheRight", {0, 0, 801, 599}, {0, 0, 792, 566}},
                      BadRect{"SourcePastTheBottom", {0, 0, 799, 601}, {0, 0, 792, 566}},
                      BadRect{"NegativeLeft", {-1, 0, 799, 599}, {0, 0, 792, 566}},
                      BadRect{"NegativeTop", {0, 0, 799, 599}, {0, -1, 792, 566}},
                      BadRect{"EmptySource", {5, 5, 5, 10}, {0, 0, 792, 566}},
                      BadRect{"InvertedDestination", {0, 0, 799, 599}, {10, 10, 0, 0}}),
    [](const ::testing::TestParamInfo<BadRect>& info) { return std::string(info.param.name); });

TEST_F(StretchTest, RefusesWrongSurfaces) {
    IDirect3DSurface9* system = nullptr;
    // Only the memory pool differs from surfaces that StretchRect accepts elsewhere in these
    // tests, so the pool is what causes the refusal.
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &system,
                                                  nullptr),
              D3D_OK);
    EXPECT_EQ(device->StretchRect(system, nullptr, backBuffer, nullptr, D3DTEXF_NONE),
              D3DERR_INVALIDCALL);
    // Source and destination are the same surface, which is refused even though both rectangles
    // are valid.
    EXPECT_EQ(device->StretchRect(backBuffer, nullptr, backBuffer, nullptr, D3DTEXF_NONE),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->StretchRect(nullptr, nullptr, backBuffer, nullptr, D3DTEXF_NONE),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->StretchRect(source, nullptr, backBuffer, nullptr, D3DTEXTUREFILTERTYPE(9)),
              D3DERR_INVALIDCALL);
    system->Release();
}

// ---- Scenes ---------------------------------------------------------------------------------

TEST_F(DeviceTest, ScenesDoNotNestAndDrawingNeedsOne) {
    const std::vector<ColorVertex> quad = ScreenQuad(0.5f, 0xFFFFFFFF);
    IDirect3DVertexBuffer9* buffer = nullptr;
    device->CreateVertexBuffer(UINT(quad.size() * sizeof(ColorVertex)), 0, kColorFvf,
                               D3DPOOL_DEFAULT, &buffer, nullptr);
    // The stream and vertex format are set before the first draw, so the missing scene is the only
    // thing left for that draw to fail on.
    device->SetStreamSource(0, buffer, 0, sizeof(ColorVertex));
    device->SetFVF(kColorFvf);

    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // The refused second BeginScene must leave the first scene open, which the successful draw
    // after it confirms.
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    // Two triangles take six vertices. Starting at vertex 1 they need vertices 1 to 6, but the
    // buffer holds only 0 to 5.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 2), D3DERR_INVALIDCALL)
        << "reads past the buffer";
    // Presenting inside a scene is refused and does not end the scene, so the EndScene that
    // follows still succeeds.
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    buffer->Release();
}

// ---- Present --------------------------------------------------------------------------------

class PresentTest : public DeviceTest {
protected:
    // Returns a device that the caller must release. The check inside is an EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    IDirect3DDevice9* WithInterval(UINT interval) {
        D3DPRESENT_PARAMETERS p = ProgramParams(hwnd);
        p.PresentationInterval = interval;
        IDirect3DDevice9* d = nullptr;
        EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                    &p, &d),
                  D3D_OK);
        return d;
    }
    // Presents once; how long the device waited for the refresh.
    static std::uint64_t PresentWait(IDirect3DDevice9* d, int* sleeps) {
        // The record holds running totals, so the cost of this one frame is the difference between
        // the two readings, and earlier frames do not disturb it.
        const seams::PresentRecord before = seams::presentRecord();
        EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        const seams::PresentRecord after = seams::presentRecord();
        EXPECT_EQ(after.presents, before.presents + 1);
        *sleeps = after.sleeps - before.sleeps;
        return after.sleptMicroseconds - before.sleptMicroseconds;
    }
};

TEST_F(PresentTest, ShowsTheWholeBackBuffer) {
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(seams::presentRecord().width, 792);
    EXPECT_EQ(seams::presentRecord().height, 566);
    const RECT r = {0, 0, 10, 10};
    // Only whole frames can be shown: a source rectangle is refused here and a destination
    // rectangle in the next call.
    EXPECT_EQ(device->Present(&r, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Present(nullptr, &r, nullptr, nullptr), D3DERR_INVALIDCALL);
}

// With DEFAULT and ONE, the first frame shows at once; a second one in the
// same refresh period sleeps (once) until the next boundary of a 60 Hz
// refresh of the test clock, which a sleep does not move; after that
// boundary, a frame shows at once again. IMMEDIATE never waits.
TEST_F(PresentTest, DefaultAndOneWaitForTheRefreshImmediateDoesNot) {
    for (UINT interval : {UINT(D3DPRESENT_INTERVAL_DEFAULT), UINT(D3DPRESENT_INTERVAL_ONE)}) {
        IDirect3DDevice9* d = WithInterval(interval);
        seams::advanceClockMs(5);
        int sleeps = 0;
        EXPECT_EQ(PresentWait(d, &sleeps), 0u) << "the first frame waited";
        EXPECT_EQ(sleeps, 0);
        seams::advanceClockMs(1);
        // Read before presenting. As a sleep does not move the test clock, the moment the frame
        // appears has to be worked out as this time plus the reported wait.
        const std::uint64_t now = os::nowMicroseconds();
        const std::uint64_t waited = PresentWait(d, &sleeps);
        EXPECT_EQ(sleeps, 1);
        EXPECT_GT(waited, 0u);
        // One period of 60 Hz is 1000000 / 60 microseconds, rounded up to 16667, the longest wait
        // that can be right.
        EXPECT_LE(waited, 16667u);
        // now + waited is the first refresh instant after now: ceil(k * 1e6 / 60).
        const std::uint64_t at = now + waited;
        // Finds which refresh instant was reached; adding 59 before dividing by 60 rounds up. With
        // now at 6000 the wait is 10667, so at = 16667, k = 16667 * 60 / 1000000 = 1 and (1000000
        // + 59) / 60 = 16667 again. The instant before it, for k - 1 = 0, is 0 and not later than
        // now.
        const std::uint64_t k = at * 60 / 1000000;
        EXPECT_EQ(at, (k * 1000000 + 59) / 60) << "interval " << interval;
        EXPECT_LE(((k - 1) * 1000000 + 59) / 60, now) << "an earlier refresh instant was skipped";
        // Two periods on, none has shown a frame yet: one shows at once.
        seams::advanceClockMs(30);
        // In the same example 30 ms bring the clock from 6000 to 36000, beyond the next instant at
        // 33334. The sleeping frame belonged to the period that began at 16667, so the current one
        // is still free.
        EXPECT_EQ(PresentWait(d, &sleeps), 0u) << "a frame in a new refresh period waited";
        EXPECT_EQ(sleeps, 0);
        d->Release();
    }
    IDirect3DDevice9* immediate = WithInterval(D3DPRESENT_INTERVAL_IMMEDIATE);
    int sleeps = 0;
    EXPECT_EQ(PresentWait(immediate, &sleeps), 0u);
    EXPECT_EQ(sleeps, 0);
    immediate->Release();
}

TEST_F(PresentTest, ForcedIntervalSeamMakesProgramDevicesUnpaced) {
    // Set before the device is made, so that it takes the place of the DEFAULT interval asked for
    // in the parameters.
    seams::forcePresentInterval(D3DPRESENT_INTERVAL_IMMEDIATE);
    IDirect3DDevice9* d = WithInterval(D3DPRESENT_INTERVAL_DEFAULT);
    int sleeps = 0;
    EXPECT_EQ(PresentWait(d, &sleeps), 0u);
    EXPECT_EQ(sleeps, 0);
    d->Release();
}

}  // namespace
}  // namespace d3dtest
