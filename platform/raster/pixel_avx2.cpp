// The AVX2 shade table. This file alone is compiled with -mavx2 -mfma; it is
// only called after the CPU check in draw.cpp.
#include "raster/pixel_impl.h"

#if defined(__AVX2__)
#include "raster/simd_avx2.h"

namespace raster {
namespace {
constexpr auto kAvx2Table = makeShadeTable<simd_avx2::Isa>(std::make_index_sequence<kShadeVariantCount>{});
}  // namespace

bool avx2Compiled() { return true; }
ShadeFn avx2ShadeFunction(unsigned variant) { return kAvx2Table[variant % kShadeVariantCount]; }

}  // namespace raster
#else
namespace raster {
bool avx2Compiled() { return false; }
ShadeFn avx2ShadeFunction(unsigned) { return nullptr; }
}  // namespace raster
#endif
