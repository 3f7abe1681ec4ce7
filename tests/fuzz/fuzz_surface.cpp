// Fuzz target: the background load as the program makes it, an arbitrary file
// scaled into an 800x600 X8R8G8B8 surface of the default pool.
#include <cstddef>
#include <cstdint>

#include "d3dx/image.h"
#include "tests/fuzz/loader_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static IDirect3DSurface9* surface = nullptr;
    static fuzzfix::Loader* loader = [] {
        auto* l = new fuzzfix::Loader();
        if (FAILED(l->device->CreateOffscreenPlainSurface(800, 600, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                                          &surface, nullptr))) {
            std::abort();
        }
        l->baseObjects = seams::liveD3DObjects();
        return l;
    }();
    loader->write(data, size);

    D3DXIMAGE_INFO info{};
    const HRESULT hr = D3DXLoadSurfaceFromFileA(surface, nullptr, nullptr, loader->path.c_str(),
                                                nullptr, D3DX_DEFAULT, 0, &info);
    if (SUCCEEDED(hr) && (info.Width == 0 || info.Height == 0 ||
                          info.Width > UINT(image::kMaxSide) || info.Height > UINT(image::kMaxSide))) {
        std::abort();
    }
    loader->checkNoLeak();
    return 0;
}
