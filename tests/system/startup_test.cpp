// Device start-up on the platform's own Direct3D runtime, without a display:
// every failure path with its text, its result and its quit request, driven
// through the platform's seams, with the message boxes recorded.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/app.h"
#include "graphics/graphics.h"
#include "os/os.h"
#include "render/render.h"
#include "scene/scene.h"
#include "test_support.h"
#include "seams.h"
#include "os/os_null.h"

namespace {

using seams::D3DCall;

// These eight texts are compared with the recorded boxes character for character. In the cases
// below, the first four come with E_FAIL and no quit request. The last four come with S_OK and one
// quit request.
const char kNoObject[] = "Couldn't create main Direct3D object.";
const char kNoMode[] = "Couldn't determine display mode.";
const char kNot32Bit[] = "This application requires the 32-bit display mode.";
const char kNoDevice[] = "Couldn't create main Direct3D device.";
const char kNoStates[] = "Couldn't set rendering states.";
const char kNoTextures[] = "Couldn't load textures.";
const char kNoBackground[] = "Couldn't load background bitmap.";
const char kNoBackBuffer[] = "Couldn't acquire back buffer.";

// Drains the thread's queue; the number of WM_QUIT taken.
int takeQuits() {
    // Messages other than WM_QUIT are removed and dropped without being dispatched, so a call also
    // leaves the queue empty for whatever is checked next.
    MSG msg;
    int quits = 0;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message == WM_QUIT) ++quits;
    return quits;
}

// Gives each test a real window, an empty queue and default Direct3D seams, then checks that
// ReleaseResources brings the count of live Direct3D objects back to where it began.
class StartupTest : public system_test::RecordsTest {
protected:
    void SetUp() override {
        // The base class has to save mainWindow before InitWindow overwrites it, since its
        // TearDown puts the saved handle back.
        RecordsTest::SetUp();
        seams::useNullBackend();
        seams::resetWin32();
        seams::resetD3D();
        seams::clearMessageBoxes();
        // Taken before the test makes any device, so TearDown compares against a baseline and does
        // not need the count to be zero.
        liveBefore_ = seams::liveD3DObjects();
        InitWindow(GetModuleHandleA(nullptr));
        // Discards anything the window's creation left queued, so later counts see only the quit
        // requests of the start-up under test.
        takeQuits();
    }
    void TearDown() override {
        // Releasing here, ahead of the base class's own call, lets the count be checked while the
        // seams are still in place. ReleaseResources therefore runs again on a record it has
        // already emptied.
        ReleaseResources();
        EXPECT_EQ(seams::liveD3DObjects(), liveBefore_) << "every Direct3D object is released at shutdown";
        seams::clearMessageBoxes();
        seams::resetD3D();
        seams::resetWin32();
        RecordsTest::TearDown();
    }
    // Returns the texts in the order the boxes appeared and checks caption and icon on the way. A
    // wrong caption fails the calling test but does not stop it. The record is not cleared.
    std::vector<std::string> reportedTexts() const {
        std::vector<std::string> texts;
        for (const seams::MessageBoxRecord& box : seams::messageBoxes()) {
            EXPECT_EQ(box.caption, "Osterly - Error");
            EXPECT_TRUE(box.warningIcon);
            texts.push_back(box.text);
        }
        return texts;
    }

private:
    int liveBefore_ = 0;
};

// What is made by the time InitDirect3D returns.
enum Made : unsigned {
    kDirect3D = 1u << 0,
    kDevice = 1u << 1,
    kAllTextures = 1u << 2,
    // Stands for a load that stopped at Texture_C.bmp: the keyed, A and B textures exist and the
    // later ones are null. It is an alternative to kAllTextures, so kEverything leaves it out.
    kFirstThreeTextures = 1u << 3,
    kBackgroundSurface = 1u << 4,
    kBackBuffer = 1u << 5,
    kEverything = kDirect3D | kDevice | kAllTextures | kBackgroundSurface | kBackBuffer,
};

// One start-up run and its expected outcome. The texts are listed in the order they must be
// reported, and made is a combination of Made bits.
struct StartupCase {
    const char* what;
    std::function<void()> arrange;          // seams to set before start-up
    std::vector<std::string> missingFiles;  // bitmaps left out of the directory
    HRESULT result;
    std::vector<std::string> texts;
    unsigned made;
};
// Shown in place of a byte dump when a case fails.
void PrintTo(const StartupCase& c, std::ostream* os) { *os << c.what; }

class StartupFailureTest : public StartupTest, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(StartupFailureTest, ReportsEachFailureWithItsTextAndQuitsOnlyAfterTheDeviceExists) {
    const StartupCase& c = GetParam();
    // The bitmaps are looked up in the working directory, so the scratch directory must be in
    // place before InitDirect3D runs and must outlive that call.
    system_test::ScratchDirectory directory;
    directory.copyBitmaps(c.missingFiles);
    // Cases that give nullptr hold an empty std::function, and calling one would throw.
    if (c.arrange) c.arrange();

    EXPECT_EQ(InitDirect3D(), c.result);
    EXPECT_EQ(reportedTexts(), c.texts);
    // Several quit requests still end the loop once; early failures post none.
    const bool late = SUCCEEDED(c.result) && !c.texts.empty();
    EXPECT_EQ(takeQuits(), late ? 1 : 0);

    const GraphicsResourcesRecord& r = GraphicsResources;
    EXPECT_EQ(r.direct3D != nullptr, (c.made & kDirect3D) != 0);
    EXPECT_EQ(r.device != nullptr, (c.made & kDevice) != 0);
    EXPECT_EQ(r.backgroundSurface != nullptr, (c.made & kBackgroundSurface) != 0);
    EXPECT_EQ(r.backBuffer != nullptr, (c.made & kBackBuffer) != 0);
    const bool firstThree = (c.made & (kAllTextures | kFirstThreeTextures)) != 0;
    // When firstThree is false this only requires that at least one of the three is missing. The
    // loop below is stricter: without kAllTextures, each of the remaining six must be null.
    EXPECT_EQ(r.keyedCubeTexture != nullptr && r.textureA != nullptr && r.textureB != nullptr, firstThree);
    const bool rest = (c.made & kAllTextures) != 0;
    for (IDirect3DTexture9* t : {r.textureC, r.starTexture, r.panelTexture, r.pillarTexture, r.welcomeTexture1,
                                 r.welcomeTexture2})
        EXPECT_EQ(t != nullptr, rest);
    // Also holds after a failed load, where both pointers are null.
    EXPECT_EQ(r.currentWelcomeTexture, r.welcomeTexture1);
}

// Early failures stop start-up at once, while late ones let the remaining steps run, so "every
// late step fails" collects four texts in step order. The format check is not about depth alone:
// A8R8G8B8 has 32 bits and is still refused. "background missing" expects kEverything because the
// surface exists before its bitmap is loaded.
INSTANTIATE_TEST_SUITE_P(
    Paths, StartupFailureTest,
    ::testing::Values(
        StartupCase{"success", nullptr, {}, S_OK, {}, kEverything},
        StartupCase{"no Direct3D object", [] { seams::failD3DCall(D3DCall::Direct3DCreate9); }, {}, E_FAIL,
                    {kNoObject}, 0},
        StartupCase{"display mode unknown", [] { seams::failD3DCall(D3DCall::GetAdapterDisplayMode); }, {}, E_FAIL,
                    {kNoMode}, kDirect3D},
        StartupCase{"16-bit display", [] { seams::setDisplayFormat(D3DFMT_R5G6B5); }, {}, E_FAIL, {kNot32Bit},
                    kDirect3D},
        StartupCase{"32-bit display with alpha", [] { seams::setDisplayFormat(D3DFMT_A8R8G8B8); }, {}, E_FAIL,
                    {kNot32Bit}, kDirect3D},
        StartupCase{"no device", [] { seams::failD3DCall(D3DCall::CreateDevice); }, {}, E_FAIL, {kNoDevice},
                    kDirect3D},
        StartupCase{"third render state refused", [] { seams::failD3DCall(D3DCall::SetRenderState, 2); }, {}, S_OK,
                    {kNoStates}, kEverything},
        StartupCase{"texture C missing", nullptr, {"Texture_C.bmp"}, S_OK, {kNoTextures},
                    kDirect3D | kDevice | kFirstThreeTextures | kBackgroundSurface | kBackBuffer},
        StartupCase{"background missing", nullptr, {"Background.bmp"}, S_OK, {kNoBackground}, kEverything},
        StartupCase{"background surface refused",
                    [] { seams::failD3DCall(D3DCall::CreateOffscreenPlainSurface); }, {}, S_OK, {kNoBackground},
                    kEverything & ~kBackgroundSurface},
        StartupCase{"no back buffer", [] { seams::failD3DCall(D3DCall::GetBackBuffer); }, {}, S_OK, {kNoBackBuffer},
                    kEverything & ~kBackBuffer},
        StartupCase{"texture and background missing", nullptr, {"Texture_C.bmp", "Background.bmp"}, S_OK,
                    {kNoTextures, kNoBackground},
                    kDirect3D | kDevice | kFirstThreeTextures | kBackgroundSurface | kBackBuffer},
        StartupCase{"every late step fails",
                    [] {
                        seams::failD3DCall(D3DCall::SetRenderState);
                        seams::failD3DCall(D3DCall::GetBackBuffer);
                    },
                    {"texture.bmp", "Background.bmp"}, S_OK, {kNoStates, kNoTextures, kNoBackground, kNoBackBuffer},
                    kDirect3D | kDevice | kBackgroundSurface}),
    [](const ::testing::TestParamInfo<StartupCase>& info) { return system_test::testName(info.param.what); });

TEST_F(StartupTest, DeviceDrawsIntoTheClientAreaInTheDisplayFormat) {
    system_test::ScratchDirectory directory;
    directory.copyBitmaps();
    ASSERT_EQ(InitDirect3D(), S_OK);
    RECT client;
    ASSERT_TRUE(GetClientRect(mainWindow, &client));
    D3DSURFACE_DESC desc;
    ASSERT_EQ(GraphicsResources.backBuffer->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    // The back buffer follows the client area, which is smaller than the 800 x 600 window, whereas
    // the background surface checked below has the full 800 x 600.
    EXPECT_EQ(LONG(desc.Width), client.right);
    EXPECT_EQ(LONG(desc.Height), client.bottom);
    ASSERT_EQ(GraphicsResources.backgroundSurface->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(desc.Width, 800u);
    EXPECT_EQ(desc.Height, 600u);
}

// Records the device request and answers with a chosen result.
class RequestRecordingDirect3D : public testing_device::FakeObject<IDirect3D9> {
public:
    explicit RequestRecordingDirect3D(HRESULT answer) : FakeObject("direct3D", nullptr), answer_(answer) {}
    // The test calls CreateRenderDevice directly, without InitDirect3D's display check, so no mode
    // is offered here.
    HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE*) override { return E_NOTIMPL; }
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags, D3DPRESENT_PARAMETERS* pp,
                         IDirect3DDevice9** out) override {
        this->adapter = adapter;
        this->type = type;
        this->focus = focus;
        this->flags = flags;
        // Copies the structure itself because the caller's may be gone by the time the test
        // compares it.
        std::memcpy(&parameters, pp, sizeof(parameters));
        *out = nullptr;
        // Even with D3D_OK no device is handed out, so a pass leaves only this object to release.
        return answer_;
    }
    // The starting values differ from the expected ones (the default adapter is 0, the HAL type is
    // 1), so a request that never arrives fails the test.
    UINT adapter = 99;
    D3DDEVTYPE type = D3DDEVTYPE(0);
    HWND focus = nullptr;
    DWORD flags = 0;
    D3DPRESENT_PARAMETERS parameters;

private:
    HRESULT answer_;
};

TEST_F(StartupTest, DeviceRequestIsAWindowedHardwareDeviceWithA16BitDepthBuffer) {
    for (HRESULT answer : {D3D_OK, D3DERR_NOTAVAILABLE}) {
        // GraphicsResources takes over the object and ReleaseResources lets it go at the end of
        // the pass, so everything recorded must be read before that call.
        auto* direct3D = new RequestRecordingDirect3D(answer);
        GraphicsResources.direct3D = direct3D;
        EXPECT_EQ(CreateRenderDevice(), answer) << "the result is passed on unchanged";
        EXPECT_EQ(direct3D->adapter, UINT(D3DADAPTER_DEFAULT));
        EXPECT_EQ(direct3D->type, D3DDEVTYPE_HAL);
        EXPECT_EQ(direct3D->focus, mainWindow);
        EXPECT_EQ(direct3D->flags, DWORD(D3DCREATE_SOFTWARE_VERTEXPROCESSING));
        const D3DPRESENT_PARAMETERS expected = seams::demoPresentParameters(mainWindow);
        // A byte comparison also covers fields not named here and any padding, so both structures
        // must be zeroed whole before their fields are set.
        EXPECT_EQ(std::memcmp(&direct3D->parameters, &expected, sizeof(expected)), 0)
            << "every other presentation parameter is zero";
        ReleaseResources();
    }
}

// While an error box is up: whether the quit request of the same step
// already waits. The box is closed at once.
std::vector<bool> g_quitWaitingAtBox;
bool noteWaitingQuit(int, void*) {
    MSG msg;
    // PM_NOREMOVE leaves a waiting request in the queue, so looking does not change what takeQuits
    // counts afterwards.
    g_quitWaitingAtBox.push_back(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE);
    return false;
}

TEST_F(StartupTest, EachLateFailureIsReportedBeforeItsQuitRequest) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::vector<std::string> missingFiles;
    };
    const Case cases[] = {
        {"render state refused", [] { seams::failD3DCall(D3DCall::SetRenderState); }, {}},
        {"texture missing", nullptr, {"Texture_C.bmp"}},
        {"background missing", nullptr, {"Background.bmp"}},
        {"no back buffer", [] { seams::failD3DCall(D3DCall::GetBackBuffer); }, {}},
    };
    // The hook is global and would outlast the test, so it is removed after the loop. The loop
    // uses EXPECT rather than ASSERT, so a failed check still reaches that removal.
    os::null::setModalRounds(noteWaitingQuit, nullptr);
    for (const Case& c : cases) {
        system_test::ScratchDirectory directory;
        directory.copyBitmaps(c.missingFiles);
        if (c.arrange) c.arrange();
        g_quitWaitingAtBox.clear();
        ::testing::internal::CaptureStderr();  // the boxes' echo
        EXPECT_EQ(InitDirect3D(), S_OK) << c.what;
        ::testing::internal::GetCapturedStderr();
        // Exactly one entry, false, means one box and no quit waiting behind it. A request posted
        // first would give true, a missing box an empty list, and a second box a second entry.
        EXPECT_EQ(g_quitWaitingAtBox, std::vector<bool>{false}) << c.what;
        // This also empties the queue; a leftover request would show up as already waiting at the
        // next case's box.
        EXPECT_EQ(takeQuits(), 1) << c.what << ": the quit request follows the report";
        ReleaseResources();
        // Clears the failure set by this case so that it cannot spill into the next one.
        seams::resetD3D();
    }
    os::null::setModalRounds(nullptr, nullptr);
}

// The whole program with two late failures: both reports in order, the loop
// ends on the first message it takes without drawing a frame, exit code 0.
int g_frames = 0;
// Counts the call and then draws as usual, so the program under test behaves as it does with its
// default operations.
void CountedRenderFrame() {
    ++g_frames;
    RenderFrame();
}

TEST_F(StartupTest, TwoLateFailuresReportTwiceAndEndTheProgramOnce) {
    system_test::ScratchDirectory directory;
    directory.copyBitmaps({"Texture_C.bmp", "Background.bmp"});
    // Drops the window and queue that SetUp prepared, so that WinMain starts from nothing.
    seams::resetWin32();  // WinMain makes its own window
    mainWindow = nullptr;
    // Only this operation is replaced; the rest stay real. The base class's TearDown restores the
    // whole table.
    shellOperations.renderFrame = CountedRenderFrame;
    g_frames = 0;
    char commandLine[] = "";
    EXPECT_EQ(WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT), 0);
    EXPECT_EQ(reportedTexts(), (std::vector<std::string>{kNoTextures, kNoBackground}));
    EXPECT_EQ(g_frames, 0);
    // Late failures return S_OK, so start-up goes on to the geometry even though a quit request is
    // already waiting.
    EXPECT_EQ(cubeTriangleCount, 12u) << "the geometry is still built";
    EXPECT_EQ(GraphicsResources.device, nullptr) << "shutdown released everything";
}

}  // namespace
