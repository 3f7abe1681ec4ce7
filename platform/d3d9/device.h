// The software device: records every state the application sets and hands
// the rasterizer one DrawState per draw.
#pragma once

#include <d3d9.h>

#include <array>
#include <cstdint>
#include <memory>

#include "d3d9/discard.h"
#include "d3d9/runtime.h"
#include "d3d9/settings.h"
#include "frame/frame.h"
#include "os/os.h"
#include "raster/raster.h"

namespace d3d9 {

constexpr int kRenderStateCount = 256;
constexpr int kStageCount = 8;
constexpr int kStageStateCount = 33;
constexpr int kTransformCount = 512;
constexpr int kMaxLights = raster::kMaxLights;

// Everything a device is made with, already validated by CreateDevice.
struct DeviceSetup {
    IDirect3D9* direct3D = nullptr;
    UINT width = 0;
    UINT height = 0;
    bool depthBuffer = false;
    bool lockableBackBuffer = false;
    UINT presentInterval = D3DPRESENT_INTERVAL_DEFAULT;
    int refreshHz = 60;
    DeviceSettings settings;
};

class Device final : public Counted<IDirect3DDevice9> {
public:
    explicit Device(const DeviceSetup& setup);

    HRESULT TestCooperativeLevel() override { return D3D_OK; }
    HRESULT GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                          IDirect3DSurface9** ppBackBuffer) override;
    HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format,
                          D3DPOOL Pool, IDirect3DTexture9** ppTexture,
                          HANDLE* pSharedHandle) override;
    HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                               IDirect3DVertexBuffer9** ppVertexBuffer,
                               HANDLE* pSharedHandle) override;
    HRESULT CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                        IDirect3DSurface9** ppSurface,
                                        HANDLE* pSharedHandle) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* pRenderTarget,
                                IDirect3DSurface9* pDestSurface) override;
    HRESULT StretchRect(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                        IDirect3DSurface9* pDestSurface, const RECT* pDestRect,
                        D3DTEXTUREFILTERTYPE Filter) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                  DWORD Stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* pViewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* pViewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9* pMaterial) override;
    HRESULT SetLight(DWORD Index, const D3DLIGHT9* pLight) override;
    HRESULT LightEnable(DWORD Index, BOOL Enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override;
    HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) override;
    HRESULT GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                 DWORD* pValue) override;
    HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                 DWORD Value) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                          UINT PrimitiveCount) override;
    HRESULT SetFVF(DWORD FVF) override;
    HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData,
                            UINT OffsetInBytes, UINT Stride) override;
    HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                    const RGNDATA* pDirtyRegion) override;

    // Called before the pixels of `store` are read, or written when `write`,
    // from outside the device (a lock): the frame's work is done first, so
    // the lock sees it and a change made under it cannot reach a draw
    // handed over before.
    void prepareAccess(PixelStore* store, bool write);
    // Makes everything handed to the frame reach the back buffer.
    void flush() { frame_->flush(); }

    // A resource being freed leaves every binding it had (after the recorded
    // work that reads it has been executed).

    void unbind(const Texture* texture);
    void unbind(const VertexBuffer* buffer);

    ~Device() override;

private:
    void rebuildDrawState();  // translate.cpp

    IDirect3D9* direct3D_;
    bool hasDepth_;
    UINT presentInterval_;
    int refreshHz_;
    // The first refresh period that may show a paced frame: the one after
    // the last frame shown (0 before any).
    std::uint64_t shownPeriod_ = 0;
    bool inScene_ = false;

    PixelStore backStore_;
    DiscardNoise discardNoise_;  // what Present leaves behind
    std::unique_ptr<Surface> backBuffer_;
    std::vector<std::uint16_t> depth_;

    std::array<DWORD, kRenderStateCount> renderStates_{};
    std::array<std::array<DWORD, kStageStateCount>, kStageCount> stageStates_{};
    std::array<D3DMATRIX, kTransformCount> transforms_{};
    D3DVIEWPORT9 viewport_{};
    D3DMATERIAL9 material_{};
    std::array<D3DLIGHT9, kMaxLights> lights_{};
    std::array<bool, kMaxLights> lightEnabled_{};
    DWORD fvf_ = 0;
    bool fvfDrawable_ = false;  // fvf_ has a plain XYZ position: layout_ holds its layout
    raster::VertexLayout layout_;
    VertexBuffer* stream_ = nullptr;  // not a counted reference: see unbind
    UINT streamOffset_ = 0;
    UINT streamStride_ = 0;
    std::array<Texture*, kStageCount> textures_{};  // likewise

    bool drawStateDirty_ = true;
    raster::DrawState drawState_;
    raster::Context rasterContext_;

    // Where clears, draws and copies into the back buffer go: drawn at once,
    // or in bands on the worker threads when their result is needed (see
    // frame/frame.h).
    std::unique_ptr<frame::Frame> frame_;
    std::vector<os::RowRange> changedRows_;  // what Present tells the window
};

// Known render-state numbers and their defaults (depth on when the device has
// a depth buffer).
bool isKnownRenderState(DWORD state);
// The rasterizer's layout of a vertex format; false for formats without a
// plain XYZ position (translate.cpp).
bool vertexLayoutOf(DWORD fvf, raster::VertexLayout* layout);
void defaultRenderStates(std::array<DWORD, kRenderStateCount>* states, bool depthBuffer);
bool isKnownStageState(DWORD type);
void defaultStageStates(std::array<std::array<DWORD, kStageStateCount>, kStageCount>* stages);

}  // namespace d3d9
