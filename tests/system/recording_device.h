// A Direct3D 9 device double for the system's tests: records every call with
// its arguments as one line of text, keeps the matrices, light and material
// it was given, fails a named call on request, and hands out fake objects
// whose releases are logged. States, transforms and primitive types appear
// in the log by name ("SetRenderState(D3DRS_CULLMODE,D3DCULL_NONE)"); tests
// build their expected lines with the same functions.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testing_device {

// ---- Names for the log ----------------------------------------------------------
namespace naming {

// Makes a case label that returns the constant's own spelling. The # operator takes its argument
// unexpanded, so constants that are macros themselves, such as D3DTS_WORLD, still appear by name.
// Each use returns, so no break is needed.
#define QUOREL_NAME(constant) \
    case constant:            \
        return #constant

inline std::string number(DWORD value) { return std::to_string(value); }

// The buffer needs 11 characters: the prefix, eight digits and the terminator. The cast makes the
// argument match %X, since DWORD is an unsigned long on Windows.
inline std::string hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", unsigned(value));
    return text;
}

// Only 0 and 1 get a name. Another nonzero value keeps its number, so a test expecting TRUE does
// not accept a 2.
inline std::string boolean(DWORD value) {
    return value == FALSE ? "FALSE" : value == TRUE ? "TRUE" : number(value);
}

// A float state's value: its bits, which the device takes unchanged, and the
// number they hold.
inline std::string floatBits(DWORD value) {
    // Copies the bits without converting the number: 0x3F800000 becomes "0x3F800000(1)". The
    // hexadecimal part keeps apart values that %g would round to the same text.
    float f = 0;
    std::memcpy(&f, &value, sizeof(f));
    char text[48];
    std::snprintf(text, sizeof(text), "0x%08X(%g)", unsigned(value), double(f));
    return text;
}

// As in the other lookups here, a value without a listed name is logged as its number, so an
// unexpected argument shows up in the log without stopping the test.
inline std::string cull(DWORD value) {
    switch (value) {
        QUOREL_NAME(D3DCULL_NONE);
        QUOREL_NAME(D3DCULL_CW);
        QUOREL_NAME(D3DCULL_CCW);
        default:
            return number(value);
    }
}

// D3DRS_ZENABLE takes an enumeration and not a plain BOOL, so 1 is logged as D3DZB_TRUE and not as
// TRUE.
inline std::string depthBuffer(DWORD value) {
    switch (value) {
        QUOREL_NAME(D3DZB_FALSE);
        QUOREL_NAME(D3DZB_TRUE);
        default:
            return number(value);
    }
}

// Serves the source and the destination factor. A factor that is not listed, such as
// D3DBLEND_DESTALPHA, appears as its number, 7.
inline std::string blend(DWORD value) {
    switch (value) {
        QUOREL_NAME(D3DBLEND_ZERO);
        QUOREL_NAME(D3DBLEND_ONE);
        QUOREL_NAME(D3DBLEND_SRCCOLOR);
        QUOREL_NAME(D3DBLEND_INVSRCCOLOR);
        QUOREL_NAME(D3DBLEND_SRCALPHA);
        QUOREL_NAME(D3DBLEND_INVSRCALPHA);
        default:
            return number(value);
    }
}

// Serves the depth and the alpha comparison. The eight functions have the values 1 to 8, so a 0
// falls through to the number.
inline std::string compare(DWORD value) {
    switch (value) {
        QUOREL_NAME(D3DCMP_NEVER);
        QUOREL_NAME(D3DCMP_LESS);
        QUOREL_NAME(D3DCMP_EQUAL);
        QUOREL_NAME(D3DCMP_LESSEQUAL);
        QUOREL_NAME(D3DCMP_GREATER);
        QUOREL_NAME(D3DCMP_NOTEQUAL);
        QUOREL_NAME(D3DCMP_GREATEREQUAL);
        QUOREL_NAME(D3DCMP_ALWAYS);
        default:
            return number(value);
    }
}

inline std::string fogMode(DWORD value) {
    switch (value) {
        QUOREL_NAME(D3DFOG_NONE);
        QUOREL_NAME(D3DFOG_EXP);
        QUOREL_NAME(D3DFOG_EXP2);
        QUOREL_NAME(D3DFOG_LINEAR);
        default:
            return number(value);
    }
}

inline std::string materialSource(DWORD value) {
    switch (value) {
        QUOREL_NAME(D3DMCS_MATERIAL);
        QUOREL_NAME(D3DMCS_COLOR1);
        QUOREL_NAME(D3DMCS_COLOR2);
        default:
            return number(value);
    }
}

// A state without an entry is still told apart by its number: D3DRS_FILLMODE gives "D3DRS_8". A
// state added here usually needs a case in renderStateValue as well, or its value is logged in
// decimal.
inline std::string renderStateName(D3DRENDERSTATETYPE state) {
    switch (state) {
        QUOREL_NAME(D3DRS_ZENABLE);
        QUOREL_NAME(D3DRS_ZWRITEENABLE);
        QUOREL_NAME(D3DRS_ALPHATESTENABLE);
        QUOREL_NAME(D3DRS_SRCBLEND);
        QUOREL_NAME(D3DRS_DESTBLEND);
        QUOREL_NAME(D3DRS_CULLMODE);
        QUOREL_NAME(D3DRS_ZFUNC);
        QUOREL_NAME(D3DRS_ALPHAREF);
        QUOREL_NAME(D3DRS_ALPHAFUNC);
        QUOREL_NAME(D3DRS_ALPHABLENDENABLE);
        QUOREL_NAME(D3DRS_FOGENABLE);
        QUOREL_NAME(D3DRS_SPECULARENABLE);
        QUOREL_NAME(D3DRS_FOGCOLOR);
        QUOREL_NAME(D3DRS_FOGTABLEMODE);
        QUOREL_NAME(D3DRS_FOGSTART);
        QUOREL_NAME(D3DRS_FOGEND);
        QUOREL_NAME(D3DRS_FOGDENSITY);
        QUOREL_NAME(D3DRS_LIGHTING);
        QUOREL_NAME(D3DRS_AMBIENT);
        QUOREL_NAME(D3DRS_FOGVERTEXMODE);
        QUOREL_NAME(D3DRS_COLORVERTEX);
        QUOREL_NAME(D3DRS_DIFFUSEMATERIALSOURCE);
        QUOREL_NAME(D3DRS_AMBIENTMATERIALSOURCE);
        default:
            return "D3DRS_" + number(DWORD(state));
    }
}

// The state decides how the number is read: 1 is D3DZB_TRUE for D3DRS_ZENABLE, D3DCULL_NONE for
// D3DRS_CULLMODE, D3DBLEND_ZERO for D3DRS_SRCBLEND and TRUE for D3DRS_FOGENABLE.
inline std::string renderStateValue(D3DRENDERSTATETYPE state, DWORD value) {
    switch (state) {
        case D3DRS_ZENABLE:
            return depthBuffer(value);
        case D3DRS_CULLMODE:
            return cull(value);
        case D3DRS_SRCBLEND:
        case D3DRS_DESTBLEND:
            return blend(value);
        case D3DRS_ZFUNC:
        case D3DRS_ALPHAFUNC:
            return compare(value);
        case D3DRS_FOGTABLEMODE:
        case D3DRS_FOGVERTEXMODE:
            return fogMode(value);
        case D3DRS_DIFFUSEMATERIALSOURCE:
        case D3DRS_AMBIENTMATERIALSOURCE:
            return materialSource(value);
        // Colours are packed as ARGB, two hexadecimal digits to a channel, so this form lets a
        // wrong channel be seen directly.
        case D3DRS_FOGCOLOR:
        case D3DRS_AMBIENT:
            return hex(value);
        // SetRenderState takes a DWORD, so these states carry the bit pattern of a float; in
        // decimal it would be unreadable.
        case D3DRS_FOGSTART:
        case D3DRS_FOGEND:
        case D3DRS_FOGDENSITY:
            return floatBits(value);
        case D3DRS_ZWRITEENABLE:
        case D3DRS_ALPHATESTENABLE:
        case D3DRS_ALPHABLENDENABLE:
        case D3DRS_FOGENABLE:
        case D3DRS_SPECULARENABLE:
        case D3DRS_LIGHTING:
        case D3DRS_COLORVERTEX:
            return boolean(value);
        // D3DRS_ALPHAREF ends up here too: its name is listed, but its value is a plain number.
        default:
            return number(value);
    }
}

inline std::string stageStateName(D3DTEXTURESTAGESTATETYPE type) {
    switch (type) {
        QUOREL_NAME(D3DTSS_COLOROP);
        QUOREL_NAME(D3DTSS_COLORARG1);
        QUOREL_NAME(D3DTSS_COLORARG2);
        QUOREL_NAME(D3DTSS_ALPHAOP);
        QUOREL_NAME(D3DTSS_ALPHAARG1);
        QUOREL_NAME(D3DTSS_ALPHAARG2);
        default:
            return "D3DTSS_" + number(DWORD(type));
    }
}

// Operations and arguments share small numbers, so the type must be looked at first: 2 is
// D3DTOP_SELECTARG1 for an operation but D3DTA_TEXTURE for an argument.
inline std::string stageStateValue(D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    switch (type) {
        case D3DTSS_COLOROP:
        case D3DTSS_ALPHAOP:
            // Each path through this inner switch returns, its default included, so control cannot
            // run on into the argument cases below.
            switch (value) {
                QUOREL_NAME(D3DTOP_DISABLE);
                QUOREL_NAME(D3DTOP_SELECTARG1);
                QUOREL_NAME(D3DTOP_SELECTARG2);
                QUOREL_NAME(D3DTOP_MODULATE);
                default:
                    return number(value);
            }
        case D3DTSS_COLORARG1:
        case D3DTSS_COLORARG2:
        case D3DTSS_ALPHAARG1:
        case D3DTSS_ALPHAARG2:
            // The whole value is compared, so an argument combined with a modifier flag such as
            // D3DTA_COMPLEMENT matches no name and is logged as a number.
            switch (value) {
                QUOREL_NAME(D3DTA_DIFFUSE);
                QUOREL_NAME(D3DTA_CURRENT);
                QUOREL_NAME(D3DTA_TEXTURE);
                default:
                    return number(value);
            }
        default:
            return number(value);
    }
}

inline std::string transformName(D3DTRANSFORMSTATETYPE state) {
    // D3DTS_WORLD is a macro for the value 256 and not an enumerator of the type, so the switch
    // runs on the plain integer.
    switch (DWORD(state)) {
        QUOREL_NAME(D3DTS_VIEW);
        QUOREL_NAME(D3DTS_PROJECTION);
        QUOREL_NAME(D3DTS_WORLD);
        default:
            return number(DWORD(state));
    }
}

inline std::string primitiveName(D3DPRIMITIVETYPE type) {
    switch (type) {
        QUOREL_NAME(D3DPT_TRIANGLELIST);
        QUOREL_NAME(D3DPT_TRIANGLESTRIP);
        QUOREL_NAME(D3DPT_TRIANGLEFAN);
        default:
            return number(DWORD(type));
    }
}

#undef QUOREL_NAME

}  // namespace naming

// The log lines of the named calls, for the device and for expectations.
inline std::string renderState(D3DRENDERSTATETYPE state, DWORD value) {
    // Gives for example "SetRenderState(D3DRS_FOGENABLE,TRUE)". The value must not contain a
    // comma: the frame replay in the object tests cuts at the last comma to find which state a
    // line sets.
    return "SetRenderState(" + naming::renderStateName(state) + "," + naming::renderStateValue(state, value) + ")";
}
inline std::string stageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    return "SetTextureStageState(" + std::to_string(stage) + "," + naming::stageStateName(type) + "," +
           naming::stageStateValue(type, value) + ")";
}
// The line names only the kind of transform. The matrix itself is kept in the device's transforms
// list.
inline std::string setTransform(D3DTRANSFORMSTATETYPE state) {
    return "SetTransform(" + naming::transformName(state) + ")";
}
// The count is in primitives, not vertices: the cube's 36 vertices are drawn with a count of 12.
inline std::string drawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) {
    return "DrawPrimitive(" + naming::primitiveName(type) + "," + std::to_string(start) + "," +
           std::to_string(count) + ")";
}

// Shared by a device and the objects it made: the log of releases.
struct ReleaseLog {
    // Gets one entry per Release call, in call order, whether or not that call destroyed the
    // object.
    std::vector<std::string> names;
};

// Reference-counted base of the fakes. An object starts with one reference, which belongs to
// whoever asked for it, and deletes itself when the count reaches 0, so it must be created with
// new. The destructor overrides that of Interface, which must therefore be virtual; this is what
// lets the delete below destroy the derived object completely.
template <typename Interface>
class FakeObject : public Interface {
public:
    FakeObject(std::string name, std::shared_ptr<ReleaseLog> log) : name_(std::move(name)), log_(std::move(log)) {}
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        // The name is copied into the log before the object can be destroyed, because name_ goes
        // with it. An object made without a log simply records nothing.
        if (log_) log_->names.push_back(name_);
        // The count is kept in a local, since the member may no longer be read after the delete.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    const std::string& name() const { return name_; }

protected:
    ~FakeObject() override = default;

private:
    std::string name_;
    // Shared, so objects that outlive the device can still log their release, and a test can read
    // the log when they are all gone.
    std::shared_ptr<ReleaseLog> log_;
    ULONG references_ = 1;
};

// Adds to FakeObject the one method that the texture, surface and vertex buffer fakes answer
// alike. GetDevice reports E_NOTIMPL and leaves the caller's pointer unset.
template <typename Interface>
class FakeResource : public FakeObject<Interface> {
public:
    using FakeObject<Interface>::FakeObject;
    HRESULT GetDevice(IDirect3DDevice9**) override { return E_NOTIMPL; }
};

// A texture with real memory for every level, so that the bitmap loader can
// fill it; the sizes halve from level to level down to 1.
class FakeTexture : public FakeResource<IDirect3DTexture9> {
public:
    // Levels start out as zeros. There must be at least one before texel, width or height is
    // called, because they read level 0 unchecked.
    FakeTexture(std::string name, std::shared_ptr<ReleaseLog> log, UINT width = 1, UINT height = 1, UINT levels = 1,
                D3DFORMAT format = D3DFMT_A8R8G8B8)
        : FakeResource(std::move(name), std::move(log)), format_(format) {
        for (UINT i = 0; i < levels; ++i) {
            sizes_.push_back({width, height});
            texels.emplace_back(std::size_t(width) * height, 0u);
            // Each side halves on its own and stops at 1: a 4 by 1 texture with three levels gets
            // 4 by 1, 2 by 1 and 1 by 1.
            width = width > 1 ? width / 2 : 1;
            height = height > 1 ? height / 2 : 1;
        }
    }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return DWORD(sizes_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
        if (desc == nullptr || level >= sizes_.size()) return D3DERR_INVALIDCALL;
        // Fields not set below read as zero instead of keeping what the caller had there.
        std::memset(desc, 0, sizeof(*desc));
        desc->Format = format_;
        desc->Type = D3DRTYPE_SURFACE;
        desc->Pool = D3DPOOL_MANAGED;
        desc->Width = sizes_[level].first;
        desc->Height = sizes_[level].second;
        return D3D_OK;
    }
    HRESULT GetSurfaceLevel(UINT, IDirect3DSurface9**) override { return E_NOTIMPL; }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) override {
        // Only a whole level can be locked: a rectangle is refused, even one that covers the
        // level.
        if (locked == nullptr || rect != nullptr || level >= sizes_.size()) return D3DERR_INVALIDCALL;
        // Texels are stored as 32-bit values, so a row takes four bytes per texel, 16 for a width
        // of 4, with no padding at its end. Writes through pBits go straight into texels, which is
        // why UnlockRect has nothing to copy.
        locked->Pitch = INT(sizes_[level].first * 4);
        locked->pBits = texels[level].data();
        return D3D_OK;
    }
    HRESULT UnlockRect(UINT level) override { return level < sizes_.size() ? D3D_OK : D3DERR_INVALIDCALL; }
    // Reads level 0, row by row from the top: with a width of 4, the texel at x 1, y 2 is entry 9.
    // The coordinates are not checked.
    std::uint32_t texel(UINT x, UINT y) const { return texels[0][std::size_t(y) * sizes_[0].first + x]; }
    UINT width() const { return sizes_[0].first; }
    UINT height() const { return sizes_[0].second; }

    std::vector<std::vector<std::uint32_t>> texels;  // ARGB, per level

private:
    D3DFORMAT format_;
    // Width and height of each level, filled in step with texels, so one index serves both.
    std::vector<std::pair<UINT, UINT>> sizes_;
};

// An X8R8G8B8 surface with real memory.
class FakeSurface : public FakeResource<IDirect3DSurface9> {
public:
    FakeSurface(std::string name, std::shared_ptr<ReleaseLog> log, UINT width, UINT height)
        : FakeResource(std::move(name), std::move(log)), width_(width), height_(height),
          pixels_(std::size_t(width) * height) {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override {
        if (desc == nullptr) return D3DERR_INVALIDCALL;
        std::memset(desc, 0, sizeof(*desc));
        desc->Format = D3DFMT_X8R8G8B8;
        desc->Type = D3DRTYPE_SURFACE;
        desc->Pool = D3DPOOL_DEFAULT;
        desc->Width = width_;
        desc->Height = height_;
        return D3D_OK;
    }
    // Unlike the texture, a surface accepts a rectangle; a null one means the whole surface.
    // Empty, inverted or overhanging rectangles are refused.
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD) override {
        if (locked == nullptr) return D3DERR_INVALIDCALL;
        RECT whole = {0, 0, LONG(width_), LONG(height_)};
        if (rect == nullptr) rect = &whole;
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
            rect->right > LONG(width_) || rect->bottom > LONG(height_))
            return D3DERR_INVALIDCALL;
        // The pitch stays that of the whole surface even for a partial lock, because the rows of
        // the rectangle lie that far apart in memory.
        locked->Pitch = INT(width_ * 4);
        // Points at the rectangle's first pixel: on a surface 10 wide, left 3 and top 2 give entry
        // 2 * 10 + 3 = 23.
        locked->pBits = pixels_.data() + std::size_t(rect->top) * width_ + rect->left;
        // Refused locks have returned by now, so they are not counted.
        ++locks;
        return D3D_OK;
    }
    HRESULT UnlockRect() override { return D3D_OK; }
    std::uint32_t pixel(UINT x, UINT y) const { return pixels_[std::size_t(y) * width_ + x]; }
    int locks = 0;  // how often the surface was written through LockRect

private:
    UINT width_, height_;
    std::vector<std::uint32_t> pixels_;
};

// A vertex buffer with real bytes, which lets tests read back what was stored. The fill value
// makes bytes that nobody wrote stand out, and whether its lock fails is fixed at construction.
class FakeVertexBuffer : public FakeResource<IDirect3DVertexBuffer9> {
public:
    FakeVertexBuffer(std::string name, std::shared_ptr<ReleaseLog> log, UINT length, bool failLock)
        : FakeResource(std::move(name), std::move(log)), bytes(length, 0xCD), failLock_(failLock) {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD) override {
        // Accepts only offset 0 with size 0, which in Direct3D means the whole buffer.
        if (failLock_ || data == nullptr || offset != 0 || size != 0) return D3DERR_INVALIDCALL;
        *data = bytes.data();
        // Set when the lock is granted, not when bytes change, so a refused lock leaves it false.
        written = true;
        return D3D_OK;
    }
    HRESULT Unlock() override { return D3D_OK; }
    std::vector<std::uint8_t> bytes;  // 0xCD until written
    bool written = false;

private:
    bool failLock_;
};

// The device methods pass their text to record, which logs the call and decides its result. The
// ones that create objects return early on failure, with the log line written but the output
// pointer untouched; on success the new object's one reference belongs to the caller. Matrices,
// lights, materials and rectangles are copied, because the caller's own may be gone when the test
// looks.
class RecordingDevice : public FakeObject<IDirect3DDevice9> {
public:
    // The same log goes to the base class, for the device's own releases, and to the objects it
    // makes. A test that passes in a log can still read it after the device has deleted itself.
    explicit RecordingDevice(std::shared_ptr<ReleaseLog> log = std::make_shared<ReleaseLog>())
        : FakeObject("device", log), releases(log) {}

    // The call named fails (D3DERR_INVALIDCALL) when it is made for the
    // nth time, counting from 1. "LockVertexBuffer" fails a buffer's Lock.
    void failCall(const std::string& name, int nth) { failures_[name] = nth; }

    // Names objects for the log; unknown pointers show as "?", null as "null".
    void nameObject(const void* object, const std::string& name) { names_[object] = name; }
    // Looks up by address, and a later nameObject for the same address replaces the name. That
    // affects only the call log: the release log uses the name given when the object was built.
    std::string nameOf(const void* object) const {
        if (object == nullptr) return "null";
        auto it = names_.find(object);
        return it == names_.end() ? "?" : it->second;
    }

    // Only the calls whose text starts with one of the prefixes.
    std::vector<std::string> callsStartingWith(const std::vector<std::string>& prefixes) const {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            for (const std::string& p : prefixes)
                if (c.compare(0, p.size(), p) == 0) {
                    out.push_back(c);
                    // Without this, a call that matches two prefixes would be listed twice.
                    break;
                }
        return out;
    }

    // The calls and transforms must be emptied together, because the frame replay pairs them by
    // position. Call counts, requested failures, names, stretch rectangles, releases and the
    // object lists stay, so the number given to failCall keeps counting from the device's creation
    // and not from here.
    void clearLog() {
        calls.clear();
        transforms.clear();
        lights.clear();
        materials.clear();
    }

    // The size of the back buffer GetBackBuffer hands out.
    UINT backBufferWidth = 792;
    UINT backBufferHeight = 566;

    std::vector<std::string> calls;
    // One entry per SetTransform call, in call order, with the state first so that world matrices
    // can be told from the view and projection.
    std::vector<std::pair<D3DTRANSFORMSTATETYPE, D3DMATRIX>> transforms;
    std::vector<D3DLIGHT9> lights;
    std::vector<D3DMATERIAL9> materials;
    // Null rectangles add no entry, so an index matches a StretchRect call only if the earlier
    // calls all passed one.
    std::vector<RECT> stretchSources, stretchDestinations;
    std::shared_ptr<ReleaseLog> releases;

    // ---- IDirect3DDevice9 ----
    HRESULT TestCooperativeLevel() override { return record("TestCooperativeLevel()"); }
    HRESULT GetBackBuffer(UINT chain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) override {
        // Logged before anything is created, so a refused call still shows in the log.
        const HRESULT hr = record("GetBackBuffer(" + args({chain, index, DWORD(type)}) + ")");
        if (FAILED(hr)) return hr;
        *out = new FakeSurface("backBuffer", releases, backBufferWidth, backBufferHeight);
        nameObject(*out, "backBuffer");
        return hr;
    }
    // Textures are named "texture1", "texture2", ... in creation order.
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** out, HANDLE* shared) override {
        const HRESULT hr = record("CreateTexture(" + args({width, height, levels, usage, DWORD(format), DWORD(pool)}) +
                                  (shared == nullptr ? ",null)" : ",handle)"));
        if (FAILED(hr)) return hr;
        // Counts the textures that were made, so a refused creation uses up no number and the next
        // success takes it.
        const std::string name = "texture" + std::to_string(textures.size() + 1);
        auto* texture = new FakeTexture(name, releases, width, height, levels, format);
        nameObject(texture, name);
        textures.push_back(texture);
        *out = texture;
        return hr;
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** out,
                               HANDLE* shared) override {
        const HRESULT hr = record("CreateVertexBuffer(" + args({length, usage, fvf, DWORD(pool)}) +
                                  (shared == nullptr ? ",null)" : ",handle)"));
        if (FAILED(hr)) return hr;
        // Locks are numbered by buffer made, not by Lock call: the second buffer created is lock 2
        // even if the first was never locked. A refused creation has returned already and takes no
        // number. The failure must be requested before the buffer is created.
        const int lockNumber = ++counts_["LockVertexBuffer"];
        auto it = failures_.find("LockVertexBuffer");
        const bool failLock = it != failures_.end() && it->second == lockNumber;
        // The name carries the size, so buffers of equal length look the same in the release log.
        auto* buffer = new FakeVertexBuffer("vertexBuffer" + std::to_string(length), releases, length, failLock);
        nameObject(buffer, "vertexBuffer" + std::to_string(length));
        buffers.push_back(buffer);
        *out = buffer;
        return hr;
    }
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** out, HANDLE* shared) override {
        const HRESULT hr = record("CreateOffscreenPlainSurface(" + args({width, height, DWORD(format), DWORD(pool)}) +
                                  (shared == nullptr ? ",null)" : ",handle)"));
        if (FAILED(hr)) return hr;
        *out = new FakeSurface("backgroundSurface", releases, width, height);
        nameObject(*out, "backgroundSurface");
        return hr;
    }
    // Only logs the call; no pixels are copied between the surfaces.
    HRESULT GetRenderTargetData(IDirect3DSurface9*, IDirect3DSurface9*) override {
        return record("GetRenderTargetData()");
    }
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override {
        // Kept before the call is recorded, so a StretchRect that is made to fail still leaves its
        // rectangles here.
        if (sourceRect) stretchSources.push_back(*sourceRect);
        if (destRect) stretchDestinations.push_back(*destRect);
        return record("StretchRect(" + nameOf(source) + "," + rect(sourceRect) + "," + nameOf(dest) + "," +
                      rect(destRect) + "," + std::to_string(int(filter)) + ")");
    }
    HRESULT BeginScene() override { return record("BeginScene()"); }
    HRESULT EndScene() override { return record("EndScene()"); }
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) override {
        char text[128];
        // Clearing target and depth to opaque black gives "Clear(0,null,3,0xFF000000,1,0)". The
        // rectangles themselves are not logged, only whether there were some.
        std::snprintf(text, sizeof(text), "Clear(%u,%s,%u,0x%08X,%g,%u)", unsigned(count), rects ? "rects" : "null",
                      unsigned(flags), unsigned(colour), double(z), unsigned(stencil));
        return record(text);
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
        // Stored even if the call is made to fail, which keeps this list in step with the log
        // lines. The matrix must not be null.
        transforms.emplace_back(state, *matrix);
        return record(setTransform(state));
    }
    // The getters here only log: they can report success but leave the caller's output as it was.
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return record("GetTransform()"); }
    HRESULT SetViewport(const D3DVIEWPORT9*) override { return record("SetViewport()"); }
    HRESULT GetViewport(D3DVIEWPORT9*) override { return record("GetViewport()"); }
    HRESULT SetMaterial(const D3DMATERIAL9* material) override {
        materials.push_back(*material);
        return record("SetMaterial()");
    }
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override {
        lights.push_back(*light);
        return record("SetLight(" + std::to_string(index) + ")");
    }
    HRESULT LightEnable(DWORD index, BOOL enable) override {
        return record("LightEnable(" + std::to_string(index) + "," + std::to_string(enable) + ")");
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        return record(renderState(state, value));
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return record("GetRenderState()"); }
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override {
        // The name is found by address, which works because the base interface shares its address
        // with the texture that was named.
        return record("SetTexture(" + std::to_string(stage) + "," + nameOf(texture) + ")");
    }
    HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override {
        return record("GetTextureStageState()");
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
        return record(stageState(stage, type, value));
    }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override {
        return record(drawPrimitive(type, start, count));
    }
    HRESULT SetFVF(DWORD fvf) override {
        char text[32];
        // Hexadecimal without leading zeros: 274 is logged as "SetFVF(0x112)".
        std::snprintf(text, sizeof(text), "SetFVF(0x%X)", unsigned(fvf));
        return record(text);
    }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override {
        return record("SetStreamSource(" + std::to_string(stream) + "," + nameOf(buffer) + "," +
                      args({offset, stride}) + ")");
    }
    HRESULT Present(const RECT* a, const RECT* b, HWND window, const RGNDATA* region) override {
        // Only the plain call with four nulls is spelled out; any other combination becomes
        // "Present(...)".
        const bool allNull = a == nullptr && b == nullptr && window == nullptr && region == nullptr;
        return record(allNull ? "Present(null,null,null,null)" : "Present(...)");
    }

    // Releasing an object does not remove it from these lists, so an entry may be used only while
    // somebody still holds a reference to that object.
    std::vector<FakeVertexBuffer*> buffers;  // in creation order; owned by whoever holds them
    std::vector<FakeTexture*> textures;      // likewise

private:
    static std::string args(const std::vector<DWORD>& values) {
        std::string s;
        // The comma goes before each value but the first, so {1152, 0, 274, 0} becomes
        // "1152,0,274,0" and an empty list gives an empty text.
        for (std::size_t i = 0; i < values.size(); ++i) s += (i ? "," : "") + std::to_string(values[i]);
        return s;
    }
    static std::string rect(const RECT* r) {
        if (r == nullptr) return "null";
        return "{" + std::to_string(r->left) + "," + std::to_string(r->top) + "," + std::to_string(r->right) + "," +
               std::to_string(r->bottom) + "}";
    }
    // Logs the call; fails it when its name's count reaches the requested one.
    HRESULT record(const std::string& text) {
        calls.push_back(text);
        // The text up to the bracket is the name that failCall must use, such as "SetFVF".
        const std::string name = text.substr(0, text.find('('));
        const int n = ++counts_[name];
        auto it = failures_.find(name);
        // The test is for equality, so only the nth call fails and later ones succeed again.
        // Failed calls count as well.
        return it != failures_.end() && it->second == n ? D3DERR_INVALIDCALL : D3D_OK;
    }

    // Holds one number per name: a second failCall for the same name replaces the first.
    std::map<std::string, int> failures_;
    // A missing name starts at 0, so the first call counts as 1. The entry "LockVertexBuffer" is
    // raised by CreateVertexBuffer, not by record.
    std::map<std::string, int> counts_;
    std::map<const void*, std::string> names_;
};

}  // namespace testing_device
