// The scalar reference span table: the same pixel loop one pixel at a time.
// In its own file so the variant tables compile in parallel.
#include "raster/pixel_impl.h"
#include "raster/simd_scalar.h"

namespace raster {
namespace {
constexpr auto kScalarTable = makeShadeTable<simd_scalar::Isa>(std::make_index_sequence<kShadeVariantCount>{});
}  // namespace

ShadeFn scalarShadeFunction(unsigned variant) { return kScalarTable[variant % kShadeVariantCount]; }

}  // namespace raster
