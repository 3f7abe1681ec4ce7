// The forwarding device on Windows: every method of IDirect3DDevice9 goes to
// the real device, whose presented frames only the display sees. See
// frame_tap.h.
#include <new>

#include "capture/frame_tap.h"

namespace tools {
namespace {

// Writes one forwarding override. `params` and `args` come with their own parentheses, which keep
// the commas inside them from splitting the macro's arguments and then serve as the parameter list
// and the call's argument list. QUOREL_FORWARD(HRESULT, SetFVF, (DWORD a), (a)) becomes HRESULT
// STDMETHODCALLTYPE SetFVF(DWORD a) override { return device_->SetFVF(a); }. The same form serves
// the void methods, as C++ lets a void function return a void expression. `override` turns a
// signature that differs from the interface's into a compile error.
#define QUOREL_FORWARD(type, name, params, args) \
    type STDMETHODCALLTYPE name params override { return device_->name args; }

// A COM object with a reference count of its own, separate from the real device's. Present, AddRef
// and Release are written by hand; the other methods come from the macro. The interface's methods
// are pure virtual, so leaving one out makes this class abstract and the `new` in newTapDevice
// stops compiling.
class TapDevice final : public IDirect3DDevice9 {
public:
    // Stores both pointers and calls nothing on them. There is no AddRef on `device` because the
    // caller's reference is taken over, not shared; adding one here would leave the real device
    // with a reference that Release below never gives back.
    TapDevice(IDirect3DDevice9* device, FrameTap* tap) : device_(device), tap_(tap) {}

    // Interfaces asked for by identifier come from the real device: nothing
    // in the program asks, and a caller that did would get the device the
    // calls end up at anyway.
    QUOREL_FORWARD(HRESULT, QueryInterface, (REFIID a, void** b), (a, b))
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // Counts down this object's own references and passes on a single Release to the real device,
    // at the last one. For example, a new tap has refs_ 1; AddRef makes it 2, a first Release
    // returns 1 and leaves the device alone, and a second returns 0, releases the device and
    // deletes the tap.
    ULONG STDMETHODCALLTYPE Release() override {
        // Kept in a local because the return below still needs the value after `delete this`, when
        // refs_ no longer exists.
        const ULONG left = --refs_;
        if (left == 0) {
            // Gives back the reference taken over in the constructor. It has to come before the
            // delete, as device_ is a member of the object being deleted.
            device_->Release();
            // Matches the plain `new` in newTapDevice. No member may be read from here on.
            delete this;
        }
        return left;
    }

    // The one drawing call that does not use the macro, because work is needed on both sides of
    // the real call. The arguments go through as they came, so the tap has no say in what is shown
    // or where.
    HRESULT STDMETHODCALLTYPE Present(const RECT* pSourceRect, const RECT* pDestRect,
                                      HWND hDestWindowOverride,
                                      const RGNDATA* pDirtyRegion) override {
        // Must stay ahead of the real Present, which may discard the back buffer's contents. It is
        // handed device_ and not `this`, so the calls made to read the buffer go straight to the
        // real device.
        tapPresent(device_, tap_);
        // The result is held back until tapPresented has seen it, since that is what decides
        // whether this frame gets a number and a line in the log.
        const HRESULT result = device_->Present(pSourceRect, pDestRect, hDestWindowOverride, pDirtyRegion);
        tapPresented(tap_, result);
        // The real device's own code, success or failure, whatever became of the tap's reading. A
        // caller that watches for a lost device sees the same values as without the tap.
        return result;
    }

    // From here to CreateQuery each entry is a plain forward, and the tap keeps no record of the
    // state set through it. The order of the entries is free, because the interface fixes the
    // place of each method in the vtable. Objects handed out, such as textures, surfaces and swap
    // chains, are the real device's own and are not wrapped. A Present made on a swap chain
    // obtained through GetSwapChain therefore does not pass through the tap, and neither reads a
    // frame nor writes a line.
    QUOREL_FORWARD(HRESULT, TestCooperativeLevel, (), ())
    QUOREL_FORWARD(UINT, GetAvailableTextureMem, (), ())
    QUOREL_FORWARD(HRESULT, EvictManagedResources, (), ())
    QUOREL_FORWARD(HRESULT, GetDirect3D, (IDirect3D9** a), (a))
    QUOREL_FORWARD(HRESULT, GetDeviceCaps, (D3DCAPS9* a), (a))
    QUOREL_FORWARD(HRESULT, GetDisplayMode, (UINT a, D3DDISPLAYMODE* b), (a, b))
    QUOREL_FORWARD(HRESULT, GetCreationParameters, (D3DDEVICE_CREATION_PARAMETERS* a), (a))
    QUOREL_FORWARD(HRESULT, SetCursorProperties, (UINT a, UINT b, IDirect3DSurface9* c),
                   (a, b, c))
    QUOREL_FORWARD(void, SetCursorPosition, (int a, int b, DWORD c), (a, b, c))
    QUOREL_FORWARD(BOOL, ShowCursor, (BOOL a), (a))
    QUOREL_FORWARD(HRESULT, CreateAdditionalSwapChain,
                   (D3DPRESENT_PARAMETERS* a, IDirect3DSwapChain9** b), (a, b))
    QUOREL_FORWARD(HRESULT, GetSwapChain, (UINT a, IDirect3DSwapChain9** b), (a, b))
    QUOREL_FORWARD(UINT, GetNumberOfSwapChains, (), ())
    QUOREL_FORWARD(HRESULT, Reset, (D3DPRESENT_PARAMETERS* a), (a))
    QUOREL_FORWARD(HRESULT, GetBackBuffer,
                   (UINT a, UINT b, D3DBACKBUFFER_TYPE c, IDirect3DSurface9** d), (a, b, c, d))
    QUOREL_FORWARD(HRESULT, GetRasterStatus, (UINT a, D3DRASTER_STATUS* b), (a, b))
    QUOREL_FORWARD(HRESULT, SetDialogBoxMode, (BOOL a), (a))
    QUOREL_FORWARD(void, SetGammaRamp, (UINT a, DWORD b, const D3DGAMMARAMP* c), (a, b, c))
    QUOREL_FORWARD(void, GetGammaRamp, (UINT a, D3DGAMMARAMP* b), (a, b))
    QUOREL_FORWARD(HRESULT, CreateTexture,
                   (UINT a, UINT b, UINT c, DWORD d, D3DFORMAT e, D3DPOOL f,
                    IDirect3DTexture9** g, HANDLE* h),
                   (a, b, c, d, e, f, g, h))
    QUOREL_FORWARD(HRESULT, CreateVolumeTexture,
                   (UINT a, UINT b, UINT c, UINT d, DWORD e, D3DFORMAT f, D3DPOOL g,
                    IDirect3DVolumeTexture9** h, HANDLE* i),
                   (a, b, c, d, e, f, g, h, i))
    QUOREL_FORWARD(HRESULT, CreateCubeTexture,
                   (UINT a, UINT b, DWORD c, D3DFORMAT d, D3DPOOL e, IDirect3DCubeTexture9** f,
                    HANDLE* g),
                   (a, b, c, d, e, f, g))
    QUOREL_FORWARD(HRESULT, CreateVertexBuffer,
                   (UINT a, DWORD b, DWORD c, D3DPOOL d, IDirect3DVertexBuffer9** e, HANDLE* f),
                   (a, b, c, d, e, f))
    QUOREL_FORWARD(HRESULT, CreateIndexBuffer,
                   (UINT a, DWORD b, D3DFORMAT c, D3DPOOL d, IDirect3DIndexBuffer9** e, HANDLE* f),
                   (a, b, c, d, e, f))
    QUOREL_FORWARD(HRESULT, CreateRenderTarget,
                   (UINT a, UINT b, D3DFORMAT c, D3DMULTISAMPLE_TYPE d, DWORD e, BOOL f,
                    IDirect3DSurface9** g, HANDLE* h),
                   (a, b, c, d, e, f, g, h))
    QUOREL_FORWARD(HRESULT, CreateDepthStencilSurface,
                   (UINT a, UINT b, D3DFORMAT c, D3DMULTISAMPLE_TYPE d, DWORD e, BOOL f,
                    IDirect3DSurface9** g, HANDLE* h),
                   (a, b, c, d, e, f, g, h))
    QUOREL_FORWARD(HRESULT, UpdateSurface,
                   (IDirect3DSurface9* a, const RECT* b, IDirect3DSurface9* c, const POINT* d),
                   (a, b, c, d))
    QUOREL_FORWARD(HRESULT, UpdateTexture, (IDirect3DBaseTexture9* a, IDirect3DBaseTexture9* b),
                   (a, b))
    QUOREL_FORWARD(HRESULT, GetRenderTargetData, (IDirect3DSurface9* a, IDirect3DSurface9* b),
                   (a, b))
    QUOREL_FORWARD(HRESULT, GetFrontBufferData, (UINT a, IDirect3DSurface9* b), (a, b))
    QUOREL_FORWARD(HRESULT, StretchRect,
                   (IDirect3DSurface9* a, const RECT* b, IDirect3DSurface9* c, const RECT* d,
                    D3DTEXTUREFILTERTYPE e),
                   (a, b, c, d, e))
    QUOREL_FORWARD(HRESULT, ColorFill, (IDirect3DSurface9* a, const RECT* b, D3DCOLOR c),
                   (a, b, c))
    QUOREL_FORWARD(HRESULT, CreateOffscreenPlainSurface,
                   (UINT a, UINT b, D3DFORMAT c, D3DPOOL d, IDirect3DSurface9** e, HANDLE* f),
                   (a, b, c, d, e, f))
    QUOREL_FORWARD(HRESULT, SetRenderTarget, (DWORD a, IDirect3DSurface9* b), (a, b))
    QUOREL_FORWARD(HRESULT, GetRenderTarget, (DWORD a, IDirect3DSurface9** b), (a, b))
    QUOREL_FORWARD(HRESULT, SetDepthStencilSurface, (IDirect3DSurface9* a), (a))
    QUOREL_FORWARD(HRESULT, GetDepthStencilSurface, (IDirect3DSurface9** a), (a))
    QUOREL_FORWARD(HRESULT, BeginScene, (), ())
    QUOREL_FORWARD(HRESULT, EndScene, (), ())
    QUOREL_FORWARD(HRESULT, Clear,
                   (DWORD a, const D3DRECT* b, DWORD c, D3DCOLOR d, float e, DWORD f),
                   (a, b, c, d, e, f))
    QUOREL_FORWARD(HRESULT, SetTransform, (D3DTRANSFORMSTATETYPE a, const D3DMATRIX* b), (a, b))
    QUOREL_FORWARD(HRESULT, GetTransform, (D3DTRANSFORMSTATETYPE a, D3DMATRIX* b), (a, b))
    QUOREL_FORWARD(HRESULT, MultiplyTransform, (D3DTRANSFORMSTATETYPE a, const D3DMATRIX* b),
                   (a, b))
    QUOREL_FORWARD(HRESULT, SetViewport, (const D3DVIEWPORT9* a), (a))
    QUOREL_FORWARD(HRESULT, GetViewport, (D3DVIEWPORT9* a), (a))
    QUOREL_FORWARD(HRESULT, SetMaterial, (const D3DMATERIAL9* a), (a))
    QUOREL_FORWARD(HRESULT, GetMaterial, (D3DMATERIAL9* a), (a))
    QUOREL_FORWARD(HRESULT, SetLight, (DWORD a, const D3DLIGHT9* b), (a, b))
    QUOREL_FORWARD(HRESULT, GetLight, (DWORD a, D3DLIGHT9* b), (a, b))
    QUOREL_FORWARD(HRESULT, LightEnable, (DWORD a, BOOL b), (a, b))
    QUOREL_FORWARD(HRESULT, GetLightEnable, (DWORD a, BOOL* b), (a, b))
    QUOREL_FORWARD(HRESULT, SetClipPlane, (DWORD a, const float* b), (a, b))
    QUOREL_FORWARD(HRESULT, GetClipPlane, (DWORD a, float* b), (a, b))
    QUOREL_FORWARD(HRESULT, SetRenderState, (D3DRENDERSTATETYPE a, DWORD b), (a, b))
    QUOREL_FORWARD(HRESULT, GetRenderState, (D3DRENDERSTATETYPE a, DWORD* b), (a, b))
    QUOREL_FORWARD(HRESULT, CreateStateBlock, (D3DSTATEBLOCKTYPE a, IDirect3DStateBlock9** b),
                   (a, b))
    QUOREL_FORWARD(HRESULT, BeginStateBlock, (), ())
    QUOREL_FORWARD(HRESULT, EndStateBlock, (IDirect3DStateBlock9** a), (a))
    QUOREL_FORWARD(HRESULT, SetClipStatus, (const D3DCLIPSTATUS9* a), (a))
    QUOREL_FORWARD(HRESULT, GetClipStatus, (D3DCLIPSTATUS9* a), (a))
    QUOREL_FORWARD(HRESULT, GetTexture, (DWORD a, IDirect3DBaseTexture9** b), (a, b))
    QUOREL_FORWARD(HRESULT, SetTexture, (DWORD a, IDirect3DBaseTexture9* b), (a, b))
    QUOREL_FORWARD(HRESULT, GetTextureStageState,
                   (DWORD a, D3DTEXTURESTAGESTATETYPE b, DWORD* c), (a, b, c))
    QUOREL_FORWARD(HRESULT, SetTextureStageState, (DWORD a, D3DTEXTURESTAGESTATETYPE b, DWORD c),
                   (a, b, c))
    QUOREL_FORWARD(HRESULT, GetSamplerState, (DWORD a, D3DSAMPLERSTATETYPE b, DWORD* c),
                   (a, b, c))
    QUOREL_FORWARD(HRESULT, SetSamplerState, (DWORD a, D3DSAMPLERSTATETYPE b, DWORD c),
                   (a, b, c))
    QUOREL_FORWARD(HRESULT, ValidateDevice, (DWORD* a), (a))
    QUOREL_FORWARD(HRESULT, SetPaletteEntries, (UINT a, const PALETTEENTRY* b), (a, b))
    QUOREL_FORWARD(HRESULT, GetPaletteEntries, (UINT a, PALETTEENTRY* b), (a, b))
    QUOREL_FORWARD(HRESULT, SetCurrentTexturePalette, (UINT a), (a))
    QUOREL_FORWARD(HRESULT, GetCurrentTexturePalette, (UINT* a), (a))
    QUOREL_FORWARD(HRESULT, SetScissorRect, (const RECT* a), (a))
    QUOREL_FORWARD(HRESULT, GetScissorRect, (RECT* a), (a))
    QUOREL_FORWARD(HRESULT, SetSoftwareVertexProcessing, (BOOL a), (a))
    QUOREL_FORWARD(BOOL, GetSoftwareVertexProcessing, (), ())
    QUOREL_FORWARD(HRESULT, SetNPatchMode, (float a), (a))
    QUOREL_FORWARD(float, GetNPatchMode, (), ())
    QUOREL_FORWARD(HRESULT, DrawPrimitive, (D3DPRIMITIVETYPE a, UINT b, UINT c), (a, b, c))
    QUOREL_FORWARD(HRESULT, DrawIndexedPrimitive,
                   (D3DPRIMITIVETYPE a, INT b, UINT c, UINT d, UINT e, UINT f),
                   (a, b, c, d, e, f))
    QUOREL_FORWARD(HRESULT, DrawPrimitiveUP, (D3DPRIMITIVETYPE a, UINT b, const void* c, UINT d),
                   (a, b, c, d))
    QUOREL_FORWARD(HRESULT, DrawIndexedPrimitiveUP,
                   (D3DPRIMITIVETYPE a, UINT b, UINT c, UINT d, const void* e, D3DFORMAT f,
                    const void* g, UINT h),
                   (a, b, c, d, e, f, g, h))
    QUOREL_FORWARD(HRESULT, ProcessVertices,
                   (UINT a, UINT b, UINT c, IDirect3DVertexBuffer9* d,
                    IDirect3DVertexDeclaration9* e, DWORD f),
                   (a, b, c, d, e, f))
    QUOREL_FORWARD(HRESULT, CreateVertexDeclaration,
                   (const D3DVERTEXELEMENT9* a, IDirect3DVertexDeclaration9** b), (a, b))
    QUOREL_FORWARD(HRESULT, SetVertexDeclaration, (IDirect3DVertexDeclaration9* a), (a))
    QUOREL_FORWARD(HRESULT, GetVertexDeclaration, (IDirect3DVertexDeclaration9** a), (a))
    QUOREL_FORWARD(HRESULT, SetFVF, (DWORD a), (a))
    QUOREL_FORWARD(HRESULT, GetFVF, (DWORD* a), (a))
    QUOREL_FORWARD(HRESULT, CreateVertexShader, (const DWORD* a, IDirect3DVertexShader9** b),
                   (a, b))
    QUOREL_FORWARD(HRESULT, SetVertexShader, (IDirect3DVertexShader9* a), (a))
    QUOREL_FORWARD(HRESULT, GetVertexShader, (IDirect3DVertexShader9** a), (a))
    QUOREL_FORWARD(HRESULT, SetVertexShaderConstantF, (UINT a, const float* b, UINT c), (a, b, c))
    QUOREL_FORWARD(HRESULT, GetVertexShaderConstantF, (UINT a, float* b, UINT c), (a, b, c))
    QUOREL_FORWARD(HRESULT, SetVertexShaderConstantI, (UINT a, const int* b, UINT c), (a, b, c))
    QUOREL_FORWARD(HRESULT, GetVertexShaderConstantI, (UINT a, int* b, UINT c), (a, b, c))
    QUOREL_FORWARD(HRESULT, SetVertexShaderConstantB, (UINT a, const BOOL* b, UINT c), (a, b, c))
    QUOREL_FORWARD(HRESULT, GetVertexShaderConstantB, (UINT a, BOOL* b, UINT c), (a, b, c))
    QUOREL_FORWARD(HRESULT, SetStreamSource,
                   (UINT a, IDirect3DVertexBuffer9* b, UINT c, UINT d), (a, b, c, d))
    QUOREL_FORWARD(HRESULT, GetStreamSource,
                   (UINT a, IDirect3DVertexBuffer9** b, UINT* c, UINT* d), (a, b, c, d))
    QUOREL_FORWARD(HRESULT, SetStreamSourceFreq, (UINT a, UINT b), (a, b))
    QUOREL_FORWARD(HRESULT, GetStreamSourceFreq, (UINT a, UINT* b), (a, b))
    QUOREL_FORWARD(HRESULT, SetIndices, (IDirect3DIndexBuffer9* a), (a))
    QUOREL_FORWARD(HRESULT, GetIndices, (IDirect3DIndexBuffer9** a), (a))
    QUOREL_FORWARD(HRESULT, CreatePixelShader, (const DWORD* a, IDirect3DPixelShader9** b),
                   (a, b))
    QUOREL_FORWARD(HRESULT, SetPixelShader, (IDirect3DPixelShader9* a), (a))
    QUOREL_FORWARD(HRESULT, GetPixelShader, (IDirect3DPixelShader9** a), (a))
    QUOREL_FORWARD(HRESULT, SetPixelShaderConstantF, (UINT a, const float* b, UINT c), (a, b, c))
    QUOREL_FORWARD(HRESULT, GetPixelShaderConstantF, (UINT a, float* b, UINT c), (a, b, c))
    QUOREL_FORWARD(HRESULT, SetPixelShaderConstantI, (UINT a, const int* b, UINT c), (a, b, c))
    QUOREL_FORWARD(HRESULT, GetPixelShaderConstantI, (UINT a, int* b, UINT c), (a, b, c))
    QUOREL_FORWARD(HRESULT, SetPixelShaderConstantB, (UINT a, const BOOL* b, UINT c), (a, b, c))
    QUOREL_FORWARD(HRESULT, GetPixelShaderConstantB, (UINT a, BOOL* b, UINT c), (a, b, c))
    QUOREL_FORWARD(HRESULT, DrawRectPatch, (UINT a, const float* b, const D3DRECTPATCH_INFO* c),
                   (a, b, c))
    QUOREL_FORWARD(HRESULT, DrawTriPatch, (UINT a, const float* b, const D3DTRIPATCH_INFO* c),
                   (a, b, c))
    QUOREL_FORWARD(HRESULT, DeletePatch, (UINT a), (a))
    QUOREL_FORWARD(HRESULT, CreateQuery, (D3DQUERYTYPE a, IDirect3DQuery9** b), (a, b))

private:
    // Private, so code outside the class can neither delete a tap nor put one on the stack; its
    // life ends in Release. It does not release the device, because Release has already done so by
    // the time this runs.
    virtual ~TapDevice() = default;

    // Owns one reference, given back when refs_ reaches 0. It is not reassigned after
    // construction, so the forwards use it without a check, and it must not be null.
    IDirect3DDevice9* device_;
    // Borrowed: it is not deleted here, and it must outlive this object, since each Present reads
    // and writes through it.
    FrameTap* tap_;
    // Starts at 1 for the pointer newTapDevice returns, so its caller owes one Release and need
    // not call AddRef first.
    ULONG refs_ = 1;
};

#undef QUOREL_FORWARD

}  // namespace

// On success the caller swaps its reference to `device` for one to the tap, and releases the tap
// alone when done. Releasing `device` as well would drop the same reference twice.
IDirect3DDevice9* newTapDevice(IDirect3DDevice9* device, FrameTap* tap) {
    // With std::nothrow a failed allocation yields null and the constructor does not run, so
    // ownership of `device` has not moved and the caller must still release it.
    return new (std::nothrow) TapDevice(device, tap);
}

// With presentedKept false to match this answer, tapPresent reads and hashes the back buffer
// before each Present while a hash file is set. That costs one readback a frame, on top of the one
// an armed tap makes.
bool keepPresentedFrames() { return false; }
// Leaves the caller's struct as it was, so its pointers must not be used after false. In
// tapPresented this answer leads to the line with "-" for SHOWN and ROWS, for example "1", the
// sixteen-digit hash, then "- -".
bool lastPresentedFrame(PresentedFrame*) { return false; }
// Writes neither count, so a caller has to test the result before reading them; false means
// unknown here, not zero bands.
bool deviceBandCounts(std::uint64_t*, std::uint64_t*) { return false; }

}  // namespace tools
