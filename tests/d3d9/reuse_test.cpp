// Drawing only what changed, held to drawing everything: the same animated
// sequences of frames go, call for call, to a banded device that keeps the
// bands of rows that cannot have changed since it last drew them and to one
// that draws every band again (QUOREL_DEVICE_REUSE=0), with the same thread
// count. Every presented frame, what a window that takes only the rows
// declared changed shows, and every read-back and lock of the back buffer,
// between frames and inside them, must be the same bit for bit.
//
// The sequences keep most bands unchanged from one frame to the next while
// a few objects move in front of, behind and across each other and of a
// large opaque occluder drawn before or after them; between and inside
// frames they change texture contents (by lock and by copy), free a texture
// and make another of the same size, turn the background copy on and off
// and change its source, change states, viewports and lights, clear parts
// of the target, skip the clear, and write into the back buffer by lock.
// Some objects are flat, in clip space, and move along the view axis or
// change the viewport's depth range (the same screen edges, another depth);
// some sequences clear the same part of the target's colour every frame,
// clear depth among the draws, or end every frame with a clear that now
// and then changes in its colour's alpha or its depth alone.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "d3d9/hook.h"
#include "frame/counts.h"
#include "draw_helpers.h"
#include "os/os_null.h"
#include "frame/bins.h"

// Whether the banded device is expected to keep bands at all: set by
// tests/CMakeLists.txt (QUOREL_EXPECT_REUSE). Off, the checks that reuse
// really happened (ExpectReuse and the counts below) only report.
#ifndef QUOREL_EXPECT_REUSE
#define QUOREL_EXPECT_REUSE 0
#endif

namespace d3dtest {
namespace {

constexpr bool kReuseExpected = QUOREL_EXPECT_REUSE != 0;

// Bands counted by frame::bandCounts while one device was at work.
struct Bands {
    unsigned long long drawn = 0;
    unsigned long long kept = 0;
};

// What a run of sequences did, for the check that reuse was not vacuous.
struct Tally {
    Bands keeping;                   // the device that may keep bands
    unsigned long long redrawnKept = 0;  // bands the device that redraws everything kept: always 0
    unsigned long long rows = 0;     // rows presented after the keeping device's first frame
    unsigned long long sameRows = 0;  // rows equal to those of the frame before
    unsigned long long sameBands = 0;  // bands of the device equal to those of the frame before
    unsigned long long declaredRows = 0;  // rows the keeping device declared changed
};

// The one place that decides whether reuse must have happened: with
// kReuseExpected, the keeping device kept at least `minShare` of the bands
// whose pixels repeated those of the frame before (the most it could keep)
// and declared changed fewer rows than it presented. The device that
// redraws everything never keeps a band, expected or not.
void ExpectReuse(const Tally& t, double minShare, const char* what) {
    std::printf("[ reuse    ] %s: %llu bands kept, %llu drawn; of the presented bands after the first frame, %llu "
                "repeated the frame before; %llu of %llu rows declared changed, %llu repeated\n",
                what, t.keeping.kept, t.keeping.drawn, t.sameBands, t.declaredRows, t.rows, t.sameRows);
    EXPECT_EQ(t.redrawnKept, 0u) << what << ": a device with QUOREL_DEVICE_REUSE=0 kept bands";
    if (!kReuseExpected) {
        if (t.keeping.kept == 0) std::printf("[ reuse    ] no band was kept: reuse not expected yet\n");
        return;
    }
    EXPECT_GT(t.keeping.kept, 0u) << what << ": reuse never happened";
    EXPECT_GE(double(t.keeping.kept), minShare * double(t.sameBands)) << what << ": too few bands kept";
    EXPECT_LT(t.declaredRows, t.rows) << what << ": every row declared changed";
}

::testing::AssertionResult SamePixels(const std::vector<std::uint32_t>& expected,
                                      const std::vector<std::uint32_t>& actual, UINT width) {
    if (expected.size() != actual.size()) {
        return ::testing::AssertionFailure() << expected.size() << " pixels against " << actual.size();
    }
    const auto diff = std::mismatch(expected.begin(), expected.end(), actual.begin());
    if (diff.first == expected.end()) return ::testing::AssertionSuccess();
    const std::size_t at = std::size_t(diff.first - expected.begin());
    std::size_t count = 0;
    for (std::size_t i = at; i < expected.size(); ++i) count += expected[i] != actual[i];
    char text[160];
    std::snprintf(text, sizeof text, "first difference at (%zu, %zu): %08X expected, %08X found; %zu pixels differ",
                  at % width, at / width, unsigned(*diff.first), unsigned(*diff.second), count);
    return ::testing::AssertionFailure() << text;
}

// ---- Shapes ---------------------------------------------------------------------------

enum Shape { kQuad, kCube, kTriangle, kShapeCount };
constexpr UINT kShapeStart[kShapeCount] = {0, 6, 42};
constexpr UINT kShapeTriangles[kShapeCount] = {2, 12, 1};
constexpr UINT kShapeVertices = 45;

// A unit quad facing the camera (clockwise on screen: front-facing for the
// default culling), a unit cube with outward faces, one large triangle.
std::vector<LitColorVertex> ShapeVertices(std::uint32_t tint) {
    std::vector<LitColorVertex> v;
    auto colour = [tint](std::uint32_t i) { return (0x3F000000u + 0x30000000u * (i % 4)) | ((tint * (i + 7)) & 0xFFFFFF); };
    auto add = [&](float x, float y, float z, float nx, float ny, float nz, float u, float w) {
        v.push_back({x, y, z, nx, ny, nz, colour(std::uint32_t(v.size())), u, w});
    };
    const float quad[4][2] = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, -0.5f}};
    for (int i : {0, 1, 2, 0, 2, 3}) add(quad[i][0], quad[i][1], 0, 0, 0, -1, quad[i][0] + 0.5f, 0.5f - quad[i][1]);
    // Each face: outward normal n, "up" b and "right" a = n x b, so that the
    // corners up-left, up-right, down-right run clockwise seen from outside.
    const float normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (const auto& n : normals) {
        const bool vertical = n[1] != 0;
        const float b[3] = {0.0f, vertical ? 0.0f : 1.0f, vertical ? 1.0f : 0.0f};
        const float a[3] = {n[1] * b[2] - n[2] * b[1], n[2] * b[0] - n[0] * b[2], n[0] * b[1] - n[1] * b[0]};
        auto corner = [&](float sa, float sb, float u, float w) {
            add(0.5f * (n[0] + sa * a[0] + sb * b[0]), 0.5f * (n[1] + sa * a[1] + sb * b[1]),
                0.5f * (n[2] + sa * a[2] + sb * b[2]), n[0], n[1], n[2], u, w);
        };
        corner(-1, 1, 0, 0), corner(1, 1, 2, 0), corner(1, -1, 2, 2);
        corner(-1, 1, 0, 0), corner(1, -1, 2, 2), corner(-1, -1, 0, 2);
    }
    add(-0.5f, -0.45f, 0, 0, 0, -1, 0, 1), add(0, 0.55f, 0, 0, 0, -1, 0.5f, 0), add(0.5f, -0.45f, 0, 0, 0, -1, 1, 1);
    return v;
}

// ---- Scene ----------------------------------------------------------------------------

constexpr float kHalfFov = 0.41421356f;  // tan(22.5 degrees): the projection's half-height at depth 1
constexpr int kTextures = 4;             // 0-2 managed (rewritten by lock), 3 in the default pool (copied into)
constexpr UINT kTextureSizes[kTextures][2] = {{16, 16}, {13, 7}, {32, 32}, {32, 16}};
constexpr UINT kBackgroundWidth = 160, kBackgroundHeight = 120;

// An object's place in screen units ([-1, 1] across the viewport) at a view
// depth; the world matrix follows from them. A flat object is drawn with
// identity transforms: its place is in clip space and its depth is the
// depth it reaches the depth buffer with (before the viewport's MinZ and
// MaxZ), so that moving it along the view axis keeps its screen edges.
struct Object {
    Shape shape = kQuad;
    bool flat = false;
    float x = 0, y = 0, depth = 5;
    float halfWidth = 0.2f, halfHeight = 0.2f;
    float yaw = 0, pitch = 0;
    // Motion per frame; an object moves inside [low, high] and turns back
    // at its edges.
    float dx = 0, dy = 0, dz = 0, spin = 0;
    float lowX = -1.2f, highX = 1.2f, lowY = -1.2f, highY = 1.2f, lowZ = 0.02f, highZ = 0.98f;
    float minZ = 0, maxZ = 1;  // the viewport's depth range while it is drawn
    int texture = -1;
    bool lit = false, fog = false, blend = false, alphaTest = false, zEnable = true, zWrite = true;
    DWORD srcBlend = D3DBLEND_SRCALPHA, destBlend = D3DBLEND_INVSRCALPHA;
    DWORD alphaFunc = D3DCMP_GREATER, alphaRef = 0x80, zFunc = D3DCMP_LESSEQUAL, cull = D3DCULL_NONE;
    DWORD colorOp = D3DTOP_MODULATE;
    DWORD writeMask = 0xF;  // D3DRS_COLORWRITEENABLE

    void move() {
        x += dx, y += dy, depth += dz, yaw += spin, pitch += spin * 0.7f;
        if (x < lowX || x > highX) dx = -dx, x = std::clamp(x, lowX, highX);
        if (y < lowY || y > highY) dy = -dy, y = std::clamp(y, lowY, highY);
        if (dz != 0 && (depth < lowZ || depth > highZ)) dz = -dz, depth = std::clamp(depth, lowZ, highZ);
    }

    D3DMATRIX world() const {
        const float unit = flat ? 1.0f : depth * kHalfFov;
        D3DXMATRIX scale, turnX, turnY, place, m;
        D3DXMatrixScaling(&scale, 2 * halfWidth * unit, 2 * halfHeight * unit, (flat ? 0.1f : 2) * halfWidth * unit);
        D3DXMatrixRotationX(&turnX, pitch);
        D3DXMatrixRotationY(&turnY, yaw);
        D3DXMatrixTranslation(&place, x * unit, y * unit, depth);
        D3DXMatrixMultiply(&m, &scale, &turnX);
        D3DXMatrixMultiply(&m, &m, &turnY);
        D3DXMatrixMultiply(&m, &m, &place);
        return m;
    }
};

// Opaque: no blending, no alpha test, depth tested and written, one colour
// from the vertices or an opaque texture.
Object Occluder(float left, float right, float bottom, float top, float depth) {
    Object o;
    o.shape = kQuad;
    o.x = (left + right) / 2, o.y = (bottom + top) / 2, o.depth = depth;
    o.halfWidth = (right - left) / 2, o.halfHeight = (top - bottom) / 2;
    o.texture = 1;  // X8R8G8B8: no alpha of its own
    o.colorOp = D3DTOP_SELECTARG1;
    return o;
}

// The same, flat: at depth z in clip space.
Object FlatOccluder(float left, float right, float bottom, float top, float z) {
    Object o = Occluder(left, right, bottom, top, z);
    o.flat = true;
    return o;
}

// One device and what is made on it. `shown` is what its own window shows:
// the null backend keeps one for the process, so each device's is swapped
// in for its presents.
struct Rig {
    IDirect3DDevice9* device = nullptr;
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* background = nullptr;
    IDirect3DSurface9* copy = nullptr;
    IDirect3DVertexBuffer9* shapes = nullptr;
    std::array<IDirect3DTexture9*, kTextures> textures{};
    bool keeps = false;  // made with reuse on
    std::vector<std::uint32_t> shown;
    std::vector<std::uint32_t> frame;
    int changedRows = 0;
    int presents = 0;
    Bands bands;

    void release() {
        for (IDirect3DTexture9*& t : textures) {
            if (t != nullptr) t->Release();
            t = nullptr;
        }
        for (IUnknown** p : {reinterpret_cast<IUnknown**>(&shapes), reinterpret_cast<IUnknown**>(&copy),
                             reinterpret_cast<IUnknown**>(&background), reinterpret_cast<IUnknown**>(&back)}) {
            if (*p != nullptr) (*p)->Release();
            *p = nullptr;
        }
        if (device != nullptr) device->Release();
        device = nullptr;
    }
};

// Texels from a seed: every texel differs, alpha too.
std::uint32_t Texel(std::uint32_t seed, UINT x, UINT y) {
    std::uint32_t h = (seed ^ (x * 0x9E3779B1u) ^ (y * 0x85EBCA77u)) * 0x27D4EB2Fu;
    return h ^ (h >> 15);
}

void WriteRect(IDirect3DSurface9* surface, const RECT* rect, std::uint32_t seed, UINT width, UINT height) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(surface->LockRect(&lr, rect, 0), D3D_OK);
    for (UINT y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(lr.pBits) + std::size_t(y) * lr.Pitch);
        for (UINT x = 0; x < width; ++x) row[x] = Texel(seed, x, y);
    }
    surface->UnlockRect();
}

class Sequence;

class ReuseTest : public DeviceTest {
    friend class Sequence;

protected:
    void SetUp() override {
        DeviceTest::SetUp();
        os::null::keepFrames(true);
    }
    void TearDown() override {
        for (Rig& r : rigs_) r.release();
        os::null::keepFrames(false);
        DeviceTest::TearDown();
    }

    // Two devices of the same size and thread count, one keeping bands and
    // one redrawing them, neither with the discard noise (which turns reuse
    // off and would make what Present leaves incomparable).
    void MakeRigs(UINT width, UINT height, bool depth, bool lockable, int threads) {
        ScopedVariable noNoise("QUOREL_DISCARD_NOISE", nullptr);
        ThreadSetting setting(threads);
        width_ = width, height_ = height, depth_ = depth, lockable_ = lockable;
        bands_.setTargets({nullptr, int(width), int(height), int(width)}, nullptr);
        for (int i = 0; i < 2; ++i) {
            Rig& r = rigs_[i];
            r.keeps = i == 0;
            ScopedVariable reuse("QUOREL_DEVICE_REUSE", r.keeps ? nullptr : "0");
            D3DPRESENT_PARAMETERS p = ProgramParams(hwnd);
            p.BackBufferWidth = width, p.BackBufferHeight = height;
            p.EnableAutoDepthStencil = depth;
            p.Flags = lockable ? 0x1 : 0;  // D3DPRESENTFLAG_LOCKABLE_BACKBUFFER
            p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
            ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &r.device),
                      D3D_OK);
            IDirect3DDevice9* dev = r.device;
            ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &r.back), D3D_OK);
            ASSERT_EQ(dev->CreateOffscreenPlainSurface(kBackgroundWidth, kBackgroundHeight, D3DFMT_X8R8G8B8,
                                                      D3DPOOL_DEFAULT, &r.background, nullptr),
                      D3D_OK);
            ASSERT_EQ(dev->CreateOffscreenPlainSurface(width, height, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &r.copy,
                                                      nullptr),
                      D3D_OK);
            ASSERT_EQ(dev->CreateVertexBuffer(kShapeVertices * sizeof(LitColorVertex), 0, kLitColorFvf,
                                              D3DPOOL_MANAGED, &r.shapes, nullptr),
                      D3D_OK);
            // A window that still shows something else: the first present
            // must declare every row.
            r.shown.assign(std::size_t(width) * height, 0xDEADBEEF);
            r.frame.clear();
            r.presents = 0;
            r.bands = Bands();
        }
    }

    // Runs `call` on both devices with the same arguments, counting the
    // bands each one's calls produced; the results must agree.
    template <typename Call>
    HRESULT Both(Call call) {
        HRESULT results[2];
        for (int i = 0; i < 2; ++i) {
            const frame::BandCounts before = frame::bandCounts();
            results[i] = call(rigs_[i]);
            const frame::BandCounts after = frame::bandCounts();
            rigs_[i].bands.drawn += after.drawn - before.drawn;
            rigs_[i].bands.kept += after.kept - before.kept;
        }
        EXPECT_EQ(results[0], results[1]) << "the two devices answered differently";
        return results[0];
    }

    void WriteShapes(std::uint32_t tint) {
        const std::vector<LitColorVertex> v = ShapeVertices(tint);
        Both([&](Rig& r) {
            void* data = nullptr;
            const HRESULT hr = r.shapes->Lock(0, 0, &data, 0);
            if (SUCCEEDED(hr)) std::memcpy(data, v.data(), v.size() * sizeof v[0]), r.shapes->Unlock();
            return hr;
        });
    }

    // Makes texture `slot` anew (the old one freed first, so the new one may
    // well take its memory) and fills it from `seed`.
    void MakeTexture(int slot, std::uint32_t seed) {
        const UINT w = kTextureSizes[slot][0], h = kTextureSizes[slot][1];
        Both([&](Rig& r) {
            if (r.textures[slot] != nullptr) r.textures[slot]->Release();
            r.textures[slot] = nullptr;
            return r.device->CreateTexture(w, h, 1, 0, slot == 1 ? D3DFMT_X8R8G8B8 : D3DFMT_A8R8G8B8,
                                           slot == 3 ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, &r.textures[slot], nullptr);
        });
        if (slot == 3) {
            // The default pool cannot be locked: filled by a copy of the background.
            CopyIntoTexture(false, RECT{0, 0, LONG(kBackgroundWidth / 2), LONG(kBackgroundHeight / 2)});
        } else {
            RewriteTexture(slot, nullptr, seed);
        }
    }

    void RewriteTexture(int slot, const RECT* rect, std::uint32_t seed) {
        const UINT w = rect ? UINT(rect->right - rect->left) : kTextureSizes[slot][0];
        const UINT h = rect ? UINT(rect->bottom - rect->top) : kTextureSizes[slot][1];
        Both([&](Rig& r) {
            IDirect3DSurface9* level = nullptr;
            const HRESULT hr = r.textures[slot]->GetSurfaceLevel(0, &level);
            if (SUCCEEDED(hr)) WriteRect(level, rect, seed, w, h), level->Release();
            return hr;
        });
    }

    // Into the default-pool texture: from the back buffer (what was drawn so
    // far) or from the background surface.
    void CopyIntoTexture(bool fromBack, const RECT& source) {
        Both([&](Rig& r) {
            IDirect3DSurface9* level = nullptr;
            HRESULT hr = r.textures[3]->GetSurfaceLevel(0, &level);
            if (SUCCEEDED(hr)) {
                hr = r.device->StretchRect(fromBack ? r.back : r.background, &source, level, nullptr, D3DTEXF_NONE);
                level->Release();
            }
            return hr;
        });
    }

    // The back buffer through GetRenderTargetData on both devices: equal.
    void CompareReadBack(const char* when) {
        std::vector<std::uint32_t> pixels[2];
        Both([&](Rig& r) {
            HRESULT hr = r.device->GetRenderTargetData(r.back, r.copy);
            D3DLOCKED_RECT lr;
            if (SUCCEEDED(hr) && SUCCEEDED(hr = r.copy->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
                std::vector<std::uint32_t>& out = pixels[&r - rigs_.data()];
                out.resize(std::size_t(width_) * height_);
                for (UINT y = 0; y < height_; ++y)
                    std::memcpy(&out[std::size_t(y) * width_], static_cast<std::uint8_t*>(lr.pBits) + std::size_t(y) * lr.Pitch,
                                width_ * 4);
                r.copy->UnlockRect();
            }
            return hr;
        });
        EXPECT_TRUE(SamePixels(pixels[1], pixels[0], width_)) << "read-back " << when;
    }

    // A lock of the lockable back buffer: what it shows must agree; then,
    // when asked, a rectangle is written through it (otherwise the lock is
    // read-only).
    void LockBack(const RECT* write, std::uint32_t seed) {
        std::vector<std::uint32_t> pixels[2];
        Both([&](Rig& r) {
            D3DLOCKED_RECT lr;
            const HRESULT hr = r.back->LockRect(&lr, nullptr, write != nullptr ? 0 : D3DLOCK_READONLY);
            if (FAILED(hr)) return hr;
            std::vector<std::uint32_t>& out = pixels[&r - rigs_.data()];
            out.resize(std::size_t(width_) * height_);
            for (UINT y = 0; y < height_; ++y) {
                auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(lr.pBits) + std::size_t(y) * lr.Pitch);
                std::memcpy(&out[std::size_t(y) * width_], row, width_ * 4);
                if (write != nullptr && LONG(y) >= write->top && LONG(y) < write->bottom) {
                    for (LONG x = write->left; x < write->right; ++x) row[x] = Texel(seed, UINT(x), y);
                }
            }
            return r.back->UnlockRect();
        });
        EXPECT_TRUE(SamePixels(pixels[1], pixels[0], width_)) << "lock of the back buffer";
    }

    // Presents on both devices; the frames must agree, and each device's
    // window, updated only in the rows it declared changed, must show its
    // frame.
    void Present(Tally* tally) {
        os::null::Record& record = os::null::record();
        for (Rig& r : rigs_) {
            record.shown.swap(r.shown);
            const frame::BandCounts before = frame::bandCounts();
            EXPECT_EQ(r.device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
            const frame::BandCounts after = frame::bandCounts();
            lastPresent_[&r - rigs_.data()] = {after.drawn - before.drawn, after.kept - before.kept};
            r.bands.drawn += after.drawn - before.drawn;
            r.bands.kept += after.kept - before.kept;
            record.shown.swap(r.shown);
            if (tally != nullptr && r.presents > 0) {
                if (r.keeps) {
                    tally->rows += height_;
                    tally->declaredRows += UINT(record.changedRows);
                    auto same = [&](int top, int bottom) {
                        const std::ptrdiff_t begin = std::ptrdiff_t(top) * width_, end = std::ptrdiff_t(bottom) * width_;
                        return r.frame.size() == record.frame.size() &&
                               std::equal(record.frame.begin() + begin, record.frame.begin() + end, r.frame.begin() + begin);
                    };
                    for (UINT y = 0; y < height_; ++y) tally->sameRows += same(int(y), int(y) + 1);
                    for (int band = 0; band < bands_.bandCount(); ++band) {
                        const raster::Rect rect = bands_.bandRect(band);
                        tally->sameBands += same(rect.top, rect.bottom);
                    }
                }
            }
            r.frame = record.frame;
            r.changedRows = record.changedRows;
            ++r.presents;
            EXPECT_TRUE(SamePixels(r.frame, r.shown, width_))
                << (r.keeps ? "the keeping" : "the redrawing") << " device's window, updated in the " << r.changedRows
                << " rows declared changed, does not show the frame";
        }
        EXPECT_TRUE(SamePixels(rigs_[1].frame, rigs_[0].frame, width_)) << "presented frame";
    }

    void AddTally(Tally* tally) {
        tally->keeping.drawn += rigs_[0].bands.drawn;
        tally->keeping.kept += rigs_[0].bands.kept;
        tally->redrawnKept += rigs_[1].bands.kept;
    }

    // Everything that stays for a sequence: shapes, light, fog, textures and
    // the background, on both devices.
    void Prepare(std::uint32_t seed) {
        WriteShapes(seed * 0x01010101u + 0x204060u);
        Both([&](Rig& r) {
            WriteRect(r.background, nullptr, seed, kBackgroundWidth, kBackgroundHeight);
            IDirect3DDevice9* dev = r.device;
            const D3DMATRIX view = Identity(), projection = ProgramProjection();
            dev->SetTransform(D3DTS_VIEW, &view);
            dev->SetTransform(D3DTS_PROJECTION, &projection);
            dev->SetFVF(kLitColorFvf);
            dev->SetStreamSource(0, r.shapes, 0, sizeof(LitColorVertex));
            D3DMATERIAL9 material{};
            material.Diffuse = {0.9f, 0.8f, 0.7f, 1.0f};
            material.Ambient = {0.3f, 0.3f, 0.4f, 1.0f};
            dev->SetMaterial(&material);
            dev->SetRenderState(D3DRS_AMBIENT, 0x00303030);
            dev->SetRenderState(D3DRS_FOGCOLOR, 0x00C0D0E0);
            dev->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
            const float start = 3.0f, end = 12.0f, density = 0.08f;
            DWORD bits;
            std::memcpy(&bits, &start, 4), dev->SetRenderState(D3DRS_FOGSTART, bits);
            std::memcpy(&bits, &end, 4), dev->SetRenderState(D3DRS_FOGEND, bits);
            std::memcpy(&bits, &density, 4), dev->SetRenderState(D3DRS_FOGDENSITY, bits);
            dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
            return D3D_OK;
        });
        for (int slot = 0; slot < kTextures; ++slot) MakeTexture(slot, seed * 31u + std::uint32_t(slot));
        SetLight(0.3f, -0.5f, 1.0f, 0xFFFFFF);
    }

    void SetLight(float x, float y, float z, std::uint32_t rgb) {
        D3DLIGHT9 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {float(rgb >> 16 & 0xFF) / 255, float(rgb >> 8 & 0xFF) / 255, float(rgb & 0xFF) / 255, 1};
        light.Direction = {x, y, z};
        Both([&](Rig& r) {
            r.device->SetLight(0, &light);
            return r.device->LightEnable(0, TRUE);
        });
    }

    void Draw(const Object& o) {
        const D3DMATRIX world = o.world();
        const D3DMATRIX projection = o.flat ? Identity() : ProgramProjection();
        const HRESULT hr = Both([&](Rig& r) {
            IDirect3DDevice9* dev = r.device;
            D3DVIEWPORT9 viewport;
            dev->GetViewport(&viewport);
            if (viewport.MinZ != o.minZ || viewport.MaxZ != o.maxZ) {
                viewport.MinZ = o.minZ, viewport.MaxZ = o.maxZ;
                dev->SetViewport(&viewport);
            }
            dev->SetTransform(D3DTS_PROJECTION, &projection);
            dev->SetRenderState(D3DRS_LIGHTING, o.lit);
            dev->SetRenderState(D3DRS_FOGENABLE, o.fog);
            dev->SetRenderState(D3DRS_ALPHABLENDENABLE, o.blend);
            dev->SetRenderState(D3DRS_SRCBLEND, o.srcBlend);
            dev->SetRenderState(D3DRS_DESTBLEND, o.destBlend);
            dev->SetRenderState(D3DRS_ALPHATESTENABLE, o.alphaTest);
            dev->SetRenderState(D3DRS_ALPHAFUNC, o.alphaFunc);
            dev->SetRenderState(D3DRS_ALPHAREF, o.alphaRef);
            dev->SetRenderState(D3DRS_ZENABLE, o.zEnable);
            dev->SetRenderState(D3DRS_ZWRITEENABLE, o.zWrite);
            dev->SetRenderState(D3DRS_ZFUNC, o.zFunc);
            dev->SetRenderState(D3DRS_CULLMODE, o.cull);
            dev->SetRenderState(D3DRS_COLORWRITEENABLE, o.writeMask);
            dev->SetTextureStageState(0, D3DTSS_COLOROP, o.texture < 0 ? DWORD(D3DTOP_SELECTARG2) : o.colorOp);
            dev->SetTexture(0, o.texture < 0 ? nullptr : r.textures[std::size_t(o.texture)]);
            dev->SetTransform(D3DTS_WORLD, &world);
            return dev->DrawPrimitive(D3DPT_TRIANGLELIST, kShapeStart[o.shape], kShapeTriangles[o.shape]);
        });
        EXPECT_EQ(hr, D3D_OK);
    }

    void SetViewport(const D3DVIEWPORT9& v) {
        EXPECT_EQ(Both([&](Rig& r) { return r.device->SetViewport(&v); }), D3D_OK);
    }

    D3DVIEWPORT9 FullViewport() const { return {0, 0, width_, height_, 0.0f, 1.0f}; }

    // A clear on both devices: of the whole target, or of one rectangle.
    void ClearBoth(DWORD flags, const D3DRECT* rect, D3DCOLOR colour, float z) {
        EXPECT_EQ(Both([&](Rig& r) { return r.device->Clear(rect ? 1 : 0, rect, flags, colour, z, 0); }), D3D_OK);
    }

    void BeginScene() { EXPECT_EQ(Both([](Rig& r) { return r.device->BeginScene(); }), D3D_OK); }
    void EndScene() { EXPECT_EQ(Both([](Rig& r) { return r.device->EndScene(); }), D3D_OK); }

    std::array<Rig, 2> rigs_;
    frame::Bins bands_;  // the device's bands of rows, for the figures
    std::array<Bands, 2> lastPresent_{};  // bands counted by each device's last Present
    UINT width_ = 0, height_ = 0;
    bool depth_ = true, lockable_ = false;
};

// ---- Random sequences -----------------------------------------------------------------

// How a frame starts.
enum Start {
    kClearBoth,   // colour and depth cleared
    kClearDepth,  // depth only: the background, or the last frame, under the scene
    kClearColor,  // colour only: depth as the last frame left it
    kNoClear,     // over the last frame
    kClearParts,  // rectangles of the target
    kClearSameParts,  // the same rectangles of the target every frame, in colour only, and all the depth
    kStartCount
};

// One random sequence: a scene of mostly still objects, a few moving ones,
// perhaps a large occluder with objects hidden behind or under it, and
// frames that mostly repeat the last one with a few changes.
class Sequence {
public:
    Sequence(ReuseTest* test, std::uint32_t seed) : t_(*test), random_(seed), seed_(seed) {}

    void run(Tally* tally) {
        static const UINT kSizes[][2] = {{200, 320}, {320, 200}, {120, 256}, {1300, 90}, {257, 263}, {96, 200}};
        const auto& size = kSizes[pick(6)];
        const int threads = seed_ % 2 == 0 ? 1 : 3;
        SCOPED_TRACE("sequence " + std::to_string(seed_) + ": " + std::to_string(size[0]) + "x" +
                     std::to_string(size[1]) + ", " + std::to_string(threads) + " thread(s)");
        const bool depth = pick(6) != 0;
        t_.MakeRigs(size[0], size[1], depth, pick(3) == 0, threads);
        if (::testing::Test::HasFatalFailure()) return;
        t_.Prepare(seed_);
        makeScene();
        background_ = pick(3) != 0;
        start_ = chance(70) ? kClearBoth : Start(pick(kStartCount));
        for (D3DRECT& r : sameParts_) {
            const RECT a = randomRect(t_.width_, t_.height_);
            r = {a.left, a.top, a.right, a.bottom};
        }
        // Now and then a depth clear of the whole target at the same place
        // among the draws every frame (those before it read the depth the
        // last frame left), and a clear that ends every frame, of the same
        // rectangle, whose colour alpha or depth changes now and then.
        depthClearAt_ = chance(15) ? pick(int(objects_.size())) : -1;
        closing_ = chance(20);
        if (closing_) {
            const RECT a = randomRect(t_.width_, t_.height_);
            closingRect_ = {a.left, a.top, a.right, a.bottom};
            closingFlags_ = chance(50) ? D3DCLEAR_TARGET : D3DCLEAR_ZBUFFER;
            closingColour_ = std::uint32_t(random_());
        }
        tally_ = tally;
        const int frames = 6 + pick(6);
        for (int f = 0; f < frames && !::testing::Test::HasFailure(); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            changeBetweenFrames();
            frame();
        }
        t_.AddTally(tally);
        for (Rig& r : t_.rigs_) r.release();
    }

private:
    int pick(int count) { return int(random_() % unsigned(count)); }
    bool chance(int percent) { return pick(100) < percent; }
    float unit() { return float(random_() % 10000) / 10000.0f; }
    float between(float low, float high) { return low + (high - low) * unit(); }

    RECT randomRect(UINT w, UINT h) {
        const LONG x1 = pick(int(w)), y1 = pick(int(h));
        return RECT{x1, y1, x1 + 1 + pick(int(w) - x1), y1 + 1 + pick(int(h) - y1)};
    }

    // Varies one state of an object.
    void vary(Object& o) {
        switch (pick(13)) {
        case 0: o.blend = !o.blend; break;
        case 1: {
            static const DWORD kFactors[] = {D3DBLEND_ONE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLEND_DESTCOLOR,
                                             D3DBLEND_ZERO, D3DBLEND_SRCCOLOR};
            o.srcBlend = kFactors[pick(6)], o.destBlend = kFactors[pick(6)];
            break;
        }
        case 2: o.alphaTest = !o.alphaTest, o.alphaFunc = 1 + DWORD(pick(8)), o.alphaRef = DWORD(pick(256)); break;
        case 3: o.fog = !o.fog; break;
        case 4: o.zFunc = 1 + DWORD(pick(8)); break;
        case 5: o.zEnable = !o.zEnable; break;
        case 6: o.zWrite = !o.zWrite; break;
        case 7: o.cull = 1 + DWORD(pick(3)); break;
        case 8: o.texture = pick(kTextures + 1) - 1; break;
        case 9: o.lit = !o.lit; break;
        case 10: o.alphaRef = DWORD(pick(256)); break;  // alone: the rest of the draw unchanged
        case 11: {
            // The viewport's depth range: every depth of the object moves,
            // its screen edges stay.
            static const float kRanges[][2] = {{0, 1}, {0, 0.5f}, {0.5f, 1}, {0.25f, 0.75f}, {0.9f, 1}};
            const auto& range = kRanges[pick(5)];
            o.minZ = range[0], o.maxZ = range[1];
            break;
        }
        default: o.writeMask = chance(50) ? 0xF : DWORD(pick(16)); break;
        }
    }

    Object randomObject() {
        Object o;
        o.shape = Shape(pick(kShapeCount));
        o.x = between(-1.1f, 1.1f), o.y = between(-1.1f, 1.1f), o.depth = between(2.0f, 9.0f);
        // Now and then flat (in clip space), some of those moving along the
        // view axis: the same screen edges, another depth every frame.
        if (chance(12)) {
            o.flat = true, o.depth = between(0.05f, 0.95f);
            if (chance(50)) o.dz = between(-0.1f, 0.1f);
        }
        o.halfWidth = between(0.05f, 0.3f);
        o.halfHeight = o.shape == kCube ? o.halfWidth : between(0.05f, 0.3f);
        o.yaw = between(-1, 1), o.pitch = o.shape == kCube ? between(-1, 1) : 0;
        o.texture = pick(kTextures + 1) - 1;
        o.lit = chance(30), o.fog = chance(30), o.cull = chance(70) ? DWORD(D3DCULL_NONE) : 1 + DWORD(pick(3));
        if (chance(25)) o.blend = true;
        if (chance(15)) o.alphaTest = true, o.alphaRef = DWORD(pick(256));
        // Translucent things often leave depth alone; some others too.
        if (chance(o.blend ? 50 : 15)) o.zWrite = false;
        if (chance(15)) o.zFunc = 1 + DWORD(pick(8));
        if (chance(10)) vary(o);
        return o;
    }

    void makeMover(Object& o) {
        const float speed = between(0.02f, 0.12f);
        const float angle = between(0, 6.283f);
        o.dx = speed * std::cos(angle), o.dy = speed * std::sin(angle);
        o.spin = chance(50) ? between(-0.1f, 0.1f) : 0;
    }

    void makeScene() {
        objects_.clear();
        for (int i = 3 + pick(6); i > 0; --i) objects_.push_back(randomObject());
        // The occluder: a wide band of rows, drawn before the objects hidden
        // behind it, after those it covers, or both.
        const int occluder = pick(4);  // 0 none, 1 before, 2 after, 3 both
        const float bottom = between(-0.8f, 0.1f), top = bottom + between(0.4f, 0.8f);
        std::vector<Object> hidden;
        if (occluder != 0) {
            for (int i = 1 + pick(2); i > 0; --i) {
                Object o = randomObject();
                o.shape = pick(2) ? kCube : kQuad;
                o.depth = between(5.0f, 9.0f);
                o.halfWidth = o.halfHeight = between(0.04f, 0.1f);
                o.blend = o.alphaTest = false;
                o.zEnable = o.zWrite = true, o.zFunc = D3DCMP_LESSEQUAL;
                // Kept well inside the occluder, corners and perspective included.
                const float margin = o.halfWidth * 2.0f;
                o.lowX = -0.85f + margin, o.highX = 0.85f - margin;
                o.lowY = bottom + margin, o.highY = top - margin;
                o.x = between(o.lowX, o.highX), o.y = between(o.lowY, o.highY);
                makeMover(o);
                hidden.push_back(o);
            }
            // Now and then one that comes out of hiding and goes back.
            if (chance(40)) {
                Object o = hidden.front();
                o.lowY = -1.1f, o.highY = 1.1f, o.lowX = -1.1f, o.highX = 1.1f;
                makeMover(o);
                hidden.push_back(o);
            }
        }
        // Mostly opaque; now and then it only looks like an occluder: what
        // is behind it or under it still shows.
        Object wall = Occluder(-0.9f, 0.9f, bottom, top, between(2.5f, 3.5f));
        bool backdrop = false;
        switch (pick(15)) {
        case 0: wall.blend = true, wall.texture = 0; break;
        case 1: wall.alphaTest = true, wall.alphaRef = 0x60, wall.texture = 2; break;
        case 2: wall.zWrite = false; break;
        case 3: wall.zFunc = chance(50) ? D3DCMP_GREATER : D3DCMP_NOTEQUAL; break;
        case 4: wall.writeMask = 1 + DWORD(pick(14)); break;
        case 5:
            // Tested but writing no depth, over a far wall that writes it:
            // what is drawn after both, between them, shows.
            wall.zWrite = false, backdrop = true;
            break;
        case 6:
            // Flat, moving along the view axis through the depths of what
            // hides behind it (0.81 to 0.9 in clip space).
            wall.flat = true, wall.depth = between(0.6f, 0.95f), wall.dz = chance(50) ? 0.06f : -0.06f;
            wall.lowZ = 0.6f, wall.highZ = 0.95f;
            break;
        case 7: vary(wall); break;
        default: break;
        }
        if (backdrop && occluder != 0) objects_.push_back(Occluder(-0.9f, 0.9f, bottom, top, 9.5f));
        if (occluder == 1 || occluder == 3) objects_.push_back(wall);
        for (const Object& o : hidden) objects_.push_back(o);
        if (occluder == 2 || occluder == 3) objects_.push_back(wall);
        // Movers among everything else: in front of, behind and across it.
        for (int i = 1 + pick(3); i > 0; --i) {
            Object o = randomObject();
            makeMover(o);
            objects_.insert(objects_.begin() + pick(int(objects_.size()) + 1), o);
        }
        // Twins drawn later over an object, at its depth or a hair's breadth
        // (a few depth-buffer steps) in front or behind, as decals are: where
        // depth tests decide by the last bit.
        for (int i = chance(50) ? 1 + pick(2) : 0; i > 0; --i) {
            const int at = pick(int(objects_.size()));
            Object twin = objects_[std::size_t(at)];
            static const float kOffsets[] = {0.0f, 0.0f, 2e-4f, -2e-4f, 6e-4f, -6e-4f, 1.5e-3f, -1.5e-3f};
            twin.depth += kOffsets[pick(8)];
            static const DWORD kTests[] = {D3DCMP_LESS, D3DCMP_LESSEQUAL, D3DCMP_EQUAL, D3DCMP_GREATEREQUAL};
            twin.zFunc = kTests[pick(4)];
            twin.zEnable = twin.zWrite = true;
            twin.texture = pick(kTextures + 1) - 1, twin.colorOp = D3DTOP_SELECTARG1;
            twin.blend = chance(20), twin.alphaTest = false;
            objects_.insert(objects_.begin() + (chance(50) ? at + 1 : pick(int(objects_.size()) - at) + at + 1), twin);
        }
    }

    // Changes between frames, each now and then; most frames keep most bands.
    void changeBetweenFrames() {
        if (chance(70)) {
            for (Object& o : objects_) o.move();
        }
        if (chance(10)) t_.RewriteTexture(pick(3), nullptr, std::uint32_t(random_()));
        if (chance(8)) {
            const int slot = pick(3);
            const RECT r = randomRect(kTextureSizes[slot][0], kTextureSizes[slot][1]);
            t_.RewriteTexture(slot, &r, std::uint32_t(random_()));
        }
        if (chance(5)) t_.MakeTexture(pick(kTextures), std::uint32_t(random_()));
        if (chance(5)) t_.CopyIntoTexture(false, randomRect(kBackgroundWidth, kBackgroundHeight));
        if (chance(7)) background_ = !background_;
        if (chance(7)) {
            const RECT r = randomRect(kBackgroundWidth, kBackgroundHeight);
            const std::uint32_t s = std::uint32_t(random_());
            t_.Both([&](Rig& rig) {
                WriteRect(rig.background, &r, s, UINT(r.right - r.left), UINT(r.bottom - r.top));
                return D3D_OK;
            });
        }
        if (chance(15)) vary(objects_[std::size_t(pick(int(objects_.size())))]);
        if (chance(10)) {
            // The reference of an alpha-tested object alone.
            std::vector<Object*> tested;
            for (Object& o : objects_)
                if (o.alphaTest) tested.push_back(&o);
            if (!tested.empty()) tested[std::size_t(pick(int(tested.size())))]->alphaRef = DWORD(pick(256));
        }
        if (chance(4)) t_.SetLight(between(-1, 1), between(-1, 1), between(0.2f, 1), std::uint32_t(random_()));
        if (chance(4)) {
            const DWORD fog = std::uint32_t(random_());
            t_.Both([&](Rig& r) { return r.device->SetRenderState(D3DRS_FOGCOLOR, fog); });
        }
        if (chance(3)) t_.WriteShapes(std::uint32_t(random_()));
        if (chance(5)) start_ = Start(pick(kStartCount));
        if (closing_ && chance(30)) closingColour_ ^= 0x80000000u, closingDepth_ = closingDepth_ == 0 ? 0.5f : 0.0f;
    }

    // A viewport inside the back buffer.
    D3DVIEWPORT9 randomViewport() {
        const RECT r = randomRect(t_.width_, t_.height_);
        return {DWORD(r.left), DWORD(r.top), DWORD(r.right - r.left), DWORD(r.bottom - r.top), 0.0f, 1.0f};
    }

    // The background over the whole back buffer (as the demo's), or a part
    // of it somewhere.
    void copyBackground(bool whole) {
        const RECT source = whole ? RECT{0, 0, LONG(kBackgroundWidth) - 1, LONG(kBackgroundHeight) - 1}
                                  : randomRect(kBackgroundWidth, kBackgroundHeight);
        const RECT dest = whole ? RECT{0, 0, LONG(t_.width_), LONG(t_.height_)} : randomRect(t_.width_, t_.height_);
        EXPECT_EQ(t_.Both([&](Rig& r) { return r.device->StretchRect(r.background, &source, r.back, &dest, D3DTEXF_NONE); }),
                  D3D_OK);
    }

    void clear(DWORD flags, DWORD count, const D3DRECT* rects, D3DCOLOR colour, float z) {
        if (!t_.depth_) flags &= ~DWORD(D3DCLEAR_ZBUFFER);
        if (flags == 0) return;
        EXPECT_EQ(t_.Both([&](Rig& r) { return r.device->Clear(count, rects, flags, colour, z, 0); }), D3D_OK);
    }

    void partialClear() {
        D3DRECT rects[2];
        for (D3DRECT& r : rects) {
            const RECT a = randomRect(t_.width_, t_.height_);
            r = {a.left - 3, a.top - 3, a.right, a.bottom};
        }
        clear(D3DCLEAR_TARGET | (pick(2) ? D3DCLEAR_ZBUFFER : 0), 1 + DWORD(pick(2)), rects, std::uint32_t(random_()),
              unit());
    }

    // Something in the middle of a frame, between two draws.
    void midFrame() {
        switch (pick(8)) {
        case 0: t_.CompareReadBack("in the middle of a frame"); break;
        case 1: partialClear(); break;
        case 2: t_.RewriteTexture(pick(3), nullptr, std::uint32_t(random_())); break;
        case 3: copyBackground(false); break;
        case 4: t_.SetViewport(randomViewport()); break;
        case 5: t_.CopyIntoTexture(true, randomRect(t_.width_, t_.height_)); break;
        case 6:
            if (t_.lockable_) {
                const RECT r = randomRect(t_.width_, t_.height_);
                t_.LockBack(&r, std::uint32_t(random_()));
            }
            break;
        default: t_.MakeTexture(pick(3), std::uint32_t(random_())); break;
        }
    }

    void frame() {
        // Mostly the sequence's own way of starting a frame, now and then
        // another for one frame; the whole viewport, now and then a part.
        const Start start = chance(85) ? start_ : Start(pick(kStartCount));
        t_.SetViewport(chance(6) ? randomViewport() : t_.FullViewport());
        const D3DCOLOR clearColour = 0xFF102030;
        switch (start) {
        case kClearBoth: clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, nullptr, clearColour, 1.0f); break;
        case kClearDepth: clear(D3DCLEAR_ZBUFFER, 0, nullptr, 0, 1.0f); break;
        case kClearColor: clear(D3DCLEAR_TARGET, 0, nullptr, clearColour, 0); break;
        case kClearParts: partialClear(); break;
        case kClearSameParts:
            clear(D3DCLEAR_TARGET, 2, sameParts_, 0xFF405060, 0);
            clear(D3DCLEAR_ZBUFFER, 0, nullptr, 0, 1.0f);
            break;
        default: break;
        }
        if (background_) copyBackground(chance(90));
        t_.Both([](Rig& r) { return r.device->BeginScene(); });
        for (std::size_t i = 0; i < objects_.size(); ++i) {
            if (int(i) == depthClearAt_) clear(D3DCLEAR_ZBUFFER, 0, nullptr, 0, 1.0f);
            t_.Draw(objects_[i]);
            if (chance(3)) midFrame();
        }
        if (closing_) clear(closingFlags_, 1, &closingRect_, closingColour_, closingDepth_);
        t_.Both([](Rig& r) { return r.device->EndScene(); });
        if (chance(5)) t_.CompareReadBack("before Present");
        t_.Present(tally_);
        if (chance(8)) t_.CompareReadBack("after Present");
        if (t_.lockable_ && chance(10)) t_.LockBack(nullptr, 0);
        if (t_.lockable_ && chance(8)) {
            const RECT r = randomRect(t_.width_, t_.height_);
            t_.LockBack(&r, std::uint32_t(random_()));
        }
        if (chance(3)) t_.CopyIntoTexture(true, randomRect(t_.width_, t_.height_));
    }

    ReuseTest& t_;
    std::mt19937 random_;
    std::uint32_t seed_;
    Tally* tally_ = nullptr;
    std::vector<Object> objects_;
    bool background_ = true;
    Start start_ = kClearBoth;
    D3DRECT sameParts_[2] = {};
    int depthClearAt_ = -1;
    bool closing_ = false;
    D3DRECT closingRect_ = {};
    DWORD closingFlags_ = 0;
    D3DCOLOR closingColour_ = 0;
    float closingDepth_ = 0;
};

// Blocks of sequences, one test each, so that ctest runs them side by side.
class RandomSequences : public ReuseTest, public ::testing::WithParamInterface<int> {};

constexpr int kSequencesPerBlock = 50;

TEST_P(RandomSequences, MatchAFullRedrawInEveryFrameReadAndLock) {
    Tally tally;
    const int block = GetParam();
    for (int i = 0; i < kSequencesPerBlock && !HasFailure(); ++i) {
        Sequence(this, std::uint32_t(block * kSequencesPerBlock + i + 1)).run(&tally);
    }
    if (!HasFailure()) ExpectReuse(tally, 0.2, ("block " + std::to_string(block)).c_str());
}

INSTANTIATE_TEST_SUITE_P(Blocks, RandomSequences, ::testing::Range(0, 6));

// ---- Still frames and hidden motion ---------------------------------------------------

// Frames whose every pixel repeats the one before: nothing moves, or only
// what an opaque occluder hides (a cube behind one large triangle or a quad
// drawn first, under a quad drawn after it, behind the sign between the two
// pillars of a gate). After the first frame no band may be drawn or declared
// changed again.
TEST_F(ReuseTest, StillFramesAndHiddenMotionKeepEveryBand) {
    struct Case {
        const char* name;
        int layout;
    };
    const Case cases[] = {{"nothing moves", 0},
                          {"a cube behind one large triangle drawn first", 1},
                          {"a cube behind a quad drawn first, across its diagonal", 2},
                          {"a cube under a quad drawn after it", 3},
                          {"two cubes behind the sign of a gate", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeRigs(240, 256, true, false, 2);
        ASSERT_FALSE(HasFatalFailure());
        Prepare(7);
        std::vector<Object> scene;
        Object still;
        still.shape = kCube, still.x = -0.6f, still.y = -0.7f, still.halfWidth = still.halfHeight = 0.15f;
        still.yaw = 0.5f, still.pitch = 0.3f, still.texture = 0, still.lit = true, still.fog = true;
        scene.push_back(still);
        Object cube;
        cube.shape = kCube, cube.depth = 7, cube.halfWidth = cube.halfHeight = 0.06f, cube.texture = 2;
        cube.dx = 0.03f, cube.dy = 0.02f, cube.spin = 0.2f;
        cube.lowX = -0.25f, cube.highX = 0.25f, cube.lowY = 0.2f, cube.highY = 0.4f, cube.x = 0, cube.y = 0.3f;
        Object wall = Occluder(-0.7f, 0.7f, 0.05f, 0.55f, 3);
        switch (c.layout) {
        case 0: scene.push_back(wall), scene.push_back(cube), scene.back().dx = scene.back().dy = scene.back().spin = 0; break;
        case 1:
            wall.shape = kTriangle, wall.y = 0.1f, wall.halfWidth = wall.halfHeight = 0.9f;
            cube.lowY = -0.1f, cube.highY = 0.1f, cube.y = 0;
            scene.push_back(wall), scene.push_back(cube);
            break;
        case 2: scene.push_back(wall), scene.push_back(cube); break;
        case 3: scene.push_back(cube), scene.push_back(wall); break;
        default: {
            Object pillar = Occluder(-0.75f, -0.55f, -0.9f, 0.55f, 3);
            pillar.shape = kCube;
            scene.push_back(pillar);
            pillar.x = -pillar.x;
            scene.push_back(pillar);
            wall.halfWidth = 0.55f;
            scene.push_back(wall);
            scene.push_back(cube);
            cube.x = 0.2f, cube.dx = -0.04f, cube.depth = 5;
            scene.push_back(cube);
            break;
        }
        }
        std::vector<std::uint32_t> first;
        for (int f = 0; f < 6 && !HasFailure(); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            Both([](Rig& r) { return r.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0); });
            Both([](Rig& r) {
                const RECT source = {0, 0, LONG(kBackgroundWidth) - 1, LONG(kBackgroundHeight) - 1};
                return r.device->StretchRect(r.background, &source, r.back, nullptr, D3DTEXF_NONE);
            });
            Both([](Rig& r) { return r.device->BeginScene(); });
            for (const Object& o : scene) Draw(o);
            Both([](Rig& r) { return r.device->EndScene(); });
            Present(nullptr);
            for (Object& o : scene) o.move();
            // The premise: what moves is hidden, so a full redraw repeats the first frame.
            if (f == 0) first = rigs_[1].frame;
            EXPECT_TRUE(SamePixels(first, rigs_[1].frame, width_)) << "the scene is not still";
            if (f > 0 && kReuseExpected) {
                EXPECT_EQ(lastPresent_[0].drawn, 0u) << "a band was drawn again";
                EXPECT_GT(lastPresent_[0].kept, 0u);
                EXPECT_EQ(rigs_[0].changedRows, 0) << "rows declared changed";
            }
        }
        for (Rig& r : rigs_) r.release();
    }
}

// ---- Pinned cases ---------------------------------------------------------------------
//
// Each a few frames on a 200 x 96 target (bands of 32 rows), built so that
// keeping a band, or leaving a triangle out as hidden, where the rules do
// not allow it changes pixels; the frames and read-backs are compared with
// the device that redraws everything, as in the random sequences (which
// also make each of these cases now and then).

class PinnedCase : public ReuseTest {
protected:
    void SetUp() override {
        ReuseTest::SetUp();
        MakeRigs(200, 96, true, false, 2);
        ASSERT_FALSE(HasFatalFailure());
        Prepare(11);
    }
    // One frame: the clears, then the objects in a scene, then Present
    // after a read-back.
    void Frame(const std::vector<Object>& objects) {
        BeginScene();
        for (const Object& o : objects) Draw(o);
        EndScene();
        CompareReadBack("before Present");
        Present(nullptr);
    }
    // Band 1 holds rows 32 to 63: a wide strip inside it, in clip space.
    static constexpr float kStripBottom = -0.25f, kStripTop = 0.25f;  // rows 36 to 60
};

// A nearer opaque draw that tests depth but writes none, over an earlier
// one that writes it: what is drawn after it between the two still shows,
// and what is behind the earlier one still does not, also when a command
// of another kind (a small colour clear beside them) comes between.
TEST_F(PinnedCase, NearerDrawWithoutDepthWritesHidesNothingBehindIt) {
    const Object far = FlatOccluder(-0.9f, 0.9f, kStripBottom, kStripTop, 0.8f);
    Object glass = FlatOccluder(-1.1f, 1.1f, -0.4f, 0.4f, 0.2f);  // the whole band and more
    glass.zWrite = false, glass.texture = -1;
    const Object between = FlatOccluder(-0.5f, -0.1f, -0.15f, 0.15f, 0.5f);
    Object behind = FlatOccluder(0.1f, 0.5f, -0.15f, 0.15f, 0.9f);
    behind.texture = 0;
    const D3DRECT aside = {0, 34, 4, 38};
    for (int f = 0; f < 4 && !HasFailure(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        ClearBoth(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, nullptr, 0xFF102030, 1.0f);
        BeginScene();
        for (const Object& o : {far, glass, between}) Draw(o);
        if (f >= 2) ClearBoth(D3DCLEAR_TARGET, &aside, 0xFF405060, 0);
        Draw(behind);
        EndScene();
        CompareReadBack("before Present");
        Present(nullptr);
    }
}

// Triangles whose screen edges stay while their depth changes: an occluder
// moved along the view axis under identity transforms, or drawn with
// another MinZ and MaxZ of the viewport, in front of an object in one frame
// and behind it in the next.
TEST_F(PinnedCase, DepthThatChangesUnderTheSameEdgesIsFoundAgain) {
    struct Case {
        const char* name;
        bool range;  // the viewport's depth range moves, not the occluder
    };
    for (const Case& c : {Case{"moved along the view axis", false}, Case{"the viewport's MinZ and MaxZ", true}}) {
        SCOPED_TRACE(c.name);
        const float nearFar[4][2] = {{0.0f, 0.6f}, {0.4f, 1.0f}, {0.4f, 1.0f}, {0.0f, 0.6f}};
        for (int f = 0; f < 4; ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            Object wall = FlatOccluder(-0.9f, 0.9f, kStripBottom, kStripTop, 0.5f);
            if (c.range) {
                wall.minZ = nearFar[f][0], wall.maxZ = nearFar[f][1];  // depth 0.3, then 0.7
            } else {
                wall.depth = nearFar[f][0] + 0.5f * (nearFar[f][1] - nearFar[f][0]);
            }
            Object object = FlatOccluder(-0.3f, 0.3f, -0.15f, 0.15f, 0.5f);
            object.texture = 0;
            ClearBoth(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, nullptr, 0xFF102030, 1.0f);
            Frame({wall, object});
        }
    }
}

// Every frame the same: a colour clear of part of band 1 (nothing else
// clears its colour), a depth clear, and a translucent strip over the band.
// Outside the cleared part the strip blends over the last frame's pixels,
// so the band changes every frame.
TEST_F(PinnedCase, PartialColourClearUnderBlendingIsNeverKept) {
    const D3DRECT left = {0, 32, 120, 64};
    Object strip = FlatOccluder(-0.9f, 0.9f, kStripBottom, kStripTop, 0.5f);
    strip.texture = -1, strip.blend = true;  // vertex alpha 0x3F to 0xCF
    for (int f = 0; f < 5 && !HasFailure(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        ClearBoth(D3DCLEAR_TARGET, &left, 0xFF204060, 0);
        ClearBoth(D3DCLEAR_ZBUFFER, nullptr, 0, 1.0f);
        Frame({strip});
    }
}

// Frames that clear colour, draw an object that tests depth against what
// the last frame left, clear depth and draw a nearer one (only in the first
// frame). The second frame's object is behind the first frame's depth, the
// third's (the same commands as the second's) is not.
TEST_F(PinnedCase, DrawsBeforeADepthClearReadTheLastFramesDepth) {
    const Object object = FlatOccluder(-0.5f, 0.5f, -0.15f, 0.15f, 0.5f);
    Object nearer = FlatOccluder(-0.9f, 0.9f, kStripBottom, kStripTop, 0.3f);
    nearer.texture = 0;
    for (int f = 0; f < 4 && !HasFailure(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        ClearBoth(D3DCLEAR_TARGET, nullptr, 0xFF102030, 0);
        BeginScene();
        Draw(object);
        ClearBoth(D3DCLEAR_ZBUFFER, nullptr, 0, 1.0f);
        if (f == 0) Draw(nearer);
        EndScene();
        CompareReadBack("before Present");
        Present(nullptr);
    }
}

// The alpha reference alone changes between frames, the alpha test on.
TEST_F(PinnedCase, AlphaReferenceAloneRedraws) {
    Object cutout = FlatOccluder(-0.9f, 0.9f, kStripBottom, kStripTop, 0.5f);
    cutout.texture = 0;  // every texel's alpha differs
    cutout.alphaTest = true, cutout.alphaFunc = D3DCMP_GREATER;
    for (const DWORD ref : {0x80u, 0x40u, 0x40u, 0xC0u}) {
        SCOPED_TRACE("reference " + std::to_string(ref));
        cutout.alphaRef = ref;
        ClearBoth(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, nullptr, 0xFF102030, 1.0f);
        Frame({cutout});
    }
}

// A band whose commands end with a clear that changes only in its last
// byte: a colour whose alpha alone changes, or a depth that goes from 0.0
// to 0.5. The depth shows in the frame after, which clears colour only and
// draws at 0.3 over it.
TEST_F(PinnedCase, RecordsCompareTheirLastByte) {
    const D3DRECT part = {40, 40, 160, 56};
    const Object object = FlatOccluder(-0.5f, 0.5f, -0.15f, 0.15f, 0.5f);
    for (const D3DCOLOR colour : {0xC0FF8000u, 0x40FF8000u, 0x40FF8000u, 0xC0FF8000u}) {
        char name[32];
        std::snprintf(name, sizeof name, "colour %08X", unsigned(colour));
        SCOPED_TRACE(name);
        ClearBoth(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, nullptr, 0xFF102030, 1.0f);
        BeginScene();
        Draw(object);
        EndScene();
        ClearBoth(D3DCLEAR_TARGET, &part, colour, 0);
        CompareReadBack("before Present");
        Present(nullptr);
    }
    Object over = FlatOccluder(-0.9f, 0.9f, kStripBottom, kStripTop, 0.3f);
    over.texture = 0;
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE("depth frame " + std::to_string(f));
        if (f % 3 == 2) {
            ClearBoth(D3DCLEAR_TARGET, nullptr, 0xFF102030, 0);
            Frame({over});
            continue;
        }
        ClearBoth(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, nullptr, 0xFF102030, 1.0f);
        BeginScene();
        Draw(object);
        EndScene();
        ClearBoth(D3DCLEAR_ZBUFFER, &part, 0, f % 3 == 0 ? 0.0f : 0.5f);
        CompareReadBack("before Present");
        Present(nullptr);
    }
}

// A device made with QUOREL_DEVICE_REUSE=0, one made while the discard noise
// is on and one drawing at once keep nothing, frame after frame the same; a
// banded device made with neither keeps bands of those frames.
TEST_F(ReuseTest, NothingIsKeptWhenReuseIsOffOrUnderTheDiscardNoise) {
    struct Case {
        const char* name;
        const char* reuse;
        const char* noise;
        int threads;
        bool keeps;
    };
    const Case cases[] = {{"QUOREL_DEVICE_REUSE=0", "0", nullptr, 2, false},
                          {"discard noise", nullptr, "1", 2, false},
                          {"drawing at once", nullptr, nullptr, 0, false},
                          {"default", nullptr, nullptr, 2, true}};
    const std::vector<LitColorVertex> shapes = ShapeVertices(0x123456);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedVariable reuse("QUOREL_DEVICE_REUSE", c.reuse), noise("QUOREL_DISCARD_NOISE", c.noise);
        ThreadSetting threads(c.threads);
        IDirect3DDevice9* dev = MakeDevice(200, 200);
        ASSERT_NE(dev, nullptr);
        IDirect3DVertexBuffer9* buffer = nullptr;
        ASSERT_EQ(dev->CreateVertexBuffer(UINT(shapes.size() * sizeof shapes[0]), 0, kLitColorFvf, D3DPOOL_MANAGED,
                                          &buffer, nullptr),
                  D3D_OK);
        void* data = nullptr;
        buffer->Lock(0, 0, &data, 0);
        std::memcpy(data, shapes.data(), shapes.size() * sizeof shapes[0]);
        buffer->Unlock();
        const D3DMATRIX world = Translation(0, 0, 4), projection = ProgramProjection();
        SetTransforms(dev, world, Identity(), projection);
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetStreamSource(0, buffer, 0, sizeof shapes[0]);
        dev->SetFVF(kLitColorFvf);
        const frame::BandCounts before = frame::bandCounts();
        std::vector<std::uint32_t> first;
        for (int f = 0; f < 4; ++f) {
            dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060, 1, 0);
            dev->BeginScene();
            EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, kShapeStart[kCube], kShapeTriangles[kCube]), D3D_OK);
            dev->EndScene();
            EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
            if (f == 0) first = os::null::record().frame;
            EXPECT_TRUE(SamePixels(first, os::null::record().frame, 200)) << "frame " << f;
        }
        const frame::BandCounts after = frame::bandCounts();
        if (!c.keeps) {
            EXPECT_EQ(after.kept - before.kept, 0u);
        } else if (kReuseExpected) {
            EXPECT_GT(after.kept - before.kept, 0u);
        }
        buffer->Release();
        dev->Release();
    }
}

}  // namespace
}  // namespace d3dtest
