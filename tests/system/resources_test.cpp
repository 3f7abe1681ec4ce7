// The graphics resources: the six fixed render states, the nine textures,
// the background surface and the release of everything, on a recording
// device with the real bitmap loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "test_support.h"

namespace {

using system_test::DeviceTest;
using system_test::ScratchDirectory;
using testing_device::FakeObject;

// The Direct3D object is only held and released here.
class FakeDirect3D : public FakeObject<IDirect3D9> {
public:
    using FakeObject::FakeObject;
    // Both creation calls refuse, so a test that reached them would get E_NOTIMPL instead of a
    // device; the device under test is put in place separately.
    HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE*) override { return E_NOTIMPL; }
    HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*, IDirect3DDevice9**) override {
        return E_NOTIMPL;
    }
};

using testing_device::renderState;

using ResourcesTest = DeviceTest;

TEST_F(ResourcesTest, FixedStatesAreSetInOrderAndTheFirstFailureStopsThem) {
    const std::vector<std::string> all = {renderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
                                          renderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA),
                                          renderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1),
                                          renderState(D3DRS_ALPHAREF, 96),
                                          renderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL),
                                          renderState(D3DRS_FOGVERTEXMODE, D3DFOG_EXP2)};
    EXPECT_EQ(SetFixedRenderStates(), S_OK);
    // Comparing the whole log checks order and values at once, and also that no other device call
    // is made along the way.
    EXPECT_EQ(device->calls, all);

    // A failure at state n: states 1 to n were tried, the rest left alone.
    for (int n = 1; n <= 6; ++n) {
        // Each round takes a fresh device, so its call log starts empty and the nth SetRenderState
        // is counted from one. The old device is released through the global record before both
        // pointers are overwritten. Both must then name the same object, because the code under
        // test uses the record while the assertions read the fixture's pointer.
        auto* failing = new testing_device::RecordingDevice();
        failing->failCall("SetRenderState", n);
        GraphicsResources.device->Release();
        GraphicsResources.device = device = failing;
        EXPECT_EQ(SetFixedRenderStates(), E_FAIL) << "failure at state " << n;
        // The failing call is logged as well, so the prefix has n entries, not n - 1. For n = 3 it
        // holds the source blend, destination blend and diffuse source states.
        EXPECT_EQ(device->calls, std::vector<std::string>(all.begin(), all.begin() + n)) << "failure at state " << n;
    }
}

TEST_F(ResourcesTest, LoadsTheNineTexturesIntoTheirFieldsWithTheKeyedOneFirst) {
    ScratchDirectory directory;
    directory.copyBitmaps();
    ASSERT_EQ(LoadTextures(), S_OK);
    // A fatal check, because the loop below indexes nine entries.
    ASSERT_EQ(device->textures.size(), 9u);
    // Listed in load order. The device keeps its textures in creation order, so comparing pointers
    // proves that each load went into its own field and not merely that nine textures exist.
    IDirect3DTexture9* const expected[] = {
        GraphicsResources.keyedCubeTexture, GraphicsResources.textureA,       GraphicsResources.textureB,
        GraphicsResources.textureC,         GraphicsResources.starTexture,    GraphicsResources.panelTexture,
        GraphicsResources.pillarTexture,    GraphicsResources.welcomeTexture1, GraphicsResources.welcomeTexture2,
    };
    for (int i = 0; i < 9; ++i) EXPECT_EQ(device->textures[i], expected[i]) << "load " << i + 1;

    // The keyed load asks for 8-bit alpha in the managed pool, with a full
    // mipmap chain; the plain loads ask for the managed pool too.
    const testing_device::FakeTexture* keyed = device->textures[0];
    const std::string keyedCall = device->callsStartingWith({"CreateTexture"})[0];
    // Counts the levels of a full chain: one for the full-size picture, plus one for each halving
    // of the longer side down to 1. A side of 256, for example, is halved eight times and gives 9
    // levels.
    UINT levels = 1;
    for (UINT side = std::max(keyed->width(), keyed->height()); side > 1; side /= 2) ++levels;
    EXPECT_EQ(keyedCall, "CreateTexture(" + std::to_string(keyed->width()) + "," + std::to_string(keyed->height()) +
                             "," + std::to_string(levels) + ",0,21,1,null)");
    // Only the tail of each call is compared, so the sizes, level counts and formats of the plain
    // loads are left open.
    for (const std::string& call : device->callsStartingWith({"CreateTexture"}))
        EXPECT_NE(call.find(",1,null)"), std::string::npos) << call;

    // Pure red became transparent black; everything else is opaque.
    int holes = 0, opaque = 0;
    for (UINT y = 0; y < keyed->height(); ++y)
        for (UINT x = 0; x < keyed->width(); ++x) {
            // Alpha is the top byte of a texel. A black that was not keyed out reads 0xFF000000,
            // so it counts as opaque, while a keyed texel is zero in all four bytes.
            const std::uint32_t texel = keyed->texel(x, y);
            if (texel == 0) {
                ++holes;
            } else {
                EXPECT_EQ(texel >> 24, 0xFFu) << "texel " << x << "," << y;
                ++opaque;
            }
        }
    // At least one hole proves that the colour key took effect; more opaque texels than holes
    // proves that it did not swallow most of the picture.
    EXPECT_GT(holes, 0);
    EXPECT_GT(opaque, holes);
}

TEST_F(ResourcesTest, MissingTextureCStopsAfterThreeLoads) {
    ScratchDirectory directory;
    // The named file is left out of the copy. It is fourth in load order, so three textures exist
    // when the load fails.
    directory.copyBitmaps({"Texture_C.bmp"});
    EXPECT_EQ(LoadTextures(), E_FAIL);
    EXPECT_EQ(device->textures.size(), 3u);
    // The textures loaded before the failure stay in their fields; LoadTextures does not undo
    // them, and ReleaseResources can still release them.
    EXPECT_NE(GraphicsResources.keyedCubeTexture, nullptr);
    EXPECT_NE(GraphicsResources.textureA, nullptr);
    EXPECT_NE(GraphicsResources.textureB, nullptr);
    IDirect3DTexture9* const untouched[] = {GraphicsResources.textureC,      GraphicsResources.starTexture,
                                            GraphicsResources.panelTexture,  GraphicsResources.pillarTexture,
                                            GraphicsResources.welcomeTexture1, GraphicsResources.welcomeTexture2};
    for (IDirect3DTexture9* texture : untouched) EXPECT_EQ(texture, nullptr);
}

// The result, the surface and the picture are separate expectations because a failed load can
// still leave a surface behind.
struct BackgroundCase {
    const char* what;
    bool fileThere;
    bool creationFails;
    HRESULT result;
    bool surfaceKept;
    bool pictureWritten;
};
// Shown in place of a byte dump when a case fails.
void PrintTo(const BackgroundCase& c, std::ostream* os) { *os << c.what; }

class BackgroundTest : public DeviceTest, public ::testing::WithParamInterface<BackgroundCase> {};

TEST_P(BackgroundTest, CreatesTheSurfaceThenLoadsThePicture) {
    const BackgroundCase& c = GetParam();
    ScratchDirectory directory;
    if (c.fileThere) directory.copyBitmaps();
    if (c.creationFails) device->failCall("CreateOffscreenPlainSurface", 1);

    EXPECT_EQ(LoadBackground(), c.result);
    // The same single call is expected in all cases, even with the file missing, so the surface is
    // requested before the picture is needed.
    EXPECT_EQ(device->calls, std::vector<std::string>{"CreateOffscreenPlainSurface(800,600,22,0,null)"});
    // The recording device hands out fake surfaces, which makes the downcast valid; a null pointer
    // stays null through it.
    auto* surface = static_cast<testing_device::FakeSurface*>(GraphicsResources.backgroundSurface);
    ASSERT_EQ(surface != nullptr, c.surfaceKept);
    // With no surface there are no pixels to read, so the case where creation fails ends here.
    if (surface == nullptr) return;
    EXPECT_EQ(surface->locks > 0, c.pictureWritten);
    if (c.pictureWritten) {
        // The picture was scaled to fill the surface: no corner is left black.
        EXPECT_NE(surface->pixel(0, 0), 0u);
        // Coordinates start at zero, so this is the last pixel of the 800 by 600 surface,
        // diagonally opposite the first.
        EXPECT_NE(surface->pixel(799, 599), 0u);
    }
    // A surface kept after a failed load is released like any other.
    std::shared_ptr<testing_device::ReleaseLog> log = device->releases;
    // The log is shared and was copied above, so it can still be read after this call has released
    // the device that also held it.
    ReleaseResources();
    device = nullptr;
    EXPECT_EQ(GraphicsResources.backgroundSurface, nullptr);
    EXPECT_EQ(log->names, (std::vector<std::string>{"backgroundSurface", "device"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackgroundTest,
    ::testing::Values(BackgroundCase{"picture loaded", true, false, S_OK, true, true},
                      BackgroundCase{"file missing keeps the surface", false, false, E_FAIL, true, false},
                      BackgroundCase{"surface not made", true, true, E_FAIL, false, false}),
    [](const ::testing::TestParamInfo<BackgroundCase>& info) { return system_test::testName(info.param.what); });

TEST_F(ResourcesTest, ReleasesInOrderOnceAndLeavesTheBorrowedWelcomeTexture) {
    installScene();
    // The fake writes to the device's own release log, so one list shows the order across all
    // objects.
    GraphicsResources.direct3D = new FakeDirect3D("direct3D", device->releases);
    // This field only borrows a texture owned by another field. If it were released too,
    // "welcomeTexture2" would appear twice in the log.
    GraphicsResources.currentWelcomeTexture = GraphicsResources.welcomeTexture2;
    IDirect3DTexture9* const current = GraphicsResources.currentWelcomeTexture;
    std::shared_ptr<testing_device::ReleaseLog> log = device->releases;
    device = nullptr;  // released below

    ReleaseResources();
    const std::vector<std::string> order = {
        "backgroundSurface", "cubeVertexBuffer", "panelVertexBuffer", "panelTexture", "welcomeTexture2",
        "welcomeTexture1",   "pillarTexture",    "starTexture",       "textureC",     "textureB",
        "textureA",          "keyedCubeTexture", "backBuffer",        "device",       "direct3D"};
    EXPECT_EQ(log->names, order);

    // The expected record is all zero except for the borrowed pointer, so a byte comparison covers
    // the other fields without naming them. The pointer is only compared here, not followed, since
    // its texture has been released.
    GraphicsResourcesRecord expected = {};
    expected.currentWelcomeTexture = current;
    EXPECT_EQ(std::memcmp(&GraphicsResources, &expected, sizeof(expected)), 0) << "every owned field is cleared";

    // The fields were cleared by the first call, so a repeated call must add no names to the log.
    ReleaseResources();
    EXPECT_EQ(log->names.size(), order.size()) << "a second release finds nothing";
    EXPECT_EQ(GraphicsResources.currentWelcomeTexture, current);
}

TEST_F(ResourcesTest, ReleaseSkipsWhatWasNeverMade) {
    // As a failed start-up leaves it: the device and three textures only.
    GraphicsResources.textureB = make<testing_device::FakeTexture>("textureB");
    GraphicsResources.keyedCubeTexture = make<testing_device::FakeTexture>("keyedCubeTexture");
    std::shared_ptr<testing_device::ReleaseLog> log = device->releases;
    ReleaseResources();
    // Null fields add no entry, and the objects that do exist keep their relative order, with the
    // device after the textures.
    EXPECT_EQ(log->names, (std::vector<std::string>{"textureB", "keyedCubeTexture", "device"}));
    device = nullptr;
}

}  // namespace
