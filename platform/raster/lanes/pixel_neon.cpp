// The NEON span table (AArch64, where NEON is part of the baseline: no flag
// and no CPU check); elsewhere it is empty.
#include "raster/pixel_impl.h"

#if defined(__aarch64__) && defined(__ARM_NEON)
#include "raster/lanes/simd_neon.h"

#include <cassert>

namespace raster {
namespace {
constexpr auto kNeonTable = makeShadeTable<simd_neon::Lanes>(std::make_index_sequence<kShadeVariantCount>{});
}  // namespace

bool neonCompiled() { return true; }
ShadeFn neonShadeFunction(unsigned variant) {
    assert(variant < kShadeVariantCount);
    return kNeonTable[variant];
}

}  // namespace raster
#else
namespace raster {
bool neonCompiled() { return false; }
ShadeFn neonShadeFunction(unsigned) { return nullptr; }
}  // namespace raster
#endif
