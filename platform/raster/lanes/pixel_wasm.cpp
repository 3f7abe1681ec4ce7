// The WebAssembly SIMD span table. This file alone is compiled with
// -msimd128 in the WebAssembly build; elsewhere it is empty.
#include "raster/pixel_impl.h"

#if defined(__wasm_simd128__)
#include "raster/lanes/simd_wasm.h"

#include <cassert>

namespace raster {
namespace {
constexpr auto kSimd128Table = makeShadeTable<simd_wasm::Lanes>(std::make_index_sequence<kShadeVariantCount>{});
}  // namespace

bool simd128Compiled() { return true; }
ShadeFn simd128ShadeFunction(unsigned variant) {
    assert(variant < kShadeVariantCount);
    return kSimd128Table[variant];
}

}  // namespace raster
#else
namespace raster {
bool simd128Compiled() { return false; }
ShadeFn simd128ShadeFunction(unsigned) { return nullptr; }
}  // namespace raster
#endif
