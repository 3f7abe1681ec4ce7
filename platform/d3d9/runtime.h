// The software Direct3D 9 runtime: the objects behind the interfaces of
// d3d9.h. Internal to platform/d3d9.
//
// Reference counting follows the platform: every object made by a call starts
// with one reference and is freed when Release brings it to zero. Resources
// keep their device alive, and the device keeps its Direct3D object alive.
// Surfaces that belong to a container (the back buffer to its device, a
// texture level to its texture) are never freed on their own: while the
// application holds references to one, the surface holds one reference on
// its container.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <vector>

#include "raster/raster.h"

namespace d3d9 {

// ---- Bookkeeping ------------------------------------------------------------------
// Every object of the runtime counts itself in and out (see counters.h).
void countObject(int delta);

// The reference count of an object that is deleted when its last reference
// goes: every object of the runtime but the surfaces, whose count also
// decides about their container.
template <class Interface>
class Counted : public Interface {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

private:
    ULONG refs_ = 1;
};

// Largest side of a surface or texture, and largest vertex buffer: requests
// beyond these fail instead of exhausting memory.
constexpr UINT kMaxSurfaceSide = 16384;
constexpr UINT kMaxBufferBytes = 256u << 20;

class Device;

// ---- Surface ------------------------------------------------------------------------
// A number no pixel store has had before (see PixelStore::version).
std::uint64_t newContentVersion();

// 32-bit pixels 0xAARRGGBB, rows top to bottom, pitch in pixels.
struct PixelStore {
    UINT width = 0;
    UINT height = 0;
    std::vector<std::uint32_t> pixels;
    // Changes whenever the pixels may change (made, locked, written by a
    // copy), so that a drawing that read them can tell they are the same.
    std::uint64_t version = newContentVersion();

    void resize(UINT w, UINT h) {
        width = w;
        height = h;
        pixels.assign(static_cast<std::size_t>(w) * h, 0u);
        touch();
    }
    void touch() { version = newContentVersion(); }
    raster::ColorTarget target() {
        return {pixels.data(), static_cast<int>(width), static_cast<int>(height),
                static_cast<int>(width)};
    }
};

class Surface final : public IDirect3DSurface9 {
public:
    // A surface of its own (offscreen plain): one reference, holds the device.
    Surface(Device* device, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, DWORD usage);
    // A surface inside a container (back buffer, texture level) whose storage
    // the container owns: no reference until the application takes one.
    Surface(Device* device, IUnknown* container, PixelStore* store, D3DFORMAT format,
            D3DPOOL pool, DWORD usage, bool lockable);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* pDesc) override;
    HRESULT LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override;
    HRESULT UnlockRect() override;

    Device* device() const { return device_; }
    PixelStore& store() { return *store_; }
    D3DFORMAT format() const { return format_; }
    D3DPOOL pool() const { return pool_; }
    bool isRenderTarget() const { return (usage_ & D3DUSAGE_RENDERTARGET) != 0; }
    bool locked() const { return locked_; }

    ~Surface() override;

private:
    Device* device_;
    IUnknown* container_;  // null for a surface of its own
    PixelStore own_;
    PixelStore* store_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    DWORD usage_;
    ULONG refs_;
    bool lockable_;
    bool locked_ = false;
};

// ---- Texture ------------------------------------------------------------------------
class Texture final : public Counted<IDirect3DTexture9> {
public:
    Texture(Device* device, UINT width, UINT height, UINT levels, D3DFORMAT format, D3DPOOL pool,
            DWORD usage);

    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
    HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override;
    HRESULT GetSurfaceLevel(UINT Level, IDirect3DSurface9** ppSurfaceLevel) override;
    HRESULT LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                     DWORD Flags) override;
    HRESULT UnlockRect(UINT Level) override;

    Device* device() const { return device_; }
    // Level 0 as the rasterizer reads it.
    const raster::Texture& rasterTexture() const { return raster_; }

    ~Texture() override;

private:
    struct Level {
        PixelStore store;
        Surface* surface = nullptr;  // made on first GetSurfaceLevel
    };
    Device* device_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    DWORD usage_;
    std::vector<Level> levels_;
    raster::Texture raster_;
};

// ---- Vertex buffer ------------------------------------------------------------------
class VertexBuffer final : public Counted<IDirect3DVertexBuffer9> {
public:
    VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);

    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) override;
    HRESULT Unlock() override;

    Device* device() const { return device_; }
    const std::vector<std::uint8_t>& bytes() const { return data_; }

    ~VertexBuffer() override;

private:
    Device* device_;
    std::vector<std::uint8_t> data_;
    int locks_ = 0;
};

// True for the two colour formats every surface and texture of this runtime uses.
inline bool isColorFormat(D3DFORMAT f) { return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8; }

// Validates an optional lock rectangle against a size; fills *out (null: whole).
bool lockArea(const RECT* rect, UINT width, UINT height, RECT* out);

}  // namespace d3d9
