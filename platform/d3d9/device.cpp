// The software device: object creation, state recording, scenes, clears,
// copies, draws and presentation.
#include "d3d9/device.h"

#include <cmath>
#include <cstring>
#include <new>

#include "d3d9/hook.h"
#include "d3d9/pacing.h"
#include "d3dx/image.h"
#include "os/os.h"

namespace d3d9 {
namespace {

D3DMATRIX identityMatrix() {
    D3DMATRIX m;
    std::memset(&m, 0, sizeof m);
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

bool isTransformState(DWORD state) {
    return state == D3DTS_VIEW || state == D3DTS_PROJECTION || (state >= 16 && state <= 23) ||
           (state >= 256 && state < static_cast<DWORD>(kTransformCount));
}

// The light LightEnable makes at an index that was never set.
D3DLIGHT9 defaultLight() {
    D3DLIGHT9 l;
    std::memset(&l, 0, sizeof l);
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    l.Direction = {0.0f, 0.0f, 1.0f};
    return l;
}

constexpr UINT kFullLevels = 0;

// Makes an object for an out parameter: running out of memory is the
// platform's OUTOFVIDEOMEMORY, not an exception.
template <class Interface, class Make>
HRESULT made(Interface** out, Make make) {
    try {
        *out = make();
    } catch (const std::bad_alloc&) {
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    return D3D_OK;
}

Surface* ownSurface(IDirect3DSurface9* surface, const Device* device) {
    Surface* s = dynamic_cast<Surface*>(surface);
    return s != nullptr && s->device() == device ? s : nullptr;
}

}  // namespace

Device::Device(const DeviceSetup& setup)
    : direct3D_(setup.direct3D),
      hasDepth_(setup.depthBuffer),
      presentInterval_(setup.presentInterval),
      refreshHz_(setup.refreshHz),
      discardNoise_(setup.settings.discardNoise) {
    backStore_.resize(setup.width, setup.height);
    backBuffer_.reset(new Surface(this, this, &backStore_, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                  D3DUSAGE_RENDERTARGET, setup.lockableBackBuffer));
    // The depth buffer starts at the far value, as after a clear to 1.0.
    if (hasDepth_) depth_.assign(static_cast<std::size_t>(setup.width) * setup.height, 0xFFFF);

    defaultRenderStates(&renderStates_, hasDepth_);
    defaultStageStates(&stageStates_);
    transforms_.fill(identityMatrix());
    viewport_ = {0, 0, setup.width, setup.height, 0.0f, 1.0f};
    for (D3DLIGHT9& l : lights_) l = defaultLight();

    frame::Setup frameSetup;
    frameSetup.color = backStore_.target();
    if (hasDepth_) {
        frameSetup.depth = {depth_.data(), static_cast<int>(setup.width), static_cast<int>(setup.height),
                            static_cast<int>(setup.width)};
    }
    frameSetup.threads = setup.settings.threads;
    // Noise after each Present is there to show reliance on the old frame:
    // keeping unchanged bands would hide exactly that.
    frameSetup.keepBands = setup.settings.keepBands && !discardNoise_.on();
    frame_ = hookFrame(frameSetup, frame::makeFrame(frameSetup));
    changedRows_.reserve(std::size_t(setup.height));

    direct3D_->AddRef();
    countObject(1);
}

Device::~Device() {
    flush();
    frame_.reset();
    backBuffer_.reset();
    countObject(-1);
    direct3D_->Release();
}

void Device::unbind(const Texture* texture) {
    flush();
    for (Texture*& t : textures_) {
        if (t == texture) t = nullptr;
    }
    drawStateDirty_ = true;
}

void Device::unbind(const VertexBuffer* buffer) {
    if (stream_ == buffer) stream_ = nullptr;
}

// ---- Objects --------------------------------------------------------------------------

HRESULT Device::GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                              IDirect3DSurface9** ppBackBuffer) {
    if (ppBackBuffer == nullptr || iSwapChain != 0 || iBackBuffer != 0 ||
        Type != D3DBACKBUFFER_TYPE_MONO) {
        return D3DERR_INVALIDCALL;
    }
    backBuffer_->AddRef();
    *ppBackBuffer = backBuffer_.get();
    return D3D_OK;
}

// Textures: the two 32-bit colour formats; no render-target or depth usage.
HRESULT Device::CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage,
                              D3DFORMAT Format, D3DPOOL Pool, IDirect3DTexture9** ppTexture,
                              HANDLE* pSharedHandle) {
    if (ppTexture == nullptr || pSharedHandle != nullptr) return D3DERR_INVALIDCALL;
    if (Width == 0 || Height == 0 || Width > kMaxSurfaceSide || Height > kMaxSurfaceSide) {
        return D3DERR_INVALIDCALL;
    }
    if (!isColorFormat(Format)) return D3DERR_INVALIDCALL;
    if (Pool != D3DPOOL_MANAGED && Pool != D3DPOOL_DEFAULT && Pool != D3DPOOL_SYSTEMMEM) {
        return D3DERR_INVALIDCALL;
    }
    if ((Usage & ~static_cast<DWORD>(D3DUSAGE_DYNAMIC)) != 0) return D3DERR_INVALIDCALL;
    const UINT full = image::fullMipCount(Width, Height);
    const UINT levels = Levels == kFullLevels ? full : Levels;
    if (levels > full) return D3DERR_INVALIDCALL;
    return made(ppTexture, [&] { return new Texture(this, Width, Height, levels, Format, Pool, Usage); });
}

HRESULT Device::CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                   IDirect3DVertexBuffer9** ppVertexBuffer,
                                   HANDLE* pSharedHandle) {
    if (ppVertexBuffer == nullptr || pSharedHandle != nullptr) return D3DERR_INVALIDCALL;
    if (Length == 0 || Length > kMaxBufferBytes) return D3DERR_INVALIDCALL;
    if (Pool != D3DPOOL_DEFAULT && Pool != D3DPOOL_MANAGED && Pool != D3DPOOL_SYSTEMMEM) {
        return D3DERR_INVALIDCALL;
    }
    return made(ppVertexBuffer, [&] { return new VertexBuffer(this, Length, Usage, FVF, Pool); });
}

HRESULT Device::CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                            D3DPOOL Pool, IDirect3DSurface9** ppSurface,
                                            HANDLE* pSharedHandle) {
    if (ppSurface == nullptr || pSharedHandle != nullptr) return D3DERR_INVALIDCALL;
    if (Width == 0 || Height == 0 || Width > kMaxSurfaceSide || Height > kMaxSurfaceSide) {
        return D3DERR_INVALIDCALL;
    }
    if (!isColorFormat(Format)) return D3DERR_INVALIDCALL;
    if (Pool != D3DPOOL_DEFAULT && Pool != D3DPOOL_SYSTEMMEM && Pool != D3DPOOL_SCRATCH) {
        return D3DERR_INVALIDCALL;
    }
    return made(ppSurface, [&] { return new Surface(this, Width, Height, Format, Pool, 0); });
}

// ---- Copies ---------------------------------------------------------------------------

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* pRenderTarget,
                                    IDirect3DSurface9* pDestSurface) {
    Surface* src = ownSurface(pRenderTarget, this);
    Surface* dst = ownSurface(pDestSurface, this);
    if (src == nullptr || dst == nullptr || src == dst) return D3DERR_INVALIDCALL;
    if (!src->isRenderTarget() || dst->pool() != D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
    PixelStore& s = src->store();
    PixelStore& d = dst->store();
    if (s.width != d.width || s.height != d.height || src->format() != dst->format()) {
        return D3DERR_INVALIDCALL;
    }
    if (dst->locked()) return D3DERR_INVALIDCALL;
    prepareAccess(&s, false);
    d.pixels = s.pixels;  // same size: copies without reallocating
    d.touch();
    return D3D_OK;
}

// Point sampling at destination pixel centres for every filter: LINEAR is
// accepted and samples as POINT does (the program only stretches with NONE).
HRESULT Device::StretchRect(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                            IDirect3DSurface9* pDestSurface, const RECT* pDestRect,
                            D3DTEXTUREFILTERTYPE Filter) {
    Surface* src = ownSurface(pSourceSurface, this);
    Surface* dst = ownSurface(pDestSurface, this);
    if (src == nullptr || dst == nullptr || src == dst) return D3DERR_INVALIDCALL;
    if (Filter != D3DTEXF_NONE && Filter != D3DTEXF_POINT && Filter != D3DTEXF_LINEAR) {
        return D3DERR_INVALIDCALL;
    }
    // Only video-memory surfaces take part, as on the platform.
    if (src->pool() != D3DPOOL_DEFAULT || dst->pool() != D3DPOOL_DEFAULT) {
        return D3DERR_INVALIDCALL;
    }
    if (src->locked() || dst->locked()) return D3DERR_INVALIDCALL;
    PixelStore& s = src->store();
    PixelStore& d = dst->store();
    RECT sr;
    RECT dr;
    if (!lockArea(pSourceRect, s.width, s.height, &sr) ||
        !lockArea(pDestRect, d.width, d.height, &dr)) {
        return D3DERR_INVALIDCALL;
    }
    // Into the back buffer from another surface: handed to the frame (a lock
    // or the end of the source flushes it first). Anything else reads or
    // writes memory the frame's work may use: that work goes first.
    if (&d == &backStore_) {
        frame_->copy(s.pixels.data(), static_cast<int>(s.width), {sr.left, sr.top, sr.right, sr.bottom},
                     {dr.left, dr.top, dr.right, dr.bottom}, s.version);
        return D3D_OK;
    }
    flush();
    raster::stretchCopy(s.pixels.data(), static_cast<int>(s.width),
                        {sr.left, sr.top, sr.right, sr.bottom}, d.pixels.data(),
                        static_cast<int>(d.width), {dr.left, dr.top, dr.right, dr.bottom});
    d.touch();
    return D3D_OK;
}

// ---- Scenes and clears ----------------------------------------------------------------

HRESULT Device::BeginScene() {
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

// Clears the viewport, or the given rectangles clipped to it. A count with
// no rectangles is refused; rectangles with a count of 0 are ignored and the
// whole viewport is cleared.
HRESULT Device::Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                      DWORD) {
    if (Count != 0 && pRects == nullptr) return D3DERR_INVALIDCALL;
    const DWORD known = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
    if (Flags == 0 || (Flags & ~known) != 0) return D3DERR_INVALIDCALL;
    if ((Flags & D3DCLEAR_STENCIL) != 0) return D3DERR_INVALIDCALL;  // D16 has no stencil
    if ((Flags & D3DCLEAR_ZBUFFER) != 0 && !hasDepth_) return D3DERR_INVALIDCALL;
    if ((Flags & D3DCLEAR_ZBUFFER) != 0 && !(Z >= 0.0f && Z <= 1.0f)) return D3DERR_INVALIDCALL;

    const raster::Rect view = {static_cast<int>(viewport_.X), static_cast<int>(viewport_.Y),
                               static_cast<int>(viewport_.X + viewport_.Width),
                               static_cast<int>(viewport_.Y + viewport_.Height)};
    const bool color = (Flags & D3DCLEAR_TARGET) != 0, depth = (Flags & D3DCLEAR_ZBUFFER) != 0;
    if (Count == 0) {
        frame_->clear(view, color, Color, depth, Z);
        return D3D_OK;
    }
    for (DWORD i = 0; i < Count; ++i) {
        const D3DRECT& r = pRects[i];
        frame_->clear({r.x1 > view.left ? static_cast<int>(r.x1) : view.left,
                       r.y1 > view.top ? static_cast<int>(r.y1) : view.top,
                       r.x2 < view.right ? static_cast<int>(r.x2) : view.right,
                       r.y2 < view.bottom ? static_cast<int>(r.y2) : view.bottom},
                      color, Color, depth, Z);
    }
    return D3D_OK;
}

// ---- State ----------------------------------------------------------------------------

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) {
    const DWORD s = static_cast<DWORD>(State);
    if (pMatrix == nullptr || !isTransformState(s)) return D3DERR_INVALIDCALL;
    transforms_[s] = *pMatrix;
    drawStateDirty_ = true;
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) {
    const DWORD s = static_cast<DWORD>(State);
    if (pMatrix == nullptr || !isTransformState(s)) return D3DERR_INVALIDCALL;
    *pMatrix = transforms_[s];
    return D3D_OK;
}

// The viewport must lie inside the back buffer, with a depth range in [0, 1].
HRESULT Device::SetViewport(const D3DVIEWPORT9* pViewport) {
    if (pViewport == nullptr) return D3DERR_INVALIDCALL;
    const D3DVIEWPORT9& v = *pViewport;
    const std::uint64_t right = std::uint64_t(v.X) + v.Width;
    const std::uint64_t bottom = std::uint64_t(v.Y) + v.Height;
    if (v.Width == 0 || v.Height == 0 || right > backStore_.width || bottom > backStore_.height) {
        return D3DERR_INVALIDCALL;
    }
    if (!(v.MinZ >= 0.0f && v.MinZ <= 1.0f && v.MaxZ >= 0.0f && v.MaxZ <= 1.0f)) {
        return D3DERR_INVALIDCALL;
    }
    viewport_ = v;
    drawStateDirty_ = true;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* pViewport) {
    if (pViewport == nullptr) return D3DERR_INVALIDCALL;
    *pViewport = viewport_;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* pMaterial) {
    if (pMaterial == nullptr) return D3DERR_INVALIDCALL;
    material_ = *pMaterial;
    drawStateDirty_ = true;
    return D3D_OK;
}

// Lights 0 to 7: as many as the rasterizer lights at once.
HRESULT Device::SetLight(DWORD Index, const D3DLIGHT9* pLight) {
    if (pLight == nullptr || Index >= static_cast<DWORD>(kMaxLights)) return D3DERR_INVALIDCALL;
    if (pLight->Type != D3DLIGHT_POINT && pLight->Type != D3DLIGHT_SPOT &&
        pLight->Type != D3DLIGHT_DIRECTIONAL) {
        return D3DERR_INVALIDCALL;
    }
    lights_[Index] = *pLight;
    drawStateDirty_ = true;
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD Index, BOOL Enable) {
    if (Index >= static_cast<DWORD>(kMaxLights)) return D3DERR_INVALIDCALL;
    lightEnabled_[Index] = Enable != FALSE;
    drawStateDirty_ = true;
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) {
    const DWORD s = static_cast<DWORD>(State);
    if (!isKnownRenderState(s)) return D3DERR_INVALIDCALL;
    renderStates_[s] = Value;
    drawStateDirty_ = true;
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) {
    const DWORD s = static_cast<DWORD>(State);
    if (pValue == nullptr || !isKnownRenderState(s)) return D3DERR_INVALIDCALL;
    *pValue = renderStates_[s];
    return D3D_OK;
}

// A bound texture is not a counted reference: a texture that is freed while
// bound unbinds itself, so binding never keeps objects (or the device) alive.
HRESULT Device::SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) {
    if (Stage >= static_cast<DWORD>(kStageCount)) return D3DERR_INVALIDCALL;
    Texture* texture = nullptr;
    if (pTexture != nullptr) {
        texture = dynamic_cast<Texture*>(pTexture);
        if (texture == nullptr || texture->device() != this) return D3DERR_INVALIDCALL;
    }
    textures_[Stage] = texture;
    drawStateDirty_ = true;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) {
    const DWORD t = static_cast<DWORD>(Type);
    if (pValue == nullptr || Stage >= static_cast<DWORD>(kStageCount) || !isKnownStageState(t)) {
        return D3DERR_INVALIDCALL;
    }
    *pValue = stageStates_[Stage][t];
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) {
    const DWORD t = static_cast<DWORD>(Type);
    if (Stage >= static_cast<DWORD>(kStageCount) || !isKnownStageState(t)) {
        return D3DERR_INVALIDCALL;
    }
    stageStates_[Stage][t] = Value;
    drawStateDirty_ = true;
    return D3D_OK;
}

HRESULT Device::SetFVF(DWORD FVF) {
    fvf_ = FVF;
    fvfDrawable_ = vertexLayoutOf(FVF, &layout_);
    return D3D_OK;
}

// Stream 0 only: the fixed-function formats used here live in one stream.
HRESULT Device::SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData,
                                UINT OffsetInBytes, UINT Stride) {
    if (StreamNumber != 0) return D3DERR_INVALIDCALL;
    VertexBuffer* buffer = nullptr;
    if (pStreamData != nullptr) {
        buffer = dynamic_cast<VertexBuffer*>(pStreamData);
        if (buffer == nullptr || buffer->device() != this) return D3DERR_INVALIDCALL;
        if (OffsetInBytes > buffer->bytes().size()) return D3DERR_INVALIDCALL;
    }
    stream_ = buffer;
    streamOffset_ = OffsetInBytes;
    streamStride_ = Stride;
    return D3D_OK;
}

// ---- Drawing --------------------------------------------------------------------------

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                              UINT PrimitiveCount) {
    if (PrimitiveType != D3DPT_TRIANGLELIST || !inScene_) return D3DERR_INVALIDCALL;
    if (stream_ == nullptr || fvf_ == 0) return D3DERR_INVALIDCALL;
    if (!fvfDrawable_) return D3DERR_INVALIDCALL;
    if (drawStateDirty_) rebuildDrawState();

    const std::vector<std::uint8_t>& bytes = stream_->bytes();
    raster::VertexStream stream;
    stream.data = bytes.data() + streamOffset_;
    stream.size = bytes.size() - streamOffset_;
    stream.stride = streamStride_;
    stream.layout = layout_;
    const raster::Result result = frame_->draw(rasterContext_, drawState_, stream, StartVertex, PrimitiveCount);
    return result == raster::Result::Ok ? D3D_OK : D3DERR_INVALIDCALL;
}

void Device::prepareAccess(PixelStore* store, bool write) {
    flush();
    if (!write) return;
    store->touch();
    if (store == &backStore_) frame_->written();
}

// ---- Presentation ---------------------------------------------------------------------

// Shows the whole back buffer in the device window. With interval ONE (and
// DEFAULT, its equal) at most one frame is shown per refresh: a Present in a
// refresh period that has shown a frame already first sleeps until the next
// boundary (pacing.h); the first frame, and one after a stall, show at once.
// IMMEDIATE always shows at once.
HRESULT Device::Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                        const RGNDATA* pDirtyRegion) {
    if (inScene_) return D3DERR_INVALIDCALL;
    if (pSourceRect != nullptr || pDestRect != nullptr || hDestWindowOverride != nullptr ||
        pDirtyRegion != nullptr) {
        return D3DERR_INVALIDCALL;  // only a COPY swap chain takes these
    }
    flush();
    if (presentInterval_ != D3DPRESENT_INTERVAL_IMMEDIATE) {
        const std::uint64_t now = os::nowMicroseconds();
        std::uint64_t period = refreshPeriod(now, refreshHz_);
        if (period < shownPeriod_) {
            // A frame was shown in this period already: wait for the next.
            os::sleepMicroseconds(refreshBoundary(shownPeriod_, refreshHz_) - now);
            period = shownPeriod_;
        }
        shownPeriod_ = period + 1;
    }
    int rowCount = 0;
    const frame::RowRange* rows = frame_->changedRows(&rowCount);
    changedRows_.clear();
    for (int i = 0; i < rowCount; ++i) changedRows_.push_back({rows[i].top, rows[i].bottom});
    const os::RowRange* changed = rows != nullptr ? changedRows_.data() : nullptr;
    os::present(backStore_.pixels.data(), static_cast<int>(backStore_.width),
                static_cast<int>(backStore_.height), static_cast<int>(backStore_.width), changed,
                static_cast<int>(changedRows_.size()));
    discardNoise_.scribble(&backStore_.pixels);
    return D3D_OK;
}

}  // namespace d3d9
