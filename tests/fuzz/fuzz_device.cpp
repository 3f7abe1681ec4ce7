// Fuzz target: the software device driven by a random sequence of calls,
// valid and invalid (see device_ops.h for the format). The same calls go to
// a device that draws at once (the reference), to banded devices of one and
// three threads that keep the bands of rows which cannot have changed since
// they last drew them, and to a banded one that draws every band again
// (QUOREL_DEVICE_REUSE=0). An operation can replay the ones before it, so
// inputs hold runs of repeated and nearly repeated frames. Aborts when
// - a call returns anything but D3D_OK or D3DERR_INVALIDCALL (creation may
//   also run out of memory), or a different result on different devices;
// - a call this decoder makes invalid on purpose (a null out-parameter, a
//   draw outside a scene, a count with no rectangles, ...) is accepted;
// - a back buffer read back, locked or presented, or any surface at the end,
//   differs by one bit between the devices;
// - a device's window, updated only in the rows the device declared changed
//   at Present, does not show the frame presented;
// - a Direct3D object is left alive after the devices are released.
#include <d3d9.h>
#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/os_null.h"
#include "seams.h"
#include "tests/fuzz/device_ops.h"

namespace {

using namespace fuzzdevice;

// Bounds that keep one input to milliseconds under the sanitizers: operations
// read from the input, and operations run with the replayed ones.
constexpr int kMaxOps = 64;
// Counts operations that reach the step function, whether read or replayed; a replay code itself
// is not counted. One replay can ask for 16 operations four times, 64 runs, so two full replays
// use up the limit.
constexpr int kMaxRun = 128;
constexpr UINT kMaxBackWidth = 160, kMaxBackHeight = 120;
// Gives widths from 800 to 800 + 255 * 16 = 4880 with heights of 1 to 40, so a wide target stays
// small in pixels.
constexpr UINT kWideMin = 800, kWideStep = 16, kWideMaxHeight = 40;
// Sides are drawn from 0 to 64. Zero is kept in the range on purpose: the decoder then expects the
// creation to be refused.
constexpr UINT kMaxTextureSide = 64;
struct DeviceKind {
    int threads;  // 0: the reference, drawing at once
    bool reuse;   // keeps unchanged bands (banded devices only)
};
// The reference must stay at index 0: onEach, comparePixels and the Present operation take device
// 0 as the one the others are measured against, and the decoder asks it whether a slot is filled.
constexpr DeviceKind kDeviceKinds[] = {{0, false}, {1, true}, {3, true}, {1, false}};
constexpr int kDevices = sizeof kDeviceKinds / sizeof kDeviceKinds[0];

// Aborts, so that the fuzzer records the input. The operation number is -1 where the caller has
// none to give, as in the set-up or in pixelsOf.
[[noreturn]] void fail(const char* what, int op) {
    std::fprintf(stderr, "fuzz device: %s (operation %d)\n", what, op);
    std::abort();
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// State kept from one input to the next. baseObjects is the number of live Direct3D objects before
// an input makes its own, and run compares against it at the end.
struct Globals {
    HWND hwnd = nullptr;
    IDirect3D9* d3d = nullptr;
    int baseObjects = 0;
};

Globals* globals() {
    // The static initialiser runs once, on the first input, and its object is never freed. The
    // null backend is selected before the window and the Direct3D object are made, so both are
    // created with it in place.
    static Globals* g = [] {
        auto* s = new Globals;
        seams::useNullBackend();
        // Pixels after Present must stay comparable: no discard noise (which
        // would also turn reuse off).
        unsetenv("QUOREL_DISCARD_NOISE");
        // Present keeps each frame, and what a window updated only in the
        // rows declared changed shows.
        os::null::keepFrames(true);
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "FuzzDeviceClass";
        RegisterClassExA(&wc);
        s->hwnd = CreateWindowExA(WS_EX_LEFT, "FuzzDeviceClass", "Fuzz", WS_OVERLAPPEDWINDOW, 0, 0,
                                  800, 600, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        s->d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (s->hwnd == nullptr || s->d3d == nullptr) fail("no window or Direct3D object", -1);
        // Taken after Direct3DCreate9, so the interface kept in d3d is part of the base count and
        // is not reported as a leak.
        s->baseObjects = seams::liveD3DObjects();
        return s;
    }();
    return g;
}

// One device and the objects made on it; every device of an input gets the
// same calls.
struct Rig {
    // The device, the back buffer and each filled slot hold one counted reference. There is no
    // destructor: run releases them by hand, and copying a Rig would not add references.
    IDirect3DDevice9* device = nullptr;
    IDirect3DSurface9* back = nullptr;
    // Null marks an empty slot. Since onEach insists on equal results, a slot is filled on one
    // device exactly when it is filled on the others, which is why testing rigs[0] is enough
    // elsewhere.
    std::array<IDirect3DVertexBuffer9*, kSlots> buffers{};
    std::array<IDirect3DTexture9*, kSlots> textures{};
    std::array<IDirect3DSurface9*, kSlots> surfaces{};
    // What this device's own window shows (the null backend keeps one for
    // the process: swapped in for this device's presents).
    std::vector<std::uint32_t> shown;

    // Not a counted reference: valid while its owner (the device, a slot) is.
    IDirect3DSurface9* surface(int name) {
        // Maps one number range onto three kinds of surface: the back buffer, the offscreen slots
        // and level 0 of the texture slots. Deeper texture levels have no name here. An empty slot
        // gives null, which callers either skip or pass on as a call that must be refused.
        if (name == kBackBuffer) return back;
        if (name >= offscreen(0) && name < offscreen(kSlots)) return surfaces[name - offscreen(0)];
        if (name >= textureLevel(0) && name < textureLevel(kSlots)) {
            IDirect3DTexture9* t = textures[name - textureLevel(0)];
            IDirect3DSurface9* level = nullptr;
            if (t == nullptr || FAILED(t->GetSurfaceLevel(0, &level))) return nullptr;
            level->Release();  // the texture keeps the level
            return level;
        }
        return nullptr;
    }
};

// What every device agreed on so far: the model the decoder uses to know
// which calls must be refused.
struct Model {
    UINT width = 0, height = 0;
    bool depth = false, lockableBack = false;
    // Changed only after BeginScene or EndScene succeeded, so a refused call leaves the model in
    // step with the devices.
    bool inScene = false;
    // Indexed by surface name. For a texture it covers level 0 alone, and it is shared by the
    // texture operations and the surface operations, which can lock the same level by two routes.
    std::array<bool, kSurfaceNames> locked{};
    // Zero means that the slot holds no buffer; a real buffer is never that short, because a
    // creation of length 0 has to be refused.
    std::array<UINT, kSlots> bufferBytes{};
    std::array<UINT, kSlots> surfaceWidth{}, surfaceHeight{};
    // Meaningful only while the slot is filled: releasing a surface leaves the old entry behind,
    // so readers check the slot as well.
    std::array<D3DPOOL, kSlots> surfacePool{};
};

bool creationResult(HRESULT hr) { return hr == D3D_OK || hr == D3DERR_INVALIDCALL || hr == D3DERR_OUTOFVIDEOMEMORY; }

// Runs `call` on every device; checks the results agree, are allowed, and
// are refusals where the decoder made the call invalid.
template <typename Call>
HRESULT onEach(std::array<Rig, kDevices>& rigs, int op, bool mustFail, Call call, bool creation = false) {
    // The call runs on the devices in index order, and on the others even when the first one
    // refused it, so that their states stay alike. The Present operation relies on device 0 coming
    // first.
    const HRESULT first = call(rigs[0]);
    for (int i = 1; i < kDevices; ++i) {
        if (call(rigs[i]) != first) fail("results differ between thread counts", op);
    }
    if (!(creation ? creationResult(first) : first == D3D_OK || first == D3DERR_INVALIDCALL)) {
        fail("a result other than D3D_OK or D3DERR_INVALIDCALL", op);
    }
    // mustFail works one way. True demands D3DERR_INVALIDCALL, so even running out of memory is
    // then a failure; false claims nothing about success, and a refusal passes as long as the
    // devices agree on it.
    if (mustFail && first != D3DERR_INVALIDCALL) fail("an invalid call was accepted", op);
    return first;
}

// A surface's pixels, or the back buffer's through a system-memory copy.
std::vector<std::uint32_t> pixelsOf(Rig& rig, IDirect3DSurface9* surface, bool viaCopy) {
    // Returned empty when the surface is null, cannot be described or cannot be locked; see the
    // marker below for how that differs from a picture.
    std::vector<std::uint32_t> out;
    D3DSURFACE_DESC desc;
    if (surface == nullptr || FAILED(surface->GetDesc(&desc))) return out;
    IDirect3DSurface9* source = surface;
    IDirect3DSurface9* copy = nullptr;
    if (viaCopy) {
        // The copy has the same size and format because GetRenderTargetData needs a matching
        // target in system memory. Going through it also works for a back buffer made without the
        // lockable flag. A failure here aborts, so callers first make sure the back buffer is not
        // locked.
        if (FAILED(rig.device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                           D3DPOOL_SYSTEMMEM, &copy, nullptr)) ||
            FAILED(rig.device->GetRenderTargetData(surface, copy))) {
            fail("the back buffer cannot be read back", -1);
        }
        source = copy;
    }
    D3DLOCKED_RECT lr;
    if (SUCCEEDED(source->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
        // One extra word in front, set to 1, marks a successful read, so a surface that locked
        // never equals one that did not, whatever its size. A 2 by 3 surface gives 7 words, and
        // its row 1 starts at index 1 + 1 * 2 = 3.
        out.resize(std::size_t(desc.Width) * desc.Height + 1);
        out[0] = 1;
        for (UINT y = 0; y < desc.Height; ++y) {
            // Rows are copied one at a time because the pitch may be larger than Width * 4 and may
            // differ between devices; the bytes beyond the row are left out of the comparison.
            std::memcpy(&out[1 + std::size_t(y) * desc.Width],
                        static_cast<const std::uint8_t*>(lr.pBits) + std::size_t(y) * UINT(lr.Pitch),
                        desc.Width * 4);
        }
        source->UnlockRect();
    }
    // A copy left alive would keep the device's count above zero at the end and show up in the
    // count of live objects.
    if (copy != nullptr) copy->Release();
    return out;
}

void comparePixels(std::array<Rig, kDevices>& rigs, int name, int op) {
    // Two empty results compare equal, so a surface that no device could lock passes here. A
    // surface that some devices could lock and others could not is reported as a difference.
    const bool back = name == kBackBuffer;
    const std::vector<std::uint32_t> reference = pixelsOf(rigs[0], rigs[0].surface(name), back);
    for (int i = 1; i < kDevices; ++i) {
        if (pixelsOf(rigs[i], rigs[i].surface(name), back) != reference) {
            fail(back ? "back buffers differ between thread counts"
                      : "surfaces differ between thread counts",
                 op);
        }
    }
}

RECT readRect(Reader& in, bool* isNull) {
    // Mode 0 stands for a null rectangle, for which the returned coordinates are zeros. Callers
    // have to look at isNull before using the rectangle.
    const std::uint8_t mode = in.u8() % 3;
    *isNull = mode == 0;
    if (mode == 1) {  // small coordinates: mostly inside the surfaces here
        const LONG l = in.u8(), t = in.u8(), r = in.u8(), b = in.u8();
        return {l, t, r, b};
    }
    if (mode == 2) {
        // The casts make half of the values negative: 0xFFFF becomes -1. The four reads are
        // separate declarators, so they happen in the order left, top, right, bottom.
        const LONG l = std::int16_t(in.u16()), t = std::int16_t(in.u16());
        const LONG r = std::int16_t(in.u16()), b = std::int16_t(in.u16());
        return {l, t, r, b};
    }
    return {0, 0, 0, 0};
}

bool rectOutside(const RECT& r, UINT w, UINT h) {
    // Right and bottom are exclusive: {0, 0, 64, 64} fits a 64 by 64 surface. Empty and reversed
    // rectangles count as outside too, so {5, 5, 5, 9} must be refused although it lies within the
    // bounds.
    return r.left < 0 || r.top < 0 || r.right > LONG(w) || r.bottom > LONG(h) || r.left >= r.right ||
           r.top >= r.bottom;
}

// Fills the locked area from a seed: every pixel differs, alpha too.
void writePixels(const D3DLOCKED_RECT& lr, LONG width, LONG height, std::uint32_t seed) {
    for (LONG y = 0; y < height; ++y) {
        // The pitch is in bytes, hence the step through a byte pointer. pBits points at the corner
        // of the locked rectangle, so x and y start at 0 there and the width and height must be
        // those of the rectangle, not of the surface.
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(lr.pBits) + std::size_t(y) * UINT(lr.Pitch));
        // Multiplying by an odd constant is reversible modulo 2^32, so pixels whose mixed
        // coordinates differ keep different values. The pattern depends on the seed and the
        // position alone, which makes it the same on each device.
        for (LONG x = 0; x < width; ++x) row[x] = (seed ^ std::uint32_t(x * 0x9E3779B1u + y * 0x85EBCA77u)) * 0x27D4EB2Fu;
    }
}

D3DFORMAT pickFormat(std::uint8_t v) {
    // Of these formats the callers mark only D3DFMT_UNKNOWN as one that must be refused. For the
    // rest the devices just have to agree. Byte 7 gives 7 % 5 = 2, the unknown one.
    static const D3DFORMAT kFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_UNKNOWN, D3DFMT_R5G6B5,
                                         D3DFMT_D16};
    return kFormats[v % (sizeof kFormats / sizeof kFormats[0])];
}

// The value 4 lies outside the enumeration. The decoder does not demand a refusal for it, only the
// same answer from the devices.
D3DPOOL pickPool(std::uint8_t v) { return D3DPOOL(v % 5); }  // DEFAULT, MANAGED, SYSTEMMEM, SCRATCH, 4

DWORD readValue(Reader& in) {
    switch (in.u8() % 3) {
    case 0: return in.u8() % 16;  // the usual small enumerations and booleans
    case 1: {
        // Direct3D takes float states as the raw bits in a DWORD, so the value is copied, not
        // converted: 1.0f is passed as 0x3F800000.
        const float f = in.f();
        DWORD bits;
        std::memcpy(&bits, &f, 4);
        return bits;  // fog start, end, density, point sizes
    }
    default: return in.u32();
    }
}

// Runs one input: makes the devices from the first three bytes, decodes and replays operations on
// them, then gives back locks, compares the surfaces and releases everything. A mismatch aborts at
// once; returning means that nothing was found.
void run(const std::uint8_t* data, std::size_t size) {
    Globals* g = globals();
    Reader in(data, size);
    Model m;
    // The declarators are evaluated in order, so the first byte is the width, the second the
    // height and the third the flags. Bit 0 set means no depth buffer, bit 1 a lockable back
    // buffer, bit 2 a wide target.
    const std::uint8_t widthByte = in.u8(), heightByte = in.u8(), flags = in.u8();
    m.depth = (flags & 1) == 0;
    m.lockableBack = (flags & 2) != 0;
    if ((flags & 4) == 0) {
        m.width = 1 + widthByte % kMaxBackWidth;
        m.height = 1 + heightByte % kMaxBackHeight;
    } else {
        // Wide and low: the bands of a wide target hold fewer rows.
        m.width = kWideMin + widthByte * kWideStep;
        m.height = 1 + heightByte % kWideMaxHeight;
    }

    std::array<Rig, kDevices> rigs;
    for (int i = 0; i < kDevices; ++i) {
        // Both variables are set again before each CreateDevice and keep the last pair afterwards,
        // 1 thread without reuse. A device therefore has to take its settings in its own pass of
        // the loop; one that read them later would no longer differ from the others.
        setenv("QUOREL_DEVICE_THREADS", std::to_string(kDeviceKinds[i].threads).c_str(), 1);
        setenv("QUOREL_DEVICE_REUSE", kDeviceKinds[i].reuse ? "1" : "0", 1);
        // A window that shows something else: the first Present must
        // declare every row changed.
        rigs[i].shown.assign(std::size_t(m.width) * m.height, 0xDEADBEEFu);
        // Filled in anew for each device, since CreateDevice may write to the structure it is
        // given.
        D3DPRESENT_PARAMETERS pp = seams::demoPresentParameters(g->hwnd);
        pp.BackBufferWidth = m.width;
        pp.BackBufferHeight = m.height;
        pp.EnableAutoDepthStencil = m.depth;
        pp.Flags = m.lockableBack ? 0x1 : 0;  // D3DPRESENTFLAG_LOCKABLE_BACKBUFFER
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        if (FAILED(g->d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, g->hwnd,
                                        D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &rigs[i].device)) ||
            FAILED(rigs[i].device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &rigs[i].back))) {
            fail("no device", -1);
        }
    }

    // One operation; `op` numbers it for the messages.
    auto step = [&](std::uint8_t code, int op) {
        // Each case reads its bytes first and hands finished values to onEach. A read inside the
        // lambda would run once per device and give each one different arguments.
        switch (code) {
        case kSetRenderState: {
            const auto state = D3DRENDERSTATETYPE(in.u8());
            const DWORD value = readValue(in);
            onEach(rigs, op, false, [&](Rig& r) { return r.device->SetRenderState(state, value); });
            break;
        }
        case kSetStageState: {
            // Stages 8 and 9 lie past the eight that Direct3D 9 has; no refusal is demanded, only
            // agreement.
            const DWORD stage = in.u8() % 10;
            const auto type = D3DTEXTURESTAGESTATETYPE(in.u8() % 40);
            const DWORD value = readValue(in);
            onEach(rigs, op, false, [&](Rig& r) { return r.device->SetTextureStageState(stage, type, value); });
            break;
        }
        case kSetTransform: {
            static const DWORD kWhich[] = {D3DTS_VIEW, D3DTS_PROJECTION, 256, 16, 257, 0, 511, 512};
            const auto which = D3DTRANSFORMSTATETYPE(kWhich[in.u8() % 8]);
            const bool isNull = in.u8() % 8 == 0;
            D3DMATRIX mat;
            // A perturbed identity, or any numbers.
            const bool any = in.u8() % 2 == 0;
            for (int i = 0; i < 16; ++i) {
                const float v = in.f();
                // The diagonal entries are those with i % 5 == 0: 0, 5, 10 and 15. A value of 0.4
                // there gives 1.05, and 0.05 off the diagonal. The matrix is filled even when null
                // is passed, so the same bytes are consumed.
                mat.m[i / 4][i % 4] = any ? v : (i % 5 == 0 ? 1.0f : 0.0f) + v / 8.0f;
            }
            onEach(rigs, op, isNull, [&](Rig& r) { return r.device->SetTransform(which, isNull ? nullptr : &mat); });
            break;
        }
        case kSetLight: {
            const DWORD index = in.u8() % 10;
            const bool isNull = in.u8() % 8 == 0;
            D3DLIGHT9 l{};
            l.Type = D3DLIGHTTYPE(in.u8() % 5);
            // A braced list evaluates its elements from left to right, so the reads happen in a
            // fixed order; the arguments of an ordinary function call would not promise that.
            l.Diffuse = {in.f(), in.f(), in.f(), 1.0f};
            l.Specular = {in.f(), 0.5f, 0.5f, 1.0f};
            l.Ambient = {in.f(), in.f(), 0.25f, 1.0f};
            l.Position = {in.f(), in.f(), in.f()};
            l.Direction = {in.f(), in.f(), in.f()};
            l.Range = in.f();
            l.Falloff = in.f();
            l.Attenuation0 = in.f();
            l.Attenuation1 = in.f();
            l.Attenuation2 = in.f();
            l.Theta = in.f();
            l.Phi = in.f();
            onEach(rigs, op, isNull, [&](Rig& r) { return r.device->SetLight(index, isNull ? nullptr : &l); });
            break;
        }
        case kLightEnable: {
            const DWORD index = in.u8() % 10;
            const BOOL on = in.u8() % 2;
            onEach(rigs, op, false, [&](Rig& r) { return r.device->LightEnable(index, on); });
            break;
        }
        case kSetMaterial: {
            const bool isNull = in.u8() % 8 == 0;
            D3DMATERIAL9 mat;
            float* v = &mat.Diffuse.r;
            // Walks the structure as 17 consecutive floats: four colours of four components and
            // the power. This holds only while the structure has no gaps or other members.
            for (int i = 0; i < 17; ++i) v[i] = in.f();
            onEach(rigs, op, isNull, [&](Rig& r) { return r.device->SetMaterial(isNull ? nullptr : &mat); });
            break;
        }
        case kSetViewport: {
            const bool isNull = in.u8() % 8 == 0;
            D3DVIEWPORT9 v;
            // The remainder goes up to width + 1, so values on the edge and just past it come up.
            v.X = in.u16() % (m.width + 2);
            v.Y = in.u16() % (m.height + 2);
            v.Width = in.u16() % (m.width + 2);
            v.Height = in.u16() % (m.height + 2);
            v.MinZ = in.f();
            v.MaxZ = in.f();
            // On a target 100 wide, X = 60 with Width = 40 fits and Width = 41 is outside. The
            // sums cannot overflow, as each term is at most one more than the target's side. The
            // depth range is not judged here.
            const bool outside = v.Width == 0 || v.Height == 0 || v.X + v.Width > m.width || v.Y + v.Height > m.height;
            onEach(rigs, op, isNull || outside, [&](Rig& r) { return r.device->SetViewport(isNull ? nullptr : &v); });
            break;
        }
        case kCreateVertexBuffer: {
            const int slot = in.u8() % kSlots;
            const bool isNull = in.u8() % 8 == 0;
            const UINT length = in.u16() % 2049;
            const D3DPOOL pool = pickPool(in.u8());
            const HRESULT hr = onEach(
                rigs, op, isNull || length == 0,
                [&](Rig& r) {
                    IDirect3DVertexBuffer9* made = nullptr;
                    const HRESULT h = r.device->CreateVertexBuffer(length, 0, 0, pool, isNull ? nullptr : &made, nullptr);
                    if (SUCCEEDED(h)) {
                        // The old buffer goes only once the new one exists, so a refused creation
                        // leaves the slot and its recorded length as they were.
                        if (r.buffers[slot] != nullptr) r.buffers[slot]->Release();
                        r.buffers[slot] = made;
                    }
                    return h;
                },
                true);
            if (SUCCEEDED(hr)) m.bufferBytes[slot] = length;
            break;
        }
        case kWriteVertexBuffer: {
            const int slot = in.u8() % kSlots;
            const UINT offset = in.u16() % 2049, bytes = in.u16() % 2049;
            const bool keep = in.u8() % 4 == 0;
            std::vector<float> values(in.u8());
            for (float& v : values) v = in.f();
            // Tested after the operation's bytes are read, so how far the reader moves does not
            // depend on whether the slot is filled.
            if (m.bufferBytes[slot] == 0) break;
            // Zero bytes means up to the end of the buffer. The offset is tested first, so the
            // subtraction cannot wrap. With 100 bytes and offset 96, a lock of 4 bytes fits and
            // one of 5 must be refused; offset 100 is refused for any length.
            const bool outside = offset >= m.bufferBytes[slot] || (bytes != 0 && bytes > m.bufferBytes[slot] - offset);
            onEach(rigs, op, outside, [&](Rig& r) {
                void* p = nullptr;
                const HRESULT h = r.buffers[slot]->Lock(offset, bytes, &p, 0);
                if (SUCCEEDED(h)) {
                    // Limits the copy to the locked range: with 8 bytes locked and 5 floats
                    // decoded, 8 bytes are written. A kept lock stays open so that later
                    // operations meet a locked buffer; the model does not track it, and the end of
                    // run closes it.
                    const std::size_t room = bytes != 0 ? bytes : m.bufferBytes[slot] - offset;
                    const std::size_t n = values.size() * 4 < room ? values.size() * 4 : room;
                    if (n > 0) std::memcpy(p, values.data(), n);
                    if (!keep) r.buffers[slot]->Unlock();
                }
                return h;
            });
            break;
        }
        case kUnlockVertexBuffer: {
            const int slot = in.u8() % kSlots;
            if (m.bufferBytes[slot] == 0) break;
            onEach(rigs, op, false, [&](Rig& r) { return r.buffers[slot]->Unlock(); });
            break;
        }
        case kSetStream: {
            const UINT stream = in.u8() % 8 == 0 ? 1 : 0;
            const int slot = in.u8() % (kSlots + 1);  // kSlots: none
            const UINT offset = in.u16() % 2100;
            const UINT stride = in.u8();
            onEach(rigs, op, false, [&](Rig& r) {
                return r.device->SetStreamSource(stream, slot < kSlots ? r.buffers[slot] : nullptr, offset, stride);
            });
            break;
        }
        case kSetFvf: {
            static const DWORD kFvfs[] = {
                D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1,
                D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1,
                D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1,
                D3DFVF_XYZ | D3DFVF_DIFFUSE,
                D3DFVF_XYZ,
                0x004 | D3DFVF_DIFFUSE | D3DFVF_TEX1,  // pre-transformed positions (XYZRHW)
                D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1,
            };
            const std::uint8_t mode = in.u8();
            // Seven of eight modes pick a table entry; a remainder of 7, as for byte 15, takes any
            // 32-bit code instead.
            const DWORD fvf = mode % 8 < 7 ? kFvfs[mode % 8] : in.u32();
            onEach(rigs, op, false, [&](Rig& r) { return r.device->SetFVF(fvf); });
            break;
        }
        case kCreateTexture: {
            const int slot = in.u8() % kSlots;
            const bool isNull = in.u8() % 8 == 0;
            const UINT w = in.u8() % (kMaxTextureSide + 1), h = in.u8() % (kMaxTextureSide + 1);
            const UINT levels = in.u8() % 9;
            // The second byte is read only when the first does not choose a dynamic texture, so
            // this line consumes one or two bytes.
            const DWORD usage = in.u8() % 4 == 0 ? D3DUSAGE_DYNAMIC : in.u8() % 8 == 0 ? D3DUSAGE_RENDERTARGET : 0;
            const D3DFORMAT format = pickFormat(in.u8());
            const D3DPOOL pool = pickPool(in.u8());
            const HRESULT hr = onEach(
                rigs, op, isNull || w == 0 || h == 0 || format == D3DFMT_UNKNOWN,
                [&](Rig& r) {
                    IDirect3DTexture9* made = nullptr;
                    const HRESULT h2 =
                        r.device->CreateTexture(w, h, levels, usage, format, pool, isNull ? nullptr : &made, nullptr);
                    if (SUCCEEDED(h2)) {
                        if (r.textures[slot] != nullptr) r.textures[slot]->Release();
                        r.textures[slot] = made;
                    }
                    return h2;
                },
                true);
            // The new texture starts unlocked, even if the one it replaced was locked.
            if (SUCCEEDED(hr)) m.locked[textureLevel(slot)] = false;
            break;
        }
        case kWriteTexture: {
            const int slot = in.u8() % kSlots;
            const UINT level = in.u8() % 8;
            bool isNull;
            const RECT rect = readRect(in, &isNull);
            const bool keep = in.u8() % 4 == 0;
            const std::uint32_t seed = in.u32();
            if (rigs[0].textures[slot] == nullptr) break;
            D3DSURFACE_DESC desc{};
            // The level's size is asked of device 0 alone; the other textures came from the same
            // creation call.
            const bool hasLevel = SUCCEEDED(rigs[0].textures[slot]->GetLevelDesc(level, &desc));
            // hasLevel is tested first because desc is all zeros without it. A second lock counts
            // as invalid for level 0 only, the one the model follows.
            const bool bad = !hasLevel || (level == 0 && m.locked[textureLevel(slot)]) ||
                             (!isNull && rectOutside(rect, desc.Width, desc.Height));
            const HRESULT hr = onEach(rigs, op, bad, [&](Rig& r) {
                D3DLOCKED_RECT lr;
                const HRESULT h = r.textures[slot]->LockRect(level, &lr, isNull ? nullptr : &rect, 0);
                if (SUCCEEDED(h)) {
                    writePixels(lr, isNull ? LONG(desc.Width) : rect.right - rect.left,
                                isNull ? LONG(desc.Height) : rect.bottom - rect.top, seed);
                    if (!keep) r.textures[slot]->UnlockRect(level);
                }
                return h;
            });
            if (SUCCEEDED(hr) && keep && level == 0) m.locked[textureLevel(slot)] = true;
            break;
        }
        case kUnlockTexture: {
            const int slot = in.u8() % kSlots;
            const UINT level = in.u8() % 8;
            if (rigs[0].textures[slot] == nullptr) break;
            const HRESULT hr = onEach(rigs, op, false, [&](Rig& r) { return r.textures[slot]->UnlockRect(level); });
            if (SUCCEEDED(hr) && level == 0) m.locked[textureLevel(slot)] = false;
            break;
        }
        case kSetTexture: {
            const DWORD stage = in.u8() % 9;
            const int slot = in.u8() % (kSlots + 1);
            onEach(rigs, op, false, [&](Rig& r) {
                return r.device->SetTexture(stage, slot < kSlots ? r.textures[slot] : nullptr);
            });
            break;
        }
        case kCreateSurface: {
            const int slot = in.u8() % kSlots;
            const bool isNull = in.u8() % 8 == 0;
            // Often the back buffer's size, which GetRenderTargetData needs.
            const std::uint8_t size = in.u8();
            // One size byte in four takes the back buffer's size. Otherwise the sides are 0 to 159
            // and 0 to 119, where a zero has to be refused.
            const UINT w = size < 64 ? m.width : in.u8() % kMaxBackWidth;
            const UINT h = size < 64 ? m.height : in.u8() % kMaxBackHeight;
            const D3DFORMAT format = pickFormat(in.u8());
            const D3DPOOL pool = pickPool(in.u8());
            const HRESULT hr = onEach(
                rigs, op, isNull || w == 0 || h == 0 || format == D3DFMT_UNKNOWN,
                [&](Rig& r) {
                    IDirect3DSurface9* made = nullptr;
                    const HRESULT h2 =
                        r.device->CreateOffscreenPlainSurface(w, h, format, pool, isNull ? nullptr : &made, nullptr);
                    if (SUCCEEDED(h2)) {
                        if (r.surfaces[slot] != nullptr) r.surfaces[slot]->Release();
                        r.surfaces[slot] = made;
                    }
                    return h2;
                },
                true);
            if (SUCCEEDED(hr)) {
                m.surfaceWidth[slot] = w;
                m.surfaceHeight[slot] = h;
                m.surfacePool[slot] = pool;
                m.locked[offscreen(slot)] = false;
            }
            break;
        }
        case kWriteSurface: {
            const int name = in.u8() % kSurfaceNames;
            bool isNull;
            const RECT rect = readRect(in, &isNull);
            const bool keep = in.u8() % 4 == 0;
            const std::uint32_t seed = in.u32();
            const bool write = in.u8() % 2 == 0;
            if (rigs[0].surface(name) == nullptr) break;
            D3DSURFACE_DESC desc;
            rigs[0].surface(name)->GetDesc(&desc);
            // A second lock of the same surface, a rectangle outside it, and a back buffer made
            // without the lockable flag must be refused.
            const bool bad = m.locked[name] || (!isNull && rectOutside(rect, desc.Width, desc.Height)) ||
                             (name == kBackBuffer && !m.lockableBack);
            // A lock of the back buffer sees what was drawn: compare it first.
            if (name == kBackBuffer && !bad) comparePixels(rigs, name, op);
            const HRESULT hr = onEach(rigs, op, bad, [&](Rig& r) {
                D3DLOCKED_RECT lr;
                const HRESULT h = r.surface(name)->LockRect(&lr, isNull ? nullptr : &rect, 0);
                if (SUCCEEDED(h)) {
                    // Without the write, the lock alone is exercised, and the contents have to
                    // come out the same on the devices.
                    if (write) {
                        writePixels(lr, isNull ? LONG(desc.Width) : rect.right - rect.left,
                                    isNull ? LONG(desc.Height) : rect.bottom - rect.top, seed);
                    }
                    if (!keep) r.surface(name)->UnlockRect();
                }
                return h;
            });
            if (SUCCEEDED(hr) && keep) m.locked[name] = true;
            break;
        }
        case kUnlockSurface: {
            const int name = in.u8() % kSurfaceNames;
            if (rigs[0].surface(name) == nullptr) break;
            // Stricter than the unlocks of buffers and textures: here an unlock without a lock
            // must be refused.
            const HRESULT hr = onEach(rigs, op, !m.locked[name], [&](Rig& r) { return r.surface(name)->UnlockRect(); });
            if (SUCCEEDED(hr)) m.locked[name] = false;
            break;
        }
        case kClear: {
            const DWORD count = in.u8() % 4;
            const bool isNull = in.u8() % 8 == 0;
            std::vector<D3DRECT> rects(count + 1);  // never empty: data() is not null
            for (DWORD i = 0; i < count; ++i) {
                bool unused;
                const RECT r = readRect(in, &unused);
                rects[i] = {r.left, r.top, r.right, r.bottom};
            }
            const DWORD flags = in.u8() % 16 == 0 ? in.u32() : in.u8() % 8;
            const D3DCOLOR colour = in.u32();
            const float z = in.f();
            // A null list is fine with a count of 0. Stencil clears must be refused whatever the
            // depth setting, so of the small flag values only 1 to 3 can succeed, and 2 and 3 need
            // a depth buffer. Rectangles outside the target are not judged.
            const bool bad = (count != 0 && isNull) || flags == 0 || (flags & D3DCLEAR_STENCIL) != 0 ||
                             ((flags & D3DCLEAR_ZBUFFER) != 0 && !m.depth);
            onEach(rigs, op, bad, [&](Rig& r) {
                return r.device->Clear(count, isNull ? nullptr : rects.data(), flags, colour, z, 0);
            });
            break;
        }
        case kBeginScene: {
            const HRESULT hr = onEach(rigs, op, m.inScene, [&](Rig& r) { return r.device->BeginScene(); });
            if (SUCCEEDED(hr)) m.inScene = true;
            break;
        }
        case kEndScene: {
            const HRESULT hr = onEach(rigs, op, !m.inScene, [&](Rig& r) { return r.device->EndScene(); });
            if (SUCCEEDED(hr)) m.inScene = false;
            break;
        }
        case kDraw: {
            const auto type = D3DPRIMITIVETYPE(in.u8() % 8);
            const UINT start = in.big(), count = in.big();
            // Only a draw outside a scene is known to be invalid. Inside one, an odd type, range
            // or vertex format may be accepted or refused, but alike on each device.
            onEach(rigs, op, !m.inScene, [&](Rig& r) { return r.device->DrawPrimitive(type, start, count); });
            break;
        }
        case kStretchRect: {
            const int src = in.u8() % kSurfaceNames;
            bool srcNull, dstNull;
            const RECT sr = readRect(in, &srcNull);
            const int dst = in.u8() % kSurfaceNames;
            const RECT dr = readRect(in, &dstNull);
            const auto filter = D3DTEXTUREFILTERTYPE(in.u8() % 4);
            auto outside = [&](int name, const RECT& r) {
                D3DSURFACE_DESC desc;
                // Answers false for an empty slot; the null checks in the condition below cover
                // that case.
                return rigs[0].surface(name) != nullptr && SUCCEEDED(rigs[0].surface(name)->GetDesc(&desc)) &&
                       rectOutside(r, desc.Width, desc.Height);
            };
            auto systemMemory = [&](int name) {
                return name >= offscreen(0) && name < offscreen(kSlots) && rigs[0].surface(name) != nullptr &&
                       m.surfacePool[name - offscreen(0)] == D3DPOOL_SYSTEMMEM;
            };
            // Lists only the certain refusals. Locked surfaces, differing formats and the filter
            // are left to the comparison between devices.
            const bool bad = src == dst || rigs[0].surface(src) == nullptr || rigs[0].surface(dst) == nullptr ||
                             (!srcNull && outside(src, sr)) || (!dstNull && outside(dst, dr)) ||
                             systemMemory(src) || systemMemory(dst);
            onEach(rigs, op, bad, [&](Rig& r) {
                return r.device->StretchRect(r.surface(src), srcNull ? nullptr : &sr, r.surface(dst),
                                             dstNull ? nullptr : &dr, filter);
            });
            break;
        }
        case kGetRenderTargetData: {
            const int src = in.u8() % kSurfaceNames;
            const int dst = in.u8() % kSurfaceNames;
            const HRESULT hr = onEach(rigs, op, rigs[0].surface(src) == nullptr || rigs[0].surface(dst) == nullptr,
                                      [&](Rig& r) { return r.device->GetRenderTargetData(r.surface(src), r.surface(dst)); });
            // A locked target cannot be read back, so its comparison waits for a later operation
            // or for the end of the input.
            if (SUCCEEDED(hr) && !m.locked[dst]) comparePixels(rigs, dst, op);
            break;
        }
        case kPresent: {
            const bool rects = in.u8() % 8 == 0;
            RECT any = {0, 0, 1, 1};
            std::vector<std::uint32_t> reference;
            onEach(rigs, op, m.inScene || rects, [&](Rig& r) {
                os::null::Record& record = os::null::record();
                // The record belongs to the whole process, so this device's window contents are
                // swapped in before Present and out again afterwards, also when the call is
                // refused. Without the second swap the next device would update the wrong window.
                record.shown.swap(r.shown);
                const HRESULT h = r.device->Present(rects ? &any : nullptr, nullptr, nullptr, nullptr);
                record.shown.swap(r.shown);
                if (SUCCEEDED(h)) {
                    if (r.shown != record.frame) fail("a window updated in the rows declared changed differs", op);
                    // Copied because the next device's Present replaces the frame in the shared
                    // record. Device 0 runs first, so the copy is ready when the others compare.
                    if (&r == &rigs[0]) reference = record.frame;
                    else if (record.frame != reference) fail("presented frames differ between devices", op);
                }
                return h;
            });
            // Done after a refused Present as well: neither outcome may make the back buffers
            // differ.
            if (!m.locked[kBackBuffer]) comparePixels(rigs, kBackBuffer, op);
            break;
        }
        case kRelease: {
            const int kind = in.u8() % 3, slot = in.u8() % kSlots;
            for (Rig& r : rigs) {
                IUnknown* object = kind == 0   ? static_cast<IUnknown*>(r.buffers[slot])
                                   : kind == 1 ? static_cast<IUnknown*>(r.textures[slot])
                                               : static_cast<IUnknown*>(r.surfaces[slot]);
                if (object == nullptr) continue;
                // Must be 0 even while the object is still set on the device as a texture or a
                // stream, so binding must not show up in the count that Release returns.
                if (object->Release() != 0) fail("a slot held more than one reference", op);
                if (kind == 0) r.buffers[slot] = nullptr;
                if (kind == 1) r.textures[slot] = nullptr;
                if (kind == 2) r.surfaces[slot] = nullptr;
            }
            // Keeps the model true to the emptied slot: later writes to the buffer are skipped,
            // and a lock still open on a released texture or surface is forgotten with it.
            if (kind == 0) m.bufferBytes[slot] = 0;
            if (kind == 1) m.locked[textureLevel(slot)] = false;
            if (kind == 2) m.locked[offscreen(slot)] = false;
            break;
        }
        case kGetBackBuffer: {
            const std::uint8_t bad = in.u8() % 4;
            onEach(rigs, op, bad != 0, [&](Rig& r) {
                IDirect3DSurface9* s = nullptr;
                const HRESULT h = r.device->GetBackBuffer(0, bad == 1 ? 1 : 0,
                                                          bad == 2 ? D3DBACKBUFFER_TYPE(1) : D3DBACKBUFFER_TYPE_MONO,
                                                          bad == 3 ? nullptr : &s);
                if (SUCCEEDED(h)) {
                    // The device must hand out the surface it gave at the start. The call adds a
                    // reference, given back at once, while the rig keeps its own.
                    if (s != r.back) fail("GetBackBuffer returned another surface", op);
                    s->Release();
                }
                return h;
            });
            break;
        }
        default: break;
        }
    };

    // The operations, and the replays of earlier ones: a replay runs the
    // operations that began at the positions kept in `starts` again, as
    // decoded from the same bytes (replays among them are skipped).
    std::vector<std::size_t> starts;
    int run = 0;
    for (int read = 0; read < kMaxOps && run < kMaxRun && !in.done(); ++read) {
        // Noted before the code is read, so that a replay can seek here and decode the whole
        // operation again.
        const std::size_t start = in.position();
        const std::uint8_t code = in.u8() % kOpCount;
        starts.push_back(start);
        if (code != kRepeat) {
            step(code, run++);
            continue;
        }
        const std::size_t count = 1 + in.u8() % 16, times = 1 + in.u8() % 4;
        const std::size_t resume = in.position();
        // Replays are entered in starts too, so the last entry is this one, and the range below
        // stops short of it.
        const std::size_t last = starts.size() - 1;  // this replay itself
        // Clamped at the first operation: with last = 10 and count = 4 entries 6 to 9 run again,
        // while with last = 3 and count = 5 it is entries 0 to 2.
        const std::size_t first = last > count ? last - count : 0;
        for (std::size_t t = 0; t < times; ++t) {
            for (std::size_t i = first; i < last && run < kMaxRun; ++i) {
                // The bytes are the same but the model is today's: a slot filled or a scene opened
                // since then can change what the operation does and whether it must be refused.
                in.seek(starts[i]);
                const std::uint8_t again = in.u8() % kOpCount;
                if (again != kRepeat) step(again, run++);
            }
        }
        // Puts the reader behind the replay's own bytes; otherwise reading would go on after the
        // last operation replayed.
        in.seek(resume);
    }

    // Every lock given back, then every surface compared.
    for (Rig& r : rigs) {
        for (int name = 0; name < kSurfaceNames; ++name) {
            // The flags are left set, because the remaining devices still need them to find their
            // own open locks.
            if (m.locked[name] && r.surface(name) != nullptr) r.surface(name)->UnlockRect();
        }
        for (IDirect3DVertexBuffer9* b : r.buffers) {
            // Unlocks until the buffer refuses, since kept locks can pile up on one buffer and
            // their number is not recorded. It ends only because an unlock without a lock fails.
            while (b != nullptr && SUCCEEDED(b->Unlock())) {
            }
        }
    }
    for (int name = 0; name < kSurfaceNames; ++name) {
        if (rigs[0].surface(name) != nullptr) comparePixels(rigs, name, run);
    }

    for (Rig& r : rigs) {
        // Slots and the back buffer go before the device, so that the device's own Release is the
        // last one and has to return 0.
        for (IDirect3DVertexBuffer9* b : r.buffers) {
            if (b != nullptr) b->Release();
        }
        for (IDirect3DTexture9* t : r.textures) {
            if (t != nullptr) t->Release();
        }
        for (IDirect3DSurface9* s : r.surfaces) {
            if (s != nullptr) s->Release();
        }
        r.back->Release();
        if (r.device->Release() != 0) fail("the device outlived its last reference", run);
    }
    // The shared Direct3D interface is in both counts, so a difference comes from what this input
    // left behind.
    if (seams::liveD3DObjects() != g->baseObjects) fail("a Direct3D object leaked", run);
}

}  // namespace

// The window and the Direct3D interface are shared between inputs, while the devices and their
// objects are made afresh for each one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    run(data, size);
    return 0;
}
