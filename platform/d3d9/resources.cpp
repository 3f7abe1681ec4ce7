// Surfaces, textures and vertex buffers of the software device.
#include "d3d9/device.h"
#include "d3d9/runtime.h"

namespace d3d9 {
namespace {

// GetDevice: one more reference on the device, handed out.
HRESULT handOut(Device* device, IDirect3DDevice9** out) {
    if (out == nullptr) return D3DERR_INVALIDCALL;
    // The caller owns this reference and gives it back with Release. Surfaces, textures and vertex
    // buffers all answer GetDevice through here.
    device->AddRef();
    *out = device;
    return D3D_OK;
}

}  // namespace

// ---- Surface ------------------------------------------------------------------------

Surface::Surface(Device* device, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                 DWORD usage)
    : device_(device), container_(nullptr), store_(&own_), format_(format), pool_(pool),
      usage_(usage), refs_(1), lockable_(true) {
    // A standalone surface owns its pixels in own_, starts with the creator's one reference and
    // holds the device until it is destroyed.
    own_.resize(width, height);
    device_->AddRef();
    countObject(1);
}

// A view of pixels that the container owns. It starts at zero references and takes none on the
// device, so a cached but unused surface keeps nothing alive.
Surface::Surface(Device* device, IUnknown* container, PixelStore* store, D3DFORMAT format,
                 D3DPOOL pool, DWORD usage, bool lockable)
    : device_(device), container_(container), store_(store), format_(format), pool_(pool),
      usage_(usage), refs_(0), lockable_(lockable) {}

Surface::~Surface() {
    // Undoes what the standalone constructor did. The device is released last, since that may free
    // it and flush still needs it.
    if (container_ == nullptr) {
        device_->flush();  // a recorded copy may read this surface
        countObject(-1);
        device_->Release();
    }
}

ULONG Surface::AddRef() {
    // Only the step from 0 to 1 reaches the container: three AddRefs from zero leave refs_ at 3
    // and the container just one higher.
    if (refs_++ == 0 && container_ != nullptr) container_->AddRef();
    return refs_;
}

ULONG Surface::Release() {
    if (refs_ == 0) return 0;  // a contained surface nobody holds: nothing to give back
    // Kept in a local because either branch below may destroy this object, after which refs_ can
    // no longer be read.
    const ULONG left = --refs_;
    if (left == 0) {
        if (container_ != nullptr) {
            container_->Release();  // may free the container and this surface with it
        } else {
            delete this;
        }
    }
    return left;
}

HRESULT Surface::GetDevice(IDirect3DDevice9** ppDevice) {
    return handOut(device_, ppDevice);
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* pDesc) {
    if (pDesc == nullptr) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC d{};
    d.Format = format_;
    d.Type = D3DRTYPE_SURFACE;
    d.Usage = usage_;
    d.Pool = pool_;
    d.MultiSampleType = D3DMULTISAMPLE_NONE;
    d.MultiSampleQuality = 0;
    d.Width = store_->width;
    d.Height = store_->height;
    *pDesc = d;
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD) {
    // One lock at a time per surface, whichever rectangle it covers.
    if (pLockedRect == nullptr || !lockable_ || locked_) return D3DERR_INVALIDCALL;
    RECT area;
    if (!lockArea(pRect, store_->width, store_->height, &area)) return D3DERR_INVALIDCALL;
    // Done after the checks, so a refused lock does not force the frame's work. The flags are
    // ignored: every lock counts as a write.
    device_->prepareAccess(store_, true);
    locked_ = true;
    // The pitch is in bytes, at 4 per pixel whatever the format: a width of 256 gives 1024.
    pLockedRect->Pitch = static_cast<INT>(store_->width * 4);
    // Points at the first pixel of the locked area. With width 256, top 2 and left 10 that is
    // pixel 2 * 256 + 10 = 522.
    pLockedRect->pBits =
        store_->pixels.data() + static_cast<std::size_t>(area.top) * store_->width + area.left;
    return D3D_OK;
}

HRESULT Surface::UnlockRect() {
    if (!locked_) return D3DERR_INVALIDCALL;
    // The caller wrote straight into the store, so there is nothing to copy back.
    locked_ = false;
    return D3D_OK;
}

// ---- Texture ------------------------------------------------------------------------

Texture::Texture(Device* device, UINT width, UINT height, UINT levels, D3DFORMAT format,
                 D3DPOOL pool, DWORD usage)
    : device_(device), format_(format), pool_(pool), usage_(usage), levels_(levels) {
    UINT w = width;
    UINT h = height;
    // Each level halves the one before, rounding down but never below 1: 8x2 is followed by 4x1,
    // 2x1 and 1x1.
    for (Level& level : levels_) {
        level.store.resize(w, h);
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    // The rasterizer's view covers the top level only and points into its store, so levels_ must
    // hold at least one level and that store must not be resized later.
    const PixelStore& top = levels_[0].store;
    raster_.texels = top.pixels.data();
    raster_.width = static_cast<int>(top.width);
    raster_.height = static_cast<int>(top.height);
    raster_.pitch = static_cast<int>(top.width);
    raster_.hasAlpha = format == D3DFMT_A8R8G8B8;
    // The address is shared, not the value, so a later version is seen without touching raster_.
    raster_.version = &levels_[0].store.version;
    device_->AddRef();
    countObject(1);
}

Texture::~Texture() {
    // Plain delete is right here: a surface somebody held would hold this texture too, so none has
    // references left.
    for (Level& level : levels_) delete level.surface;
    // Must run while the texels still exist, as recorded draws may read them. The device's own
    // reference goes last.
    device_->unbind(this);
    countObject(-1);
    device_->Release();
}

HRESULT Texture::GetDevice(IDirect3DDevice9** ppDevice) {
    return handOut(device_, ppDevice);
}

HRESULT Texture::GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) {
    if (pDesc == nullptr || Level >= levels_.size()) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC d{};
    d.Format = format_;
    d.Type = D3DRTYPE_SURFACE;
    d.Usage = usage_;
    d.Pool = pool_;
    d.MultiSampleType = D3DMULTISAMPLE_NONE;
    d.Width = levels_[Level].store.width;
    d.Height = levels_[Level].store.height;
    *pDesc = d;
    return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(UINT Level, IDirect3DSurface9** ppSurfaceLevel) {
    if (ppSurfaceLevel == nullptr || Level >= levels_.size()) return D3DERR_INVALIDCALL;
    // The parameter Level hides the type of that name, hence the struct keyword.
    struct Level& level = levels_[Level];
    // Made on first request and then kept, so repeated calls for a level return the same object
    // and share its lock state.
    if (level.surface == nullptr) {
        level.surface = new Surface(device_, this, &level.store, format_, pool_, usage_, true);
    }
    // Lifts a new surface from zero to one reference, which in turn holds this texture for the
    // caller.
    level.surface->AddRef();
    *ppSurfaceLevel = level.surface;
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                          DWORD Flags) {
    if (Level >= levels_.size()) return D3DERR_INVALIDCALL;
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(GetSurfaceLevel(Level, &surface))) return D3DERR_INVALIDCALL;
    // Locking through the level's surface makes a lock taken here and one taken on the surface
    // itself exclude each other.
    const HRESULT hr = surface->LockRect(pLockedRect, pRect, Flags);
    // Drops only the temporary reference. The cached surface survives with its lock flag set,
    // which UnlockRect relies on.
    surface->Release();
    return hr;
}

HRESULT Texture::UnlockRect(UINT Level) {
    if (Level >= levels_.size() || levels_[Level].surface == nullptr) return D3DERR_INVALIDCALL;
    return levels_[Level].surface->UnlockRect();
}

// ---- Vertex buffer ------------------------------------------------------------------

VertexBuffer::VertexBuffer(Device* device, UINT length, DWORD, DWORD, D3DPOOL)
    : device_(device), data_(length, 0) {
    // Usage, vertex format and pool are ignored; the bytes start at zero.
    device_->AddRef();
    countObject(1);
}

VertexBuffer::~VertexBuffer() {
    // Recorded draws must be done with data_ before it is freed, and the device must outlive this
    // call.
    device_->unbind(this);
    countObject(-1);
    device_->Release();
}

HRESULT VertexBuffer::GetDevice(IDirect3DDevice9** ppDevice) {
    return handOut(device_, ppDevice);
}

// Offset and size 0 lock the whole buffer; size 0 with an offset locks to
// the end. Several locks may be open at once, as the platform allows.
HRESULT VertexBuffer::Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD) {
    if (ppbData == nullptr) return D3DERR_INVALIDCALL;
    const std::size_t length = data_.size();
    // An offset equal to the length is refused even with size 0, so a successful lock always
    // covers at least one byte.
    if (OffsetToLock >= length) return D3DERR_INVALIDCALL;
    // Subtracting, after the check above, cannot wrap as offset plus size could. With length 100
    // and offset 60, up to 40 bytes pass.
    if (SizeToLock != 0 && SizeToLock > length - OffsetToLock) return D3DERR_INVALIDCALL;
    ++locks_;
    *ppbData = data_.data() + OffsetToLock;
    return D3D_OK;
}

HRESULT VertexBuffer::Unlock() {
    if (locks_ == 0) return D3DERR_INVALIDCALL;
    // Locks are only counted, not matched to their ranges.
    --locks_;
    return D3D_OK;
}

}  // namespace d3d9
