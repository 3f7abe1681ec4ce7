// The forwarding device on the stand-in platform, whose IDirect3DDevice9 has
// the methods the system uses, and what the stand-in tells about presented
// frames (its null backend keeps them). See frame_tap.h.
#include <new>

#include "capture/frame_tap.h"
#include "d3d9/hook.h"
#include "frame/counts.h"
#include "os_null.h"

namespace tools {
namespace {

#define QUOREL_FORWARD(type, name, params, args) \
    type name params override { return device_->name args; }

class TapDevice final : public IDirect3DDevice9 {
public:
    TapDevice(IDirect3DDevice9* device, FrameTap* tap) : device_(device), tap_(tap) {}

    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) {
            device_->Release();
            delete this;
        }
        return left;
    }

    HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                    const RGNDATA* pDirtyRegion) override {
        tapPresent(device_, tap_);
        const HRESULT result = device_->Present(pSourceRect, pDestRect, hDestWindowOverride, pDirtyRegion);
        tapPresented(tap_, result);
        return result;
    }

    QUOREL_FORWARD(HRESULT, TestCooperativeLevel, (), ())
    QUOREL_FORWARD(HRESULT, GetBackBuffer,
                   (UINT a, UINT b, D3DBACKBUFFER_TYPE c, IDirect3DSurface9** d), (a, b, c, d))
    QUOREL_FORWARD(HRESULT, CreateTexture,
                   (UINT a, UINT b, UINT c, DWORD d, D3DFORMAT e, D3DPOOL f,
                    IDirect3DTexture9** g, HANDLE* h),
                   (a, b, c, d, e, f, g, h))
    QUOREL_FORWARD(HRESULT, CreateVertexBuffer,
                   (UINT a, DWORD b, DWORD c, D3DPOOL d, IDirect3DVertexBuffer9** e, HANDLE* f),
                   (a, b, c, d, e, f))
    QUOREL_FORWARD(HRESULT, CreateOffscreenPlainSurface,
                   (UINT a, UINT b, D3DFORMAT c, D3DPOOL d, IDirect3DSurface9** e, HANDLE* f),
                   (a, b, c, d, e, f))
    QUOREL_FORWARD(HRESULT, GetRenderTargetData, (IDirect3DSurface9* a, IDirect3DSurface9* b),
                   (a, b))
    QUOREL_FORWARD(HRESULT, StretchRect,
                   (IDirect3DSurface9* a, const RECT* b, IDirect3DSurface9* c, const RECT* d,
                    D3DTEXTUREFILTERTYPE e),
                   (a, b, c, d, e))
    QUOREL_FORWARD(HRESULT, BeginScene, (), ())
    QUOREL_FORWARD(HRESULT, EndScene, (), ())
    QUOREL_FORWARD(HRESULT, Clear,
                   (DWORD a, const D3DRECT* b, DWORD c, D3DCOLOR d, float e, DWORD f),
                   (a, b, c, d, e, f))
    QUOREL_FORWARD(HRESULT, SetTransform, (D3DTRANSFORMSTATETYPE a, const D3DMATRIX* b), (a, b))
    QUOREL_FORWARD(HRESULT, GetTransform, (D3DTRANSFORMSTATETYPE a, D3DMATRIX* b), (a, b))
    QUOREL_FORWARD(HRESULT, SetViewport, (const D3DVIEWPORT9* a), (a))
    QUOREL_FORWARD(HRESULT, GetViewport, (D3DVIEWPORT9* a), (a))
    QUOREL_FORWARD(HRESULT, SetMaterial, (const D3DMATERIAL9* a), (a))
    QUOREL_FORWARD(HRESULT, SetLight, (DWORD a, const D3DLIGHT9* b), (a, b))
    QUOREL_FORWARD(HRESULT, LightEnable, (DWORD a, BOOL b), (a, b))
    QUOREL_FORWARD(HRESULT, SetRenderState, (D3DRENDERSTATETYPE a, DWORD b), (a, b))
    QUOREL_FORWARD(HRESULT, GetRenderState, (D3DRENDERSTATETYPE a, DWORD* b), (a, b))
    QUOREL_FORWARD(HRESULT, SetTexture, (DWORD a, IDirect3DBaseTexture9* b), (a, b))
    QUOREL_FORWARD(HRESULT, GetTextureStageState,
                   (DWORD a, D3DTEXTURESTAGESTATETYPE b, DWORD* c), (a, b, c))
    QUOREL_FORWARD(HRESULT, SetTextureStageState, (DWORD a, D3DTEXTURESTAGESTATETYPE b, DWORD c),
                   (a, b, c))
    QUOREL_FORWARD(HRESULT, DrawPrimitive, (D3DPRIMITIVETYPE a, UINT b, UINT c), (a, b, c))
    QUOREL_FORWARD(HRESULT, SetFVF, (DWORD a), (a))
    QUOREL_FORWARD(HRESULT, SetStreamSource,
                   (UINT a, IDirect3DVertexBuffer9* b, UINT c, UINT d), (a, b, c, d))

private:
    ~TapDevice() override = default;

    IDirect3DDevice9* device_;
    FrameTap* tap_;
    ULONG refs_ = 1;
};

#undef QUOREL_FORWARD

}  // namespace

IDirect3DDevice9* newTapDevice(IDirect3DDevice9* device, FrameTap* tap) {
    return new (std::nothrow) TapDevice(device, tap);
}

bool keepPresentedFrames() {
    os::null::keepFrames(true);
    return true;
}

bool lastPresentedFrame(PresentedFrame* out) {
    const os::null::Record& record = os::null::record();
    if (record.frame.empty()) return false;
    out->frame = &record.frame;
    out->shown = &record.shown;
    out->changedRows = record.changedRows;
    return true;
}

bool deviceBandCounts(std::uint64_t* drawn, std::uint64_t* kept) {
    const frame::BandCounts counts = frame::bandCounts();
    *drawn = counts.drawn;
    *kept = counts.kept;
    return true;
}

}  // namespace tools
