// The banded device against the reference path that draws at once: random
// scenes of draws, states, textures, clears, background copies, locks and
// read-backs in the middle of frames must give the same pixels bit for bit
// with 1, 2, 3 and 8 worker threads.
#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "d3d9/hook.h"
#include "frame/banded.h"
#include "frame/counts.h"
#include "frame/workers.h"
#include "draw_helpers.h"

namespace d3dtest {
namespace {

class BandedDeviceTest : public DeviceTest {
protected:
    // Draws scene `seed` on a new device with the given thread count (0: the
    // reference path) and returns every read-back, in order.
    std::vector<std::vector<std::uint32_t>> render(std::uint32_t seed, int threads) {
        ThreadSetting setting(threads);
        std::mt19937 random(seed);
        auto pick = [&random](int count) { return int(random() % unsigned(count)); };
        auto unit = [&random] { return float(random() % 10000) / 10000.0f; };
        const UINT width = 150 + UINT(pick(120)), height = 100 + UINT(pick(90));
        IDirect3DDevice9* dev = MakeDevice(width, height, pick(5) != 0);
        std::vector<std::vector<std::uint32_t>> reads;
        if (dev == nullptr) return reads;

        // Textures: power-of-two and odd sizes, with and without alpha.
        const UINT sizes[3][2] = {{16, 8}, {13, 7}, {64, 64}};
        IDirect3DTexture9* textures[3] = {};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(dev->CreateTexture(sizes[i][0], sizes[i][1], 1, 0, i == 1 ? D3DFMT_X8R8G8B8 : D3DFMT_A8R8G8B8,
                                         D3DPOOL_MANAGED, &textures[i], nullptr),
                      D3D_OK);
        }
        auto paint = [&](IDirect3DTexture9* texture) {
            IDirect3DSurface9* level = nullptr;
            texture->GetSurfaceLevel(0, &level);
            FillSurface(level, [&](UINT, UINT) {
                const std::uint32_t c = std::uint32_t(random());
                return pick(4) == 0 ? c & 0x00FFFFFF : c;
            });
            level->Release();
        };
        for (IDirect3DTexture9* t : textures) paint(t);
        IDirect3DSurface9* background = nullptr;
        EXPECT_EQ(dev->CreateOffscreenPlainSurface(211, 157, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &background, nullptr),
                  D3D_OK);
        FillSurface(background, [&](UINT x, UINT y) { return 0xFF000000u | (x * 977u + y * 131u) * 2654435761u >> 8; });
        IDirect3DSurface9* backBuffer = nullptr;
        dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
        IDirect3DVertexBuffer9* buffer = nullptr;
        const UINT kTriangles = 12;
        EXPECT_EQ(dev->CreateVertexBuffer(kTriangles * 3 * sizeof(ColorVertex), 0, kColorFvf, D3DPOOL_MANAGED, &buffer,
                                          nullptr),
                  D3D_OK);
        dev->SetFVF(kColorFvf);
        dev->SetStreamSource(0, buffer, 0, sizeof(ColorVertex));
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
        dev->SetRenderState(D3DRS_FOGSTART, 0);
        const float fogEnd = 1.5f;
        DWORD fogEndBits;
        std::memcpy(&fogEndBits, &fogEnd, 4);
        dev->SetRenderState(D3DRS_FOGEND, fogEndBits);
        dev->SetRenderState(D3DRS_RANGEFOGENABLE, TRUE);

        auto fillVertices = [&] {
            void* data = nullptr;
            if (FAILED(buffer->Lock(0, 0, &data, 0))) return;
            ColorVertex* v = static_cast<ColorVertex*>(data);
            for (UINT i = 0; i < kTriangles * 3; ++i)
                v[i] = {unit() * 3 - 1.5f, unit() * 3 - 1.5f, unit() * 1.4f - 0.2f, std::uint32_t(random()),
                        unit() * 6 - 3, unit() * 6 - 3};
            buffer->Unlock();
        };
        auto readBack = [&] { reads.push_back(ReadBackBuffer(dev)); };
        auto randomRect = [&](UINT w, UINT h) {
            const LONG x1 = pick(int(w)), y1 = pick(int(h));
            return RECT{x1, y1, x1 + 1 + pick(int(w) - x1), y1 + 1 + pick(int(h) - y1)};
        };

        for (int frame = 0; frame < 3; ++frame) {
            dev->Clear(0, nullptr, D3DCLEAR_TARGET | (pick(5) ? D3DCLEAR_ZBUFFER : 0), random(), unit(), 0);
            if (pick(2)) {
                RECT source = randomRect(211, 157), destination = randomRect(width, height);
                if (pick(2)) source = {0, 0, 210, 156}, destination = {0, 0, LONG(width), LONG(height)};
                dev->StretchRect(background, &source, backBuffer, &destination, D3DTEXF_NONE);
            }
            dev->BeginScene();
            for (int step = 0; step < 14; ++step) {
                switch (pick(10)) {
                case 0: {
                    D3DRECT rects[2];
                    for (D3DRECT& r : rects) {
                        const RECT area = randomRect(width, height);
                        r = {area.left - 5, area.top - 5, area.right, area.bottom};
                    }
                    dev->Clear(1 + DWORD(pick(2)), rects, D3DCLEAR_TARGET | (pick(2) ? D3DCLEAR_ZBUFFER : 0),
                               random(), unit(), 0);
                    break;
                }
                case 1: readBack(); break;
                case 2: paint(textures[pick(3)]); break;  // changed after draws that read it
                case 3: {
                    RECT source = randomRect(211, 157), destination = randomRect(width, height);
                    dev->StretchRect(background, &source, backBuffer, &destination, D3DTEXF_NONE);
                    break;
                }
                default: {
                    const DWORD cull[] = {D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW};
                    dev->SetRenderState(D3DRS_CULLMODE, cull[pick(3)]);
                    dev->SetRenderState(D3DRS_ZENABLE, pick(4) != 0);
                    dev->SetRenderState(D3DRS_ZWRITEENABLE, pick(3) != 0);
                    dev->SetRenderState(D3DRS_ZFUNC, 1 + DWORD(pick(8)));
                    dev->SetRenderState(D3DRS_ALPHATESTENABLE, pick(2));
                    dev->SetRenderState(D3DRS_ALPHAFUNC, 1 + DWORD(pick(8)));
                    dev->SetRenderState(D3DRS_ALPHAREF, DWORD(pick(256)));
                    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, pick(2));
                    dev->SetRenderState(D3DRS_SRCBLEND, 1 + DWORD(pick(10)));
                    dev->SetRenderState(D3DRS_DESTBLEND, 1 + DWORD(pick(10)));
                    dev->SetRenderState(D3DRS_FOGENABLE, pick(2));
                    dev->SetRenderState(D3DRS_FOGCOLOR, random());
                    dev->SetRenderState(D3DRS_COLORWRITEENABLE, pick(3) ? 0xF : DWORD(pick(16)));
                    dev->SetRenderState(D3DRS_SHADEMODE, pick(4) ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
                    const DWORD ops[] = {D3DTOP_DISABLE, D3DTOP_SELECTARG1, D3DTOP_SELECTARG2, D3DTOP_MODULATE};
                    dev->SetTextureStageState(0, D3DTSS_COLOROP, ops[pick(4)]);
                    dev->SetTextureStageState(0, D3DTSS_COLORARG1, DWORD(pick(4)));
                    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, ops[pick(4)]);
                    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, DWORD(pick(4)));
                    const int t = pick(4);
                    dev->SetTexture(0, t < 3 ? textures[t] : nullptr);
                    fillVertices();
                    dev->DrawPrimitive(D3DPT_TRIANGLELIST, UINT(pick(4)), kTriangles - 4);
                    break;
                }
                }
            }
            dev->EndScene();
            dev->Present(nullptr, nullptr, nullptr, nullptr);
            readBack();
        }
        buffer->Release();
        backBuffer->Release();
        background->Release();
        for (IDirect3DTexture9* t : textures) t->Release();
        dev->Release();
        return reads;
    }
};

TEST_F(BandedDeviceTest, RandomScenesMatchTheReferenceForEveryThreadCount) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("scene " + std::to_string(seed));
        const std::vector<std::vector<std::uint32_t>> reference = render(seed, 0);
        ASSERT_GE(reference.size(), 3u);
        for (int threads : {1, 2, 3, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            const std::vector<std::vector<std::uint32_t>> banded = render(seed, threads);
            ASSERT_EQ(banded.size(), reference.size());
            for (std::size_t i = 0; i < reference.size(); ++i) {
                ASSERT_FALSE(reference[i].empty());
                EXPECT_TRUE(banded[i] == reference[i]) << "read-back " << i << " differs";
            }
        }
    }
}

// Without the noise after Present, a band whose record matches keeps its
// pixels, and triangles found hidden are neither recorded nor shaded: the
// same random scenes, where overlapping triangles with every depth and
// alpha state make most such decisions, must still match the reference.
TEST_F(BandedDeviceTest, ScenesMatchTheReferenceWithBandsKeptAndHiddenTrianglesLeftOut) {
    const ScopedVariable noise("QUOREL_DISCARD_NOISE", "0");
    const frame::BandCounts before = frame::bandCounts();
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("scene " + std::to_string(seed));
        const std::vector<std::vector<std::uint32_t>> reference = render(seed, 0);
        for (int threads : {1, 3}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            const std::vector<std::vector<std::uint32_t>> banded = render(seed, threads);
            ASSERT_EQ(banded.size(), reference.size());
            for (std::size_t i = 0; i < reference.size(); ++i)
                EXPECT_TRUE(banded[i] == reference[i]) << "read-back " << i << " differs";
        }
    }
    EXPECT_GT(frame::bandCounts().hiddenTriangles, before.hiddenTriangles + 100);
}

// Recording must not change the outcome of a frame whose every pixel is
// drawn: a cleared, copied and drawn frame is not a blank one.
TEST_F(BandedDeviceTest, ScenesDrawSomething) {
    const std::vector<std::vector<std::uint32_t>> frames = render(3, 2);
    ASSERT_FALSE(frames.empty());
    std::size_t distinct = 0;
    for (std::size_t i = 1; i < frames.back().size(); ++i) distinct += frames.back()[i] != frames.back()[0];
    EXPECT_GT(distinct, frames.back().size() / 4);
}

// A frame of many vertices is set up on every thread (a small one, on the
// calling thread alone): a grid of small triangles at random depths, drawn
// twice in draws of 100, the second time blended over the first, must match
// the reference.
TEST_F(BandedDeviceTest, ManyVerticesSetUpOnEveryThreadMatchTheReference) {
    constexpr int kColumns = 40, kRows = 30;
    constexpr UINT kTriangles = kColumns * kRows;
    static_assert(kTriangles * 3 >= frame::BandedFrame::kSetUpAloneVertices, "the set-up must be spread");
    std::mt19937 random(7);
    auto unit = [&random] { return float(random() % 10000) / 10000.0f; };
    std::vector<ColorVertex> grid;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const float x = -1.0f + 2.0f * float(column) / kColumns, y = -1.0f + 2.0f * float(row) / kRows;
            const float w = 2.5f / kColumns, h = 2.5f / kRows;  // overlapping their neighbours
            for (int corner = 0; corner < 3; ++corner) {
                grid.push_back({x + (corner == 1 ? w : 0.0f), y + (corner == 2 ? h : 0.0f), unit(),
                                std::uint32_t(random()), 0.0f, 0.0f});
            }
        }
    }
    auto render = [&](int threads) {
        ThreadSetting setting(threads);
        IDirect3DDevice9* dev = MakeDevice(200, 150, true);
        std::vector<std::uint32_t> read;
        if (dev == nullptr) return read;
        IDirect3DVertexBuffer9* buffer = nullptr;
        EXPECT_EQ(dev->CreateVertexBuffer(UINT(grid.size() * sizeof(ColorVertex)), 0, kColorFvf, D3DPOOL_MANAGED,
                                          &buffer, nullptr),
                  D3D_OK);
        void* data = nullptr;
        if (buffer != nullptr && SUCCEEDED(buffer->Lock(0, 0, &data, 0))) {
            std::memcpy(data, grid.data(), grid.size() * sizeof(ColorVertex));
            buffer->Unlock();
        }
        dev->SetFVF(kColorFvf);
        dev->SetStreamSource(0, buffer, 0, sizeof(ColorVertex));
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0);
        // In draws of 100 triangles, so that every thread has some to set up.
        dev->BeginScene();
        for (UINT first = 0; first < kTriangles; first += 100) dev->DrawPrimitive(D3DPT_TRIANGLELIST, first * 3, 100);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        for (UINT first = 1; first + 100 <= kTriangles; first += 100)
            dev->DrawPrimitive(D3DPT_TRIANGLELIST, first * 3, 100);
        dev->EndScene();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
        read = ReadBackBuffer(dev);
        if (buffer != nullptr) buffer->Release();
        dev->Release();
        return read;
    };
    const std::vector<std::uint32_t> reference = render(0);
    ASSERT_FALSE(reference.empty());
    std::size_t distinct = 0;
    for (std::uint32_t pixel : reference) distinct += pixel != reference[0];
    EXPECT_GT(distinct, reference.size() / 2);  // the grid covers the frame
    for (int threads : {2, 3, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        EXPECT_TRUE(render(threads) == reference);
    }
}

// The pool behind the bands: every index of a job runs once, on a slot of
// its own thread, and all of them have returned when forEach does, job after
// job, whether the helpers get there in time or not (a helper held up by a
// yield must neither run an index twice nor reach into the next job).
TEST(WorkersTest, EveryIndexRunsOnceAndHasReturnedWhenTheJobEnds) {
    struct Job {
        std::atomic<int> calls[64];
        std::atomic<int> badSlots{0};
        int threads = 0;
    };
    for (int threads : {1, 2, 3, 8}) {
        frame::Workers workers(threads);
        ASSERT_EQ(workers.threads(), threads);
        for (int round = 0; round < 200; ++round) {
            Job job;
            job.threads = threads;
            for (std::atomic<int>& c : job.calls) c.store(0);
            const int count = 1 + round % 64;
            workers.forEach(
                count,
                [](void* context, int index, int slot) {
                    Job& j = *static_cast<Job*>(context);
                    if (slot < 0 || slot >= j.threads) j.badSlots.fetch_add(1);
                    if (index % 5 == 0) std::this_thread::yield();
                    j.calls[index].fetch_add(1);
                },
                &job);
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ(job.calls[i].load(), i < count ? 1 : 0) << threads << " threads, round " << round;
            ASSERT_EQ(job.badSlots.load(), 0);
        }
    }
}

}  // namespace
}  // namespace d3dtest
