// Direct3DCreate9 and the Direct3D object: the display-mode query and the
// validation of device creation.
#include <atomic>
#include <new>
#include <utility>

#include "d3d9/counters.h"
#include "d3d9/device.h"
#include "d3d9/hook.h"
#include "d3d9/runtime.h"
#include "os/os.h"

namespace d3d9 {

namespace {

// Validates what the application asks for and turns it into a Direct3D object and then a device.
// Direct3DCreate9 makes the object; its CreateDevice checks the parameters, gathers them in a
// DeviceSetup and builds the Device from that. The installed hook is asked first at each entry
// point whether to fail, and later may change the display mode, the presentation interval or the
// device handed out. The hook and the object count are plain globals without a lock, so calls from
// several threads need ordering from outside.
Hook* g_hook = nullptr;
// Raised in constructors and lowered in destructors. Contained surfaces are left out, since their
// container is what lives or dies.
int g_liveObjects = 0;

}  // namespace

// The pointer is not owned: the hook must stay valid until it is replaced or removed.
void setHook(Hook* hook) { g_hook = hook; }

std::unique_ptr<frame::Frame> hookFrame(const frame::Setup& setup, std::unique_ptr<frame::Frame> made) {
    // Ownership of the frame passes through the hook, which may return it inside a wrapper.
    return g_hook != nullptr ? g_hook->frameMade(setup, std::move(made)) : std::move(made);
}

int liveObjects() { return g_liveObjects; }

void countObject(int delta) { g_liveObjects += delta; }

std::uint64_t newContentVersion() {
    // Numbering starts at 1, so 0 is never handed out. Relaxed order is enough because only
    // uniqueness matters; no other data is published through the counter.
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

bool lockArea(const RECT* rect, UINT width, UINT height, RECT* out) {
    if (rect == nullptr) {
        *out = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
        return true;
    }
    // Right and bottom are exclusive, and empty rectangles are refused. The signed tests come
    // first, so the casts only see positive values. For a width of 64, right = 64 passes and 65
    // fails. On failure out is left untouched.
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right ||
        rect->top >= rect->bottom || static_cast<UINT>(rect->right) > width ||
        static_cast<UINT>(rect->bottom) > height) {
        return false;
    }
    *out = *rect;
    return true;
}

namespace {

// The desktop's format as the platform names it. Deep-colour desktops are
// reported as X8R8G8B8, as the platform does for 10:10:10:2; a palettised
// desktop has no format this runtime can name.
D3DFORMAT desktopFormat(int bitsPerPixel) {
    if (bitsPerPixel >= 24) return D3DFMT_X8R8G8B8;
    if (bitsPerPixel == 16) return D3DFMT_R5G6B5;
    if (bitsPerPixel == 15) return D3DFMT_X1R5G5B5;
    return D3DFMT_UNKNOWN;
}

bool hookFails(Hook::Entry entry) { return g_hook != nullptr && g_hook->fails(entry); }

bool currentDisplayMode(D3DDISPLAYMODE* mode) {
    os::DisplayInfo info;
    if (!os::displayInfo(&info)) return false;
    // Negative sizes become 0 here instead of huge unsigned numbers.
    mode->Width = info.width > 0 ? static_cast<UINT>(info.width) : 0;
    mode->Height = info.height > 0 ? static_cast<UINT>(info.height) : 0;
    mode->RefreshRate = info.refreshHz > 0 ? static_cast<UINT>(info.refreshHz) : 60;
    // The hook acts twice: it may replace the depth before the format is derived from it, and then
    // the derived format itself.
    const int bits = g_hook != nullptr ? g_hook->displayBits(info.bitsPerPixel) : info.bitsPerPixel;
    mode->Format = desktopFormat(bits);
    if (g_hook != nullptr) mode->Format = g_hook->displayFormat(mode->Format);
    return true;
}

constexpr DWORD kVertexProcessingFlags = D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                         D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                         D3DCREATE_MIXED_VERTEXPROCESSING;
// D3DPRESENTFLAG_LOCKABLE_BACKBUFFER and D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL.
constexpr DWORD kLockableBackBuffer = 0x1;
// Any flag bit outside this mask makes CreateDevice refuse the request.
constexpr DWORD kKnownPresentFlags = 0x1 | 0x2;

class Direct3D final : public Counted<IDirect3D9> {
public:
    Direct3D() { countObject(1); }
    ~Direct3D() override { countObject(-1); }

    HRESULT GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) override {
        // Asked before the arguments are checked, so a scripted failure wins even over a bad call.
        if (hookFails(Hook::Entry::GetAdapterDisplayMode)) return D3DERR_INVALIDCALL;
        if (Adapter != D3DADAPTER_DEFAULT || pMode == nullptr) return D3DERR_INVALIDCALL;
        // Filled locally so that the caller's structure changes only on success.
        D3DDISPLAYMODE mode;
        if (!currentDisplayMode(&mode)) return D3DERR_NOTAVAILABLE;
        *pMode = mode;
        return D3D_OK;
    }

    // The caller's parameters and the returned pointer are written only once the device exists, so
    // a refused call leaves both as they were.
    HRESULT CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow,
                         DWORD BehaviorFlags, D3DPRESENT_PARAMETERS* pp,
                         IDirect3DDevice9** ppReturnedDeviceInterface) override {
        if (hookFails(Hook::Entry::CreateDevice)) return D3DERR_NOTAVAILABLE;
        if (pp == nullptr || ppReturnedDeviceInterface == nullptr) return D3DERR_INVALIDCALL;
        if (Adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
        // Only the hardware device type exists here; the reference and
        // software rasterizers of the platform are not offered.
        if (DeviceType == D3DDEVTYPE_REF || DeviceType == D3DDEVTYPE_SW) return D3DERR_NOTAVAILABLE;
        if (DeviceType != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
        const DWORD vp = BehaviorFlags & kVertexProcessingFlags;
        // Exactly one vertex processing mode must be set. vp & (vp - 1) clears the lowest set bit:
        // software with hardware is 0x60, and 0x60 & 0x5F leaves 0x40, so the pair is refused.
        if (vp == 0 || (vp & (vp - 1)) != 0) return D3DERR_INVALIDCALL;

        // Full screen is a legal request that this runtime does not offer.
        if (!pp->Windowed) return D3DERR_NOTAVAILABLE;
        if (pp->SwapEffect != D3DSWAPEFFECT_DISCARD) {
            const bool legal = pp->SwapEffect == D3DSWAPEFFECT_FLIP || pp->SwapEffect == D3DSWAPEFFECT_COPY;
            return legal ? D3DERR_NOTAVAILABLE : D3DERR_INVALIDCALL;
        }
        // Counts of 0 and 1 both pass, and both give a single back buffer.
        if (pp->BackBufferCount > 1) return D3DERR_INVALIDCALL;
        if (pp->MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
        if (pp->MultiSampleQuality != 0) return D3DERR_INVALIDCALL;
        if ((pp->Flags & ~kKnownPresentFlags) != 0) return D3DERR_INVALIDCALL;
        if (pp->FullScreen_RefreshRateInHz != 0) return D3DERR_INVALIDCALL;
        if (pp->PresentationInterval != D3DPRESENT_INTERVAL_DEFAULT &&
            pp->PresentationInterval != D3DPRESENT_INTERVAL_ONE &&
            pp->PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE) {
            return D3DERR_INVALIDCALL;
        }
        // The depth format matters only when a depth buffer is asked for; otherwise its value is
        // ignored.
        if (pp->EnableAutoDepthStencil && pp->AutoDepthStencilFormat != D3DFMT_D16) {
            return D3DERR_INVALIDCALL;
        }

        // UNKNOWN means the desktop's format, which must then be ours too.
        D3DFORMAT format = pp->BackBufferFormat;
        if (format == D3DFMT_UNKNOWN) {
            D3DDISPLAYMODE mode;
            if (!currentDisplayMode(&mode)) return D3DERR_NOTAVAILABLE;
            if (mode.Format != D3DFMT_X8R8G8B8) return D3DERR_NOTAVAILABLE;
            format = mode.Format;
        }
        // Decides for a format the caller named, which is not compared with the desktop's.
        if (format != D3DFMT_X8R8G8B8) return D3DERR_INVALIDCALL;

        // The device window takes precedence; the focus window only stands in when there is none.
        HWND window = pp->hDeviceWindow != nullptr ? pp->hDeviceWindow : hFocusWindow;
        RECT client;
        if (window == nullptr || !GetClientRect(window, &client)) return D3DERR_INVALIDCALL;
        const LONG clientW = client.right - client.left;
        const LONG clientH = client.bottom - client.top;
        // Applies even when the caller gives a back buffer size, so a window with an empty client
        // area gets no device.
        if (clientW <= 0 || clientH <= 0) return D3DERR_INVALIDCALL;
        // Each side falls back on its own: a request of 640x0 in an 800x600 client area gives
        // 640x600.
        const UINT width = pp->BackBufferWidth != 0 ? pp->BackBufferWidth : static_cast<UINT>(clientW);
        const UINT height = pp->BackBufferHeight != 0 ? pp->BackBufferHeight : static_cast<UINT>(clientH);
        // Checked before the device is built, so oversized requests never reach an allocation.
        if (width > kMaxSurfaceSide || height > kMaxSurfaceSide) return D3DERR_INVALIDCALL;

        DeviceSetup setup;
        setup.direct3D = this;
        setup.width = width;
        setup.height = height;
        setup.depthBuffer = pp->EnableAutoDepthStencil != FALSE;
        setup.lockableBackBuffer = (pp->Flags & kLockableBackBuffer) != 0;
        // The hook is given an interval that has passed the check above, and its answer goes to
        // the device as it is.
        setup.presentInterval = g_hook != nullptr ? g_hook->presentInterval(pp->PresentationInterval)
                                                  : pp->PresentationInterval;
        os::DisplayInfo info;
        // A failed query is no reason to refuse here: the rate just falls back to 60, as in the
        // display mode.
        setup.refreshHz = os::displayInfo(&info) && info.refreshHz > 0 ? info.refreshHz : 60;
        setup.settings = deviceSettingsFromEnvironment();

        Device* device = nullptr;
        // Callers expect a result code, so running out of memory in the constructor is turned into
        // one; new has already released the partly built device.
        try {
            device = new Device(setup);
        } catch (const std::bad_alloc&) {
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        // Reports the size in use, so a caller that passed 0 learns what was chosen.
        pp->BackBufferWidth = width;
        pp->BackBufferHeight = height;
        *ppReturnedDeviceInterface = g_hook != nullptr ? g_hook->deviceCreated(device) : device;
        return D3D_OK;
    }
};

}  // namespace
}  // namespace d3d9

IDirect3D9* WINAPI Direct3DCreate9(UINT SDKVersion) {
    if (d3d9::hookFails(d3d9::Hook::Entry::CreateDirect3D)) return nullptr;
    if (SDKVersion != D3D_SDK_VERSION) return nullptr;
    // The nothrow form makes a failed allocation return null, which callers already have to handle
    // for a refused version.
    return new (std::nothrow) d3d9::Direct3D();
}
