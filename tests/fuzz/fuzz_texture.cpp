// Fuzz target: the colour-keyed texture load as the program makes it, on an
// arbitrary file. A success gives a power-of-two texture with a full chain;
// a failure leaves the output pointer alone and creates nothing.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/loader_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzfix::Loader* loader = [] {
        auto* l = new fuzzfix::Loader();
        l->baseObjects = seams::liveD3DObjects();
        return l;
    }();
    loader->write(data, size);

    IDirect3DTexture9* const untouched = reinterpret_cast<IDirect3DTexture9*>(std::uintptr_t(0x5A5A5A5A));
    IDirect3DTexture9* texture = untouched;
    const HRESULT hr = D3DXCreateTextureFromFileExA(
        loader->device, loader->path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
        D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_TRIANGLE, D3DX_FILTER_TRIANGLE, 0xFFFF0000,
        nullptr, nullptr, &texture);
    if (FAILED(hr)) {
        if (texture != untouched) std::abort();
    } else {
        D3DSURFACE_DESC desc;
        if (texture == nullptr || texture == untouched || FAILED(texture->GetLevelDesc(0, &desc))) {
            std::abort();
        }
        const bool pow2 = (desc.Width & (desc.Width - 1)) == 0 && (desc.Height & (desc.Height - 1)) == 0;
        UINT side = desc.Width > desc.Height ? desc.Width : desc.Height, levels = 1;
        while (side > 1) side /= 2, ++levels;
        if (!pow2 || desc.Format != D3DFMT_A8R8G8B8 || texture->GetLevelCount() != levels) std::abort();
        texture->Release();
    }
    loader->checkNoLeak();
    return 0;
}
