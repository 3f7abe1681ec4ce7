// The Direct3D half of the test seams: the runtime's entry hook, and a
// wrapping device whose calls fail on request.
#include "d3d9/counters.h"
#include "d3d9/hook.h"
#include "forwarding_device.h"
#include "os/os_null.h"
#include "seams.h"

#include <utility>

namespace seams {
namespace {

// Keeps the scripted Direct3D behaviour in one global record and feeds it to the runtime through a
// hook. The setters write the record by way of armed(), which also installs the hook; the runtime
// then asks the hook about entry calls, display values, new devices and new frames. Failures of
// device calls take a second path: a device created while one is armed is wrapped, and the wrapper
// consults the same countdowns, so such a failure must be armed before the device is made.
// resetD3D restores the record and removes the hook.
constexpr int kCallCount = static_cast<int>(D3DCall::StretchRect) + 1;
// Both bounds rest on the order of D3DCall: the entry calls are 0 to 2, device calls run from 3 to
// StretchRect at 9, and countdown has 10 slots. A call added after StretchRect would fall outside
// the array.
constexpr int kFirstDeviceCall = static_cast<int>(D3DCall::SetRenderState);

struct D3DSeams {
    // Per call: successes left before the one failure; -1 when not armed.
    int countdown[kCallCount];
    D3DFORMAT displayFormat = D3DFMT_UNKNOWN;  // no override
    int displayBits = 0;                       // no override
    UINT presentInterval = 0;                  // no override
    FrameWrapper wrapFrame;                    // empty: no wrapper

    // Zero would mean "fail the next call", so the slots need an explicit -1. resetD3D relies on
    // this too when it assigns a fresh record.
    D3DSeams() {
        for (int& c : countdown) c = -1;
    }
};
D3DSeams g_seams;

// True when the call must fail now; counts a success otherwise.
bool failsNow(D3DCall call) {
    // With successesFirst 2, the first two calls take the count to 1 and then 0 and pass, the
    // third fails, and later ones pass again.
    int& c = g_seams.countdown[static_cast<int>(call)];
    if (c < 0) return false;
    if (c == 0) {
        // Disarming here is what makes the failure happen once.
        c = -1;
        return true;
    }
    --c;
    return false;
}

// Looks at device calls only: an armed entry call such as CreateDevice is handled by the hook and
// needs no wrapped device.
bool deviceFailureArmed() {
    for (int i = kFirstDeviceCall; i < kCallCount; ++i)
        if (g_seams.countdown[i] >= 0) return true;
    return false;
}

// A vertex buffer whose Lock can fail; the device unwraps it again when it
// is set as a stream source.
class FailingVertexBuffer final : public IDirect3DVertexBuffer9 {
public:
    explicit FailingVertexBuffer(IDirect3DVertexBuffer9* inner) : inner_(inner) {}
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override { return inner_->GetDevice(ppDevice); }
    D3DRESOURCETYPE GetType() override { return inner_->GetType(); }
    HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) override {
        // Tested before forwarding, so a scripted failure leaves the real buffer unlocked and
        // *ppbData untouched.
        if (failsNow(D3DCall::LockVertexBuffer)) return D3DERR_INVALIDCALL;
        return inner_->Lock(OffsetToLock, SizeToLock, ppbData, Flags);
    }
    HRESULT Unlock() override { return inner_->Unlock(); }
    // Lent without an added reference, for SetStreamSource to pass on.
    IDirect3DVertexBuffer9* inner() const { return inner_; }

private:
    ~FailingVertexBuffer() override { inner_->Release(); }
    IDirect3DVertexBuffer9* inner_;
    ULONG refs_ = 1;
};

// Its overrides ask failsNow first, so a call made to fail never reaches the real device. The
// countdowns are read at call time, so a device already wrapped also obeys failures armed later.
class FailingDevice final : public ForwardingDevice {
public:
    using ForwardingDevice::ForwardingDevice;

    HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override {
        if (failsNow(D3DCall::SetRenderState)) return D3DERR_INVALIDCALL;
        return ForwardingDevice::SetRenderState(State, Value);
    }
    HRESULT GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                          IDirect3DSurface9** ppBackBuffer) override {
        if (failsNow(D3DCall::GetBackBuffer)) return D3DERR_INVALIDCALL;
        return ForwardingDevice::GetBackBuffer(iSwapChain, iBackBuffer, Type, ppBackBuffer);
    }
    HRESULT CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                        IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override {
        if (failsNow(D3DCall::CreateOffscreenPlainSurface)) return D3DERR_INVALIDCALL;
        return ForwardingDevice::CreateOffscreenPlainSurface(Width, Height, Format, Pool, ppSurface,
                                                             pSharedHandle);
    }
    HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                               IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE* pSharedHandle) override {
        if (failsNow(D3DCall::CreateVertexBuffer)) return D3DERR_INVALIDCALL;
        const HRESULT hr =
            ForwardingDevice::CreateVertexBuffer(Length, Usage, FVF, Pool, ppVertexBuffer, pSharedHandle);
        // Only a successful call yields a buffer to wrap. The wrapper takes over the reference the
        // caller would have had, and it is made even if no Lock failure is armed, since one may be
        // armed later.
        if (SUCCEEDED(hr)) *ppVertexBuffer = new FailingVertexBuffer(*ppVertexBuffer);
        return hr;
    }
    HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData, UINT OffsetInBytes,
                            UINT Stride) override {
        // The real device must get its own buffer back. A null or unwrapped pointer makes the cast
        // give null and goes on unchanged.
        if (auto* wrapped = dynamic_cast<FailingVertexBuffer*>(pStreamData)) pStreamData = wrapped->inner();
        return ForwardingDevice::SetStreamSource(StreamNumber, pStreamData, OffsetInBytes, Stride);
    }
    HRESULT BeginScene() override {
        if (failsNow(D3DCall::BeginScene)) return D3DERR_INVALIDCALL;
        return ForwardingDevice::BeginScene();
    }
    HRESULT StretchRect(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                        IDirect3DSurface9* pDestSurface, const RECT* pDestRect,
                        D3DTEXTUREFILTERTYPE Filter) override {
        if (failsNow(D3DCall::StretchRect)) return D3DERR_INVALIDCALL;
        return ForwardingDevice::StretchRect(pSourceSurface, pSourceRect, pDestSurface, pDestRect, Filter);
    }
};

// Holds no state: its answers come from g_seams at the moment the runtime asks, and without an
// override the runtime's own value is handed back.
class SeamHook final : public d3d9::Hook {
public:
    bool fails(Entry entry) override {
        switch (entry) {
            case Entry::CreateDirect3D: return failsNow(D3DCall::Direct3DCreate9);
            case Entry::GetAdapterDisplayMode: return failsNow(D3DCall::GetAdapterDisplayMode);
            case Entry::CreateDevice: return failsNow(D3DCall::CreateDevice);
        }
        return false;
    }
    int displayBits(int actual) override { return g_seams.displayBits > 0 ? g_seams.displayBits : actual; }
    D3DFORMAT displayFormat(D3DFORMAT derived) override {
        return g_seams.displayFormat != D3DFMT_UNKNOWN ? g_seams.displayFormat : derived;
    }
    UINT presentInterval(UINT asked) override {
        return g_seams.presentInterval != 0 ? g_seams.presentInterval : asked;
    }
    // The wrapper takes over the device's reference, so the caller holds one reference either way.
    IDirect3DDevice9* deviceCreated(IDirect3DDevice9* device) override {
        return deviceFailureArmed() ? new FailingDevice(device) : device;
    }
    std::unique_ptr<frame::Frame> frameMade(const frame::Setup& setup, std::unique_ptr<frame::Frame> made) override {
        // Calling an empty std::function throws, hence the test before the call.
        return g_seams.wrapFrame ? g_seams.wrapFrame(setup, std::move(made)) : std::move(made);
    }
};
SeamHook g_hook;

// Setters go through here so that the hook is in place whenever the record is changed; installing
// it again just sets the same pointer.
D3DSeams& armed() {
    d3d9::setHook(&g_hook);
    return g_seams;
}

}  // namespace

void failD3DCall(D3DCall call, int successesFirst) {
    const int index = static_cast<int>(call);
    // Checked before armed(), so a value outside the enum neither writes past countdown nor
    // installs the hook.
    if (index < 0 || index >= kCallCount) return;
    // A negative count is raised to 0 and fails the next call; it does not disarm. Arming a call
    // again replaces its earlier countdown.
    armed().countdown[index] = successesFirst > 0 ? successesFirst : 0;
}

void setDisplayFormat(D3DFORMAT format) { armed().displayFormat = format; }

void forcePresentInterval(UINT interval) { armed().presentInterval = interval; }

void setDisplayBitsPerPixel(int bits) { armed().displayBits = bits > 0 ? bits : 0; }

D3DPRESENT_PARAMETERS demoPresentParameters(HWND window) {
    D3DPRESENT_PARAMETERS pp;
    // Zeroing leaves the back buffer's width and height at 0, which for a windowed device means
    // the size of the window's client area.
    ZeroMemory(&pp, sizeof pp);
    pp.BackBufferFormat = D3DFMT_UNKNOWN;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    return pp;
}

void wrapDeviceFrames(FrameWrapper wrap) { armed().wrapFrame = std::move(wrap); }

int liveD3DObjects() { return d3d9::liveObjects(); }

// The live count is not a seam: it keeps counting what is still alive.
void resetD3D() {
    // Also drops the frame wrapper and anything it captured. Devices still wrapped keep working,
    // as they now find no countdown armed.
    g_seams = D3DSeams();
    d3d9::setHook(nullptr);
    // A reference to the backend's own record, of which only the present and sleep fields are
    // cleared here.
    os::null::Record& r = os::null::record();
    r.presents = r.presentWidth = r.presentHeight = r.sleeps = 0;
    r.sleptMicroseconds = 0;
}

}  // namespace seams
