// The SSE2 span table (x86-64 baseline); without SSE2 the scalar table
// stands in.
#include "raster/pixel_impl.h"
#if defined(__SSE2__)
#include "raster/lanes/simd_sse2.h"
#endif

#include <cassert>

namespace raster {

#if defined(__SSE2__)
namespace {
constexpr auto kSse2Table = makeShadeTable<simd_sse2::Lanes>(std::make_index_sequence<kShadeVariantCount>{});
}  // namespace

ShadeFn sse2ShadeFunction(unsigned variant) {
    assert(variant < kShadeVariantCount);
    return kSse2Table[variant];
}
#else
ShadeFn sse2ShadeFunction(unsigned variant) { return scalarShadeFunction(variant); }
#endif

}  // namespace raster
