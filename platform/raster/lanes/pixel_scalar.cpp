// The scalar reference span table: the same pixel loop one pixel at a time.
// In its own file so the variant tables compile in parallel.
#include "raster/pixel_impl.h"
#include "raster/lanes/simd_scalar.h"

#include <cassert>

namespace raster {
namespace {
constexpr auto kScalarTable = makeShadeTable<simd_scalar::Lanes>(std::make_index_sequence<kShadeVariantCount>{});
}  // namespace

ShadeFn scalarShadeFunction(unsigned variant) {
    assert(variant < kShadeVariantCount);
    return kScalarTable[variant];
}

}  // namespace raster
