// The Direct3D object, device creation, reference counting and the seams.
#include <functional>
#include <ostream>
#include <string>

#include "draw_helpers.h"

namespace d3dtest {
namespace {

// ---- Reference counting -------------------------------------------------------------

// Every object a device makes: counted as alive, AddRef/Release return the
// new count, freed at zero.
struct MadeObject {
    // The name becomes the suffix of the test's name, so it has to be unique within the list and
    // made of characters GoogleTest accepts there, without spaces or dashes.
    const char* name;
    // Makes one object on the given device and hands its single reference to the caller, or
    // returns null when the creation left the pointer untouched.
    std::function<IUnknown*(IDirect3DDevice9*)> make;
};
// GoogleTest finds this overload through the argument's namespace and prints the name in failure
// messages. Without it a failing case would show only the raw bytes of the struct.
void PrintTo(const MadeObject& c, std::ostream* os) { *os << c.name; }

class MadeObjectTest : public DeviceTest, public ::testing::WithParamInterface<MadeObject> {};

// Walks the count 1, 2, 1, 0 and compares the seam's live count with the value taken at the start,
// because the fixture's own Direct3D object and device are already included in that number.
TEST_P(MadeObjectTest, CountsReferencesAndIsFreedAtZero) {
    const int before = seams::liveD3DObjects();
    IUnknown* object = GetParam().make(device);
    // The factories drop the HRESULT, so a null pointer is the only sign of a failed creation. The
    // assertion also stops the test before the pointer is used.
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(seams::liveD3DObjects(), before + 1);
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    // The object must outlive a Release that leaves one reference. Only the next one, which
    // returns 0, may lower the live count.
    EXPECT_EQ(seams::liveD3DObjects(), before + 1);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(seams::liveD3DObjects(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Objects, MadeObjectTest,
    ::testing::Values(
        MadeObject{"VertexBuffer",
                   [](IDirect3DDevice9* d) -> IUnknown* {
                       IDirect3DVertexBuffer9* b = nullptr;
                       d->CreateVertexBuffer(1152, 0, 0x112, D3DPOOL_DEFAULT, &b, nullptr);
                       return b;
                   }},
        MadeObject{"Texture",
                   [](IDirect3DDevice9* d) -> IUnknown* {
                       IDirect3DTexture9* t = nullptr;
                       // Zero levels asks for the full chain down to 1x1. The test still expects
                       // just one more live object, so the levels must not be counted as objects
                       // of their own.
                       d->CreateTexture(64, 32, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t,
                                        nullptr);
                       return t;
                   }},
        MadeObject{"OffscreenSurface", [](IDirect3DDevice9* d) -> IUnknown* {
                       IDirect3DSurface9* s = nullptr;
                       d->CreateOffscreenPlainSurface(800, 600, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                                      &s, nullptr);
                       return s;
                   }}),
    [](const ::testing::TestParamInfo<MadeObject>& info) { return std::string(info.param.name); });

// Ownership runs upwards: the buffer holds a reference to its device and the device holds one to
// the Direct3D object. The application may therefore drop its references in any order, and the
// chain comes apart only when the buffer goes.
TEST_F(DeviceTest, ObjectsKeepTheirCreatorsAliveUntilTheyAreReleased) {
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(216, 0, 0x152, D3DPOOL_DEFAULT, &buffer, nullptr), D3D_OK);
    // Released in the wrong order: the device and the Direct3D object stay
    // until the buffer goes.
    EXPECT_EQ(d3d->Release(), 1u);  // the device's reference remains
    // The test's own reference is spent, so the member is cleared to keep the stale pointer from
    // being released a second time.
    d3d = nullptr;
    EXPECT_EQ(device->Release(), 1u);  // the buffer's reference remains
    device = nullptr;
    // The three are the Direct3D object, the device and the buffer. The application now holds a
    // reference only to the last of them.
    EXPECT_EQ(seams::liveD3DObjects(), 3);
    IDirect3DDevice9* owner = nullptr;
    ASSERT_EQ(buffer->GetDevice(&owner), D3D_OK);  // still usable, adds a reference
    // GetDevice raised the device's count from 1 to 2, so giving that reference back leaves the
    // one held by the buffer.
    EXPECT_EQ(owner->Release(), 1u);
    // This last release frees the buffer, which lets go of the device, which in turn lets go of
    // the Direct3D object. One call takes the live count from 3 to 0.
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_EQ(seams::liveD3DObjects(), 0);
}

TEST_F(DeviceTest, GetBackBufferAddsAReferenceToTheSameSurface) {
    IDirect3DSurface9* first = nullptr;
    IDirect3DSurface9* second = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &first), D3D_OK);
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &second), D3D_OK);
    EXPECT_EQ(first, second);
    // Two GetBackBuffer calls made the count 2 and AddRef makes it 3. The device's own hold on its
    // back buffer is therefore not part of the number the application sees.
    EXPECT_EQ(first->AddRef(), 3u);
    EXPECT_EQ(first->Release(), 2u);
    EXPECT_EQ(second->Release(), 1u);
    // Held by the application, the back buffer keeps its device alive.
    EXPECT_EQ(device->Release(), 1u);
    device = nullptr;
    D3DSURFACE_DESC desc;
    // The application has already released the device, so this call works only because the surface
    // reference keeps the device, and with it the back buffer, in existence.
    EXPECT_EQ(first->GetDesc(&desc), D3D_OK);
    // The count returns to 0 and the device that was waiting for it is freed as well, which is why
    // the live count below falls to 1.
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_EQ(seams::liveD3DObjects(), 1);  // only the Direct3D object
}

TEST_F(DeviceTest, GetBackBufferRefusesOtherBuffers) {
    IDirect3DSurface9* surface = nullptr;
    // The first argument picks the swap chain and the second the back buffer within it. There is
    // one of each, so index 1 is out of range in either place.
    EXPECT_EQ(device->GetBackBuffer(0, 1, D3DBACKBUFFER_TYPE_MONO, &surface), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetBackBuffer(1, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE(1), &surface), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, nullptr), D3DERR_INVALIDCALL);
    // One variable serves the refused calls above, so this shows that none of them wrote a surface
    // into it.
    EXPECT_EQ(surface, nullptr);
}

TEST_F(DeviceTest, GetSurfaceLevelAddsAReferenceThatKeepsTheTextureAlive) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 4u);  // 8x4, 4x2, 2x1, 1x1
    IDirect3DSurface9* level = nullptr;
    // A level's size is the top size halved once per level and never below 1. Level 2 of an 8x4
    // texture is 8 / 4 = 2 wide and 4 / 4 = 1 high.
    ASSERT_EQ(texture->GetSurfaceLevel(2, &level), D3D_OK);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(level->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 2u);
    EXPECT_EQ(desc.Height, 1u);
    // Taken while both the texture and its level are held. The final count is one lower, not two,
    // because the pair counts as a single object.
    const int alive = seams::liveD3DObjects();
    // The texture's count was 2, one for the application and one added by GetSurfaceLevel, so this
    // release leaves 1 and frees nothing.
    EXPECT_EQ(texture->Release(), 1u);  // the level holds the texture...
    EXPECT_EQ(seams::liveD3DObjects(), alive);
    EXPECT_EQ(level->GetDesc(&desc), D3D_OK);  // ...so the level stays valid
    EXPECT_EQ(level->Release(), 0u);
    EXPECT_EQ(seams::liveD3DObjects(), alive - 1);
}

// ---- Display mode and device creation --------------------------------------------------

struct DesktopCase {
    // The colour depth the seam pretends the desktop has. It also forms the test's name, so a
    // depth may appear only once in the list.
    int bits;
    D3DFORMAT format;
};
void PrintTo(const DesktopCase& c, std::ostream* os) { *os << c.bits << "-bit"; }

class DisplayModeTest : public DeviceTest, public ::testing::WithParamInterface<DesktopCase> {};

TEST_P(DisplayModeTest, ReportsTheDesktopFormat) {
    // The depth has to be set before the query, since the test expects the mode to reflect the
    // value in force at the moment of the call.
    seams::setDisplayBitsPerPixel(GetParam().bits);
    // Starting from zeros makes the checks for values above 0 meaningful: they pass only if the
    // call filled the fields in.
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), D3D_OK);
    EXPECT_EQ(mode.Format, GetParam().format);
    EXPECT_GT(mode.Width, 0u);
    EXPECT_GT(mode.Height, 0u);
    EXPECT_GT(mode.RefreshRate, 0u);
}

// Depths of 24 and 32 bits share one format, because the unused byte of X8R8G8B8 makes no
// difference to the colours. Only 16 bits gives R5G6B5.
INSTANTIATE_TEST_SUITE_P(Desktops, DisplayModeTest,
                         ::testing::Values(DesktopCase{32, D3DFMT_X8R8G8B8},
                                           DesktopCase{24, D3DFMT_X8R8G8B8},
                                           DesktopCase{16, D3DFMT_R5G6B5}),
                         [](const ::testing::TestParamInfo<DesktopCase>& info) {
                             return std::to_string(info.param.bits) + "Bit";
                         });

TEST_F(DeviceTest, DisplayModeRefusesOtherAdaptersAndNullOutput) {
    D3DDISPLAYMODE mode{};
    // Only adapter 0, the default one, exists here. The output pointer is valid, so the index
    // alone causes the refusal.
    EXPECT_EQ(d3d->GetAdapterDisplayMode(1, &mode), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, Direct3DCreate9NeedsTheSdkVersion) {
    // Failure shows as a null pointer, as this function has no HRESULT to return. A version lower
    // by just one is refused like the plainly wrong 0.
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION - 1), nullptr);
    EXPECT_EQ(Direct3DCreate9(0), nullptr);
}

TEST_F(DeviceTest, ProgramParametersGiveAClientSizedBackBufferWithDepth) {
    // CreateDevice wrote the client size it used back into the parameters.
    RECT client;
    ASSERT_TRUE(GetClientRect(hwnd, &client));
    // GetClientRect gives a rectangle whose left and top are 0, so the differences are simply the
    // client area's width and height.
    EXPECT_EQ(pp.BackBufferWidth, UINT(client.right - client.left));
    EXPECT_EQ(pp.BackBufferHeight, UINT(client.bottom - client.top));
    // The literal numbers pin the window itself. Without them the two comparisons above would
    // still pass if the window came out at another size, while other tests here count on 792 x
    // 566.
    EXPECT_EQ(pp.BackBufferWidth, 792u);
    EXPECT_EQ(pp.BackBufferHeight, 566u);

    IDirect3DSurface9* bb = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(bb->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 792u);
    EXPECT_EQ(desc.Height, 566u);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    // GetBackBuffer added a reference. Left unreturned, it would keep the device alive after the
    // fixture lets go of it.
    bb->Release();

    // The automatic depth buffer exists and switches the depth test on.
    DWORD zenable = 0;
    // The variable starts at 0, which equals D3DZB_FALSE, so the next check passes only if the
    // device really reports the depth test as on.
    ASSERT_EQ(device->GetRenderState(D3DRS_ZENABLE, &zenable), D3D_OK);
    EXPECT_EQ(zenable, DWORD(D3DZB_TRUE));
    // Clearing depth needs a depth buffer to clear, so D3D_OK is the evidence that one exists. The
    // device without one refuses the same call in the next test.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    D3DVIEWPORT9 viewport{};
    ASSERT_EQ(device->GetViewport(&viewport), D3D_OK);
    EXPECT_EQ(viewport.Width, 792u);
    EXPECT_EQ(viewport.Height, 566u);
    EXPECT_EQ(viewport.MaxZ, 1.0f);
}

TEST_F(DeviceTest, WithoutAutoDepthTheDepthTestIsOffAndCannotBeCleared) {
    // The third argument turns the automatic depth buffer off. The device is separate from the
    // fixture's, which has one, and so must be released here.
    IDirect3DDevice9* plain = MakeDevice(16, 16, FALSE);
    ASSERT_NE(plain, nullptr);
    // Starts at 1, the value of D3DZB_TRUE, so that a call which wrote nothing could not pass for
    // the expected FALSE.
    DWORD zenable = 1;
    plain->GetRenderState(D3DRS_ZENABLE, &zenable);
    EXPECT_EQ(zenable, DWORD(D3DZB_FALSE));
    EXPECT_EQ(plain->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    // Colour can still be cleared, so the refusal above comes from the missing depth buffer and
    // not from a device that refuses every clear.
    EXPECT_EQ(plain->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    plain->Release();
}

// Bad arguments: each a clear negative result, no device, nothing leaked.
struct CreateCase {
    const char* name;
    // Gets pointers to a set of good arguments and spoils only what the case is about, so that the
    // result can be traced to that one change.
    std::function<void(UINT* adapter, D3DDEVTYPE* type, HWND* focus, DWORD* flags,
                       D3DPRESENT_PARAMETERS* p)>
        change;
    // The exact code matters: D3DERR_INVALIDCALL stands for arguments that make no sense,
    // D3DERR_NOTAVAILABLE for a sound request that cannot be met here.
    HRESULT expected;
};
void PrintTo(const CreateCase& c, std::ostream* os) { *os << c.name; }

class CreateDeviceFailureTest : public DeviceTest,
                                public ::testing::WithParamInterface<CreateCase> {};

// Builds arguments that would succeed, lets the case spoil them, then checks the result code, the
// output pointer and the live count. The count is what would reveal a half-built device left
// behind by a late failure.
TEST_P(CreateDeviceFailureTest, FailsCleanly) {
    UINT adapter = D3DADAPTER_DEFAULT;
    D3DDEVTYPE type = D3DDEVTYPE_HAL;
    HWND focus = hwnd;
    DWORD flags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    D3DPRESENT_PARAMETERS p = ProgramParams(hwnd);
    GetParam().change(&adapter, &type, &focus, &flags, &p);
    const int alive = seams::liveD3DObjects();
    IDirect3DDevice9* made = nullptr;
    // The output pointer starts null and must still be null afterwards, so a caller that tests
    // only the pointer also notices the failure.
    EXPECT_EQ(d3d->CreateDevice(adapter, type, focus, flags, &p, &made), GetParam().expected);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(seams::liveD3DObjects(), alive);
}

INSTANTIATE_TEST_SUITE_P(
    BadArguments, CreateDeviceFailureTest,
    ::testing::Values(
        CreateCase{"NoWindowAtAll",
                   [](UINT*, D3DDEVTYPE*, HWND* f, DWORD*, D3DPRESENT_PARAMETERS* p) {
                       *f = nullptr;
                       // Both handles have to be null for this case. With only the device window
                       // missing, the focus window would take its place and the call would
                       // succeed.
                       p->hDeviceWindow = nullptr;
                   },
                   D3DERR_INVALIDCALL},
        CreateCase{"NotAWindow",
                   [](UINT*, D3DDEVTYPE*, HWND* f, DWORD*, D3DPRESENT_PARAMETERS* p) {
                       *f = reinterpret_cast<HWND>(std::uintptr_t(0xBAD0));
                       // The same bad handle goes into both places, so no good window is left to
                       // fall back on. It is not null, so a null check alone would let it through.
                       p->hDeviceWindow = *f;
                   },
                   D3DERR_INVALIDCALL},
        CreateCase{"SecondAdapter",
                   [](UINT* a, D3DDEVTYPE*, HWND*, DWORD*, D3DPRESENT_PARAMETERS*) { *a = 1; },
                   D3DERR_INVALIDCALL},
        CreateCase{"ReferenceDevice",
                   [](UINT*, D3DDEVTYPE* t, HWND*, DWORD*, D3DPRESENT_PARAMETERS*) {
                       *t = D3DDEVTYPE_REF;
                   },
                   D3DERR_NOTAVAILABLE},
        CreateCase{"NoVertexProcessing",
                   [](UINT*, D3DDEVTYPE*, HWND*, DWORD* f, D3DPRESENT_PARAMETERS*) { *f = 0; },
                   D3DERR_INVALIDCALL},
        CreateCase{"TwoVertexProcessings",
                   [](UINT*, D3DDEVTYPE*, HWND*, DWORD* f, D3DPRESENT_PARAMETERS*) {
                       *f |= D3DCREATE_HARDWARE_VERTEXPROCESSING;
                   },
                   D3DERR_INVALIDCALL},
        CreateCase{"TwoBackBuffers",
                   [](UINT*, D3DDEVTYPE*, HWND*, DWORD*, D3DPRESENT_PARAMETERS* p) {
                       p->BackBufferCount = 2;
                   },
                   D3DERR_INVALIDCALL},
        CreateCase{"UnknownSwapEffect",
                   [](UINT*, D3DDEVTYPE*, HWND*, DWORD*, D3DPRESENT_PARAMETERS* p) {
                       p->SwapEffect = D3DSWAPEFFECT(9);
                   },
                   D3DERR_INVALIDCALL},
        CreateCase{"UnknownInterval",
                   [](UINT*, D3DDEVTYPE*, HWND*, DWORD*, D3DPRESENT_PARAMETERS* p) {
                       p->PresentationInterval = 5;
                   },
                   D3DERR_INVALIDCALL},
        CreateCase{"DepthWithoutD16",
                   [](UINT*, D3DDEVTYPE*, HWND*, DWORD*, D3DPRESENT_PARAMETERS* p) {
                       // A colour format in the place of a depth format. The request for a depth
                       // buffer stays as it was; only its format is wrong.
                       p->AutoDepthStencilFormat = D3DFMT_X8R8G8B8;
                   },
                   D3DERR_INVALIDCALL},
        CreateCase{"HugeBackBuffer",
                   [](UINT*, D3DDEVTYPE*, HWND*, DWORD*, D3DPRESENT_PARAMETERS* p) {
                       // Each side is 2^20, so the area is 2^40 pixels. In 32-bit arithmetic that
                       // product wraps to 0 and would look like a tiny buffer, so the size must be
                       // checked before it is multiplied or in a wider type.
                       p->BackBufferWidth = 1u << 20;
                       p->BackBufferHeight = 1u << 20;
                   },
                   D3DERR_INVALIDCALL},
        CreateCase{"SixteenBitDesktop",
                   [](UINT*, D3DDEVTYPE*, HWND*, DWORD*, D3DPRESENT_PARAMETERS*) {
                       // The arguments stay good and the desktop changes instead, which is why the
                       // expected code is D3DERR_NOTAVAILABLE and not D3DERR_INVALIDCALL.
                       seams::setDisplayBitsPerPixel(16);
                   },
                   D3DERR_NOTAVAILABLE}),
    [](const ::testing::TestParamInfo<CreateCase>& info) { return std::string(info.param.name); });

TEST_F(DeviceTest, CreateDeviceRefusesNullPointersAndADestroyedWindow) {
    IDirect3DDevice9* made = nullptr;
    D3DPRESENT_PARAMETERS p = ProgramParams(hwnd);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                nullptr, &made),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p,
                                nullptr),
              D3DERR_INVALIDCALL);
    // The parameters were filled in while the window still existed. The handle keeps its non-null
    // value after this, so CreateDevice has to ask the system whether it still names a window.
    ASSERT_TRUE(DestroyWindow(hwnd));
    // An HRESULT with its top bit set is negative and means failure, so this accepts any error
    // code and does not insist on a particular one.
    EXPECT_LT(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p,
                                &made),
              0);
    EXPECT_EQ(made, nullptr);
}

TEST_F(DeviceTest, FocusWindowStandsInForAMissingDeviceWindow) {
    // No device window is named, so the client area to measure must come from the focus window
    // passed to CreateDevice.
    D3DPRESENT_PARAMETERS p = ProgramParams(nullptr);
    IDirect3DDevice9* made = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p,
                                &made),
              D3D_OK);
    EXPECT_EQ(p.BackBufferWidth, 792u);
    EXPECT_EQ(p.BackBufferHeight, 566u);
    made->Release();
}

// ---- Seams ------------------------------------------------------------------------------

// Each call that a seam can make fail, run once; true when it succeeded.
struct SeamCase {
    const char* name;
    // The test compares this value with SetRenderState to tell device calls from the others, so
    // the order of the enumeration matters.
    seams::D3DCall call;
    // Has to clean up after itself on success and on failure alike, because the test runs it five
    // times on the same objects.
    std::function<bool(IDirect3D9*, IDirect3DDevice9*, HWND)> run;
};
void PrintTo(const SeamCase& c, std::ostream* os) { *os << c.name; }

class SeamTest : public DeviceTest, public ::testing::WithParamInterface<SeamCase> {};

// The runs must give success, success, failure, success: the seam lets the given number of calls
// through, fails one and then disarms itself. After that it is armed once more to show that
// resetD3D cancels a failure that has not fired yet.
TEST_P(SeamTest, FailsOnceAfterTheGivenSuccesses) {
    const SeamCase& c = GetParam();
    seams::failD3DCall(c.call, 2);
    // Calls of a device fail on a device made while the failure is armed.
    const bool deviceCall = c.call >= seams::D3DCall::SetRenderState;
    // The failure is armed before this device is made, and making it must not use up either of the
    // two granted successes, or the failure would arrive too early.
    IDirect3DDevice9* d = deviceCall ? MakeDevice(792, 566) : device;
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(c.run(d3d, d, hwnd));
    EXPECT_TRUE(c.run(d3d, d, hwnd));
    EXPECT_FALSE(c.run(d3d, d, hwnd));
    EXPECT_TRUE(c.run(d3d, d, hwnd));
    seams::failD3DCall(c.call);
    // Must come before the next run, which is expected to succeed although a failure was armed
    // just above.
    seams::resetD3D();  // disarms
    EXPECT_TRUE(c.run(d3d, d, hwnd));
    // Only a device made by this test is released here. In the other cases d is merely another
    // pointer to the fixture's device and adds no reference.
    if (deviceCall) d->Release();
}

INSTANTIATE_TEST_SUITE_P(
    AllCalls, SeamTest,
    ::testing::Values(
        SeamCase{"Direct3DCreate9", seams::D3DCall::Direct3DCreate9,
                 [](IDirect3D9*, IDirect3DDevice9*, HWND) {
                     IDirect3D9* other = Direct3DCreate9(D3D_SDK_VERSION);
                     // This call reports failure through a null pointer, so the case turns that
                     // into the false the test looks for.
                     if (other == nullptr) return false;
                     other->Release();
                     return true;
                 }},
        SeamCase{"GetAdapterDisplayMode", seams::D3DCall::GetAdapterDisplayMode,
                 [](IDirect3D9* d3d, IDirect3DDevice9*, HWND) {
                     D3DDISPLAYMODE mode;
                     return SUCCEEDED(d3d->GetAdapterDisplayMode(0, &mode));
                 }},
        SeamCase{"CreateDevice", seams::D3DCall::CreateDevice,
                 [](IDirect3D9* d3d, IDirect3DDevice9*, HWND hwnd) {
                     D3DPRESENT_PARAMETERS p = ProgramParams(hwnd);
                     IDirect3DDevice9* made = nullptr;
                     if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd,
                                                  D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &made)))
                         return false;
                     made->Release();
                     return true;
                 }},
        SeamCase{"SetRenderState", seams::D3DCall::SetRenderState,
                 [](IDirect3D9*, IDirect3DDevice9* d, HWND) {
                     return SUCCEEDED(d->SetRenderState(D3DRS_ALPHAREF, 96));
                 }},
        SeamCase{"GetBackBuffer", seams::D3DCall::GetBackBuffer,
                 [](IDirect3D9*, IDirect3DDevice9* d, HWND) {
                     IDirect3DSurface9* s = nullptr;
                     if (FAILED(d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s))) return false;
                     s->Release();
                     return true;
                 }},
        SeamCase{"CreateOffscreenPlainSurface", seams::D3DCall::CreateOffscreenPlainSurface,
                 [](IDirect3D9*, IDirect3DDevice9* d, HWND) {
                     IDirect3DSurface9* s = nullptr;
                     if (FAILED(d->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8,
                                                               D3DPOOL_DEFAULT, &s, nullptr)))
                         return false;
                     s->Release();
                     return true;
                 }},
        SeamCase{"CreateVertexBuffer", seams::D3DCall::CreateVertexBuffer,
                 [](IDirect3D9*, IDirect3DDevice9* d, HWND) {
                     IDirect3DVertexBuffer9* b = nullptr;
                     if (FAILED(d->CreateVertexBuffer(36, 0, 0, D3DPOOL_DEFAULT, &b, nullptr)))
                         return false;
                     b->Release();
                     return true;
                 }},
        SeamCase{"LockVertexBuffer", seams::D3DCall::LockVertexBuffer,
                 [](IDirect3D9*, IDirect3DDevice9* d, HWND) {
                     IDirect3DVertexBuffer9* b = nullptr;
                     // The failure is armed for the lock alone, so making the buffer does not
                     // count towards the two successes.
                     d->CreateVertexBuffer(36, 0, 0, D3DPOOL_DEFAULT, &b, nullptr);
                     void* data = nullptr;
                     // Offset 0 and size 0 lock the whole buffer. Success needs a pointer as well
                     // as a good result code.
                     const bool ok = SUCCEEDED(b->Lock(0, 0, &data, 0)) && data != nullptr;
                     if (ok) b->Unlock();
                     b->Release();
                     return ok;
                 }},
        SeamCase{"BeginScene", seams::D3DCall::BeginScene,
                 [](IDirect3D9*, IDirect3DDevice9* d, HWND) {
                     if (FAILED(d->BeginScene())) return false;
                     // The scene has to be closed, or the next run's BeginScene would be refused
                     // for nesting instead of by the seam. After a failure no scene is open, so
                     // there is nothing to end.
                     d->EndScene();
                     return true;
                 }},
        SeamCase{"StretchRect", seams::D3DCall::StretchRect,
                 [](IDirect3D9*, IDirect3DDevice9* d, HWND) {
                     IDirect3DSurface9* src = nullptr;
                     IDirect3DSurface9* bb = nullptr;
                     d->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &src,
                                                    nullptr);
                     d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
                     // The result is kept in a variable because both surfaces must be released
                     // whether the copy succeeded or not.
                     const bool ok =
                         SUCCEEDED(d->StretchRect(src, nullptr, bb, nullptr, D3DTEXF_NONE));
                     bb->Release();
                     src->Release();
                     return ok;
                 }}),
    [](const ::testing::TestParamInfo<SeamCase>& info) { return std::string(info.param.name); });

TEST_F(DeviceTest, DisplayFormatSeamOverridesTheDesktop) {
    // This format is not one that the desktop depths tested above lead to, so seeing it in the
    // mode proves that the override took effect.
    seams::setDisplayFormat(D3DFMT_A8R8G8B8);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Format, D3DFMT_A8R8G8B8);
    // The same reset that disarms failures also drops the format override, so the next query goes
    // back to the desktop's own format.
    seams::resetD3D();
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
}

}  // namespace
}  // namespace d3dtest
