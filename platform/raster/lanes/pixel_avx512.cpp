// The AVX-512 shade table. This file alone is compiled with -mavx512f -mavx512bw -mavx512dq; it is
// only called after the CPU check in isa.cpp.
#include "raster/pixel_impl.h"

#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512DQ__)
#include "raster/lanes/simd_avx512.h"

#include <cassert>

namespace raster {
namespace {
constexpr auto kAvx512Table = makeShadeTable<simd_avx512::Lanes>(std::make_index_sequence<kShadeVariantCount>{});
}  // namespace

bool avx512Compiled() { return true; }
ShadeFn avx512ShadeFunction(unsigned variant) {
    assert(variant < kShadeVariantCount);
    return kAvx512Table[variant];
}

}  // namespace raster
#else
namespace raster {
bool avx512Compiled() { return false; }
ShadeFn avx512ShadeFunction(unsigned) { return nullptr; }
}  // namespace raster
#endif
