// After its first frames the device allocates nothing per frame: the banded
// device's bins, command lists and scratch memory are kept and reused, with
// any number of threads, as the immediate path keeps its own.
#include <atomic>
#include <random>

#include "allocation_hook.h"
#include "d3d9/hook.h"
#include "frame/counts.h"
#include "draw_helpers.h"

namespace {
std::atomic<long> gAllocations{0};
}  // namespace

void onAllocation(std::size_t) { gAllocations.fetch_add(1, std::memory_order_relaxed); }

namespace d3dtest {
namespace {

class AllocationTest : public DeviceTest {};

TEST_F(AllocationTest, AWarmedUpFrameAllocatesNothing) {
    // Without the noise after Present, the banded device keeps unchanged
    // bands: the alpha test's reference changes every other frame, so the
    // measured frames both keep and draw.
    struct Config {
        int threads;
        bool keep;
    };
    for (const Config config : {Config{0, false}, Config{1, false}, Config{2, false}, Config{2, true}}) {
        const int threads = config.threads;
        SCOPED_TRACE(std::to_string(threads) + " threads" + (config.keep ? ", bands kept" : ""));
        ThreadSetting setting(threads);
        const ScopedVariable noise("QUOREL_DISCARD_NOISE", config.keep ? "0" : "1");
        const long beforeDevice = gAllocations.load();
        IDirect3DDevice9* dev = MakeDevice(320, 200);
        ASSERT_NE(dev, nullptr);
        EXPECT_GT(gAllocations.load(), beforeDevice) << "the counter does not see the device being made";

        std::mt19937 random(7);
        std::vector<std::uint32_t> texels(32 * 32);
        for (std::uint32_t& t : texels) t = std::uint32_t(random());
        IDirect3DTexture9* texture = MakeTexture(dev, 32, 32, texels);
        IDirect3DSurface9* background = nullptr;
        ASSERT_EQ(dev->CreateOffscreenPlainSurface(211, 157, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &background, nullptr),
                  D3D_OK);
        FillSurface(background, [](UINT x, UINT y) { return 0xFF000000u | (x * 7919u + y * 104729u); });
        IDirect3DSurface9* backBuffer = nullptr;
        dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);

        // Sixty triangles over the whole viewport, drawn three times with
        // fog, with alpha blending and with the alpha test.
        constexpr UINT kTriangles = 60;
        IDirect3DVertexBuffer9* buffer = nullptr;
        ASSERT_EQ(dev->CreateVertexBuffer(kTriangles * 3 * sizeof(ColorVertex), 0, kColorFvf, D3DPOOL_MANAGED,
                                          &buffer, nullptr),
                  D3D_OK);
        void* data = nullptr;
        ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
        auto unit = [&random] { return float(random() % 10000) / 10000.0f; };
        for (UINT i = 0; i < kTriangles * 3; ++i)
            static_cast<ColorVertex*>(data)[i] = {unit() * 2.4f - 1.2f, unit() * 2.4f - 1.2f, unit(),
                                                  std::uint32_t(random()), unit() * 4, unit() * 4};
        buffer->Unlock();
        dev->SetFVF(kColorFvf);
        dev->SetStreamSource(0, buffer, 0, sizeof(ColorVertex));
        dev->SetTexture(0, texture);
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

        // Set once, so that every frame draws with the same states.
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        int frames = 0;
        auto frame = [&] {
            dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
            dev->StretchRect(background, nullptr, backBuffer, nullptr, D3DTEXF_NONE);
            dev->BeginScene();
            dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
            dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, kTriangles);
            dev->SetRenderState(D3DRS_FOGENABLE, FALSE);
            dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, kTriangles);
            dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
            dev->SetRenderState(D3DRS_ALPHAREF, (frames++ / 2) % 2 ? 128 : 96);
            dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
            dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, kTriangles);
            dev->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
            dev->EndScene();
            EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        };
        for (int i = 0; i < 3; ++i) frame();
        const long before = gAllocations.load();
        const frame::BandCounts tilesBefore = frame::bandCounts();
        for (int i = 0; i < 4; ++i) frame();
        EXPECT_EQ(gAllocations.load() - before, 0);
        if (config.keep) {
            EXPECT_GT(frame::bandCounts().kept, tilesBefore.kept);
            EXPECT_GT(frame::bandCounts().drawn, tilesBefore.drawn);
        }

        buffer->Release();
        backBuffer->Release();
        background->Release();
        texture->Release();
        dev->Release();
    }
}

}  // namespace
}  // namespace d3dtest
