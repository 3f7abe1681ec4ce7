// A device that forwards every call to another one: the base of test and tool
// doubles that watch or change a few calls of a real device.
#pragma once

#include <d3d9.h>

namespace seams {

// Passes device calls to a wrapped device with arguments and results unchanged, keeping only the
// wrapped pointer and a reference count of its own. A derived class overrides the calls it wants
// to watch or change, and reaches the real behaviour through the base version or through inner().
// AddRef and Release are not forwarded: callers count references on the wrapper, and when the last
// one goes it deletes itself and gives back the one reference it holds on the wrapped device.
class ForwardingDevice : public IDirect3DDevice9 {
public:
    // Takes over one reference of `inner`.
    explicit ForwardingDevice(IDirect3DDevice9* inner) : inner_(inner) {}

    // Counts references to the wrapper alone. The wrapped device's count stays as it is, so the
    // number returned says nothing about that one.
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The new count is copied out first because refs_ is gone once the object has deleted
        // itself. A fresh wrapper has 1; AddRef makes it 2, one Release returns 1 and the next
        // returns 0 and destroys it.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT TestCooperativeLevel() override { return inner_->TestCooperativeLevel(); }
    HRESULT GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                          IDirect3DSurface9** ppBackBuffer) override {
        return inner_->GetBackBuffer(iSwapChain, iBackBuffer, Type, ppBackBuffer);
    }
    HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format,
                          D3DPOOL Pool, IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) override {
        return inner_->CreateTexture(Width, Height, Levels, Usage, Format, Pool, ppTexture, pSharedHandle);
    }
    // The buffer comes out just as the wrapped device made it. An override that swaps
    // *ppVertexBuffer for a wrapper must also override SetStreamSource to swap it back.
    HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                               IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE* pSharedHandle) override {
        return inner_->CreateVertexBuffer(Length, Usage, FVF, Pool, ppVertexBuffer, pSharedHandle);
    }
    HRESULT CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                        IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override {
        return inner_->CreateOffscreenPlainSurface(Width, Height, Format, Pool, ppSurface, pSharedHandle);
    }
    HRESULT GetRenderTargetData(IDirect3DSurface9* pRenderTarget, IDirect3DSurface9* pDestSurface) override {
        return inner_->GetRenderTargetData(pRenderTarget, pDestSurface);
    }
    HRESULT StretchRect(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                        IDirect3DSurface9* pDestSurface, const RECT* pDestRect,
                        D3DTEXTUREFILTERTYPE Filter) override {
        return inner_->StretchRect(pSourceSurface, pSourceRect, pDestSurface, pDestRect, Filter);
    }
    HRESULT BeginScene() override { return inner_->BeginScene(); }
    HRESULT EndScene() override { return inner_->EndScene(); }
    HRESULT Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                  DWORD Stencil) override {
        return inner_->Clear(Count, pRects, Flags, Color, Z, Stencil);
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override {
        return inner_->SetTransform(State, pMatrix);
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override {
        return inner_->GetTransform(State, pMatrix);
    }
    HRESULT SetViewport(const D3DVIEWPORT9* pViewport) override { return inner_->SetViewport(pViewport); }
    HRESULT GetViewport(D3DVIEWPORT9* pViewport) override { return inner_->GetViewport(pViewport); }
    HRESULT SetMaterial(const D3DMATERIAL9* pMaterial) override { return inner_->SetMaterial(pMaterial); }
    HRESULT SetLight(DWORD Index, const D3DLIGHT9* pLight) override { return inner_->SetLight(Index, pLight); }
    HRESULT LightEnable(DWORD Index, BOOL Enable) override { return inner_->LightEnable(Index, Enable); }
    HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override {
        return inner_->SetRenderState(State, Value);
    }
    // No state is kept here: the answer is the wrapped device's, so a value that an override of
    // SetRenderState held back does not show up.
    HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override {
        return inner_->GetRenderState(State, pValue);
    }
    HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) override {
        return inner_->SetTexture(Stage, pTexture);
    }
    HRESULT GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) override {
        return inner_->GetTextureStageState(Stage, Type, pValue);
    }
    HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override {
        return inner_->SetTextureStageState(Stage, Type, Value);
    }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) override {
        return inner_->DrawPrimitive(PrimitiveType, StartVertex, PrimitiveCount);
    }
    HRESULT SetFVF(DWORD FVF) override { return inner_->SetFVF(FVF); }
    // pStreamData goes on as given, so it must already be a buffer the wrapped device knows.
    HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData, UINT OffsetInBytes,
                            UINT Stride) override {
        return inner_->SetStreamSource(StreamNumber, pStreamData, OffsetInBytes, Stride);
    }
    HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                    const RGNDATA* pDirtyRegion) override {
        return inner_->Present(pSourceRect, pDestRect, hDestWindowOverride, pDirtyRegion);
    }

protected:
    // Protected, so that outside code ends the object through Release and not by delete. A derived
    // destructor runs before this one and can still use inner().
    ~ForwardingDevice() override { inner_->Release(); }
    // Lends the pointer without adding a reference; it is good for as long as the wrapper lives.
    IDirect3DDevice9* inner() const { return inner_; }

private:
    // Owned through the one reference taken over at construction. It is used without a null test,
    // so a real device has to be given.
    IDirect3DDevice9* inner_;
    // Starts at 1: that reference belongs to whoever created the wrapper.
    ULONG refs_ = 1;
};

}  // namespace seams
