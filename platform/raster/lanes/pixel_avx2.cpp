// The AVX2 shade table. This file alone is compiled with -mavx2 -mfma; it is
// only called after the CPU check in isa.cpp.
#include "raster/pixel_impl.h"

#if defined(__AVX2__)
#include "raster/lanes/simd_avx2.h"

#include <cassert>

namespace raster {
namespace {
constexpr auto kAvx2Table = makeShadeTable<simd_avx2::Lanes>(std::make_index_sequence<kShadeVariantCount>{});
}  // namespace

bool avx2Compiled() { return true; }
ShadeFn avx2ShadeFunction(unsigned variant) {
    assert(variant < kShadeVariantCount);
    return kAvx2Table[variant];
}

}  // namespace raster
#else
namespace raster {
bool avx2Compiled() { return false; }
ShadeFn avx2ShadeFunction(unsigned) { return nullptr; }
}  // namespace raster
#endif
