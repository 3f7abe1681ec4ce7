// Point sampling of level 0 with wrap addressing (scalar entry point; the
// pixel loops use the same TexelAxis template).
#include "raster/pixel_impl.h"
#include "raster/simd_scalar.h"

namespace raster {

std::uint32_t sampleTexel(const Texture& texture, float u, float v) {
    using S = simd_scalar::Isa;
    if (!texture.texels || texture.width <= 0 || texture.height <= 0 || texture.pitch < texture.width) return 0;
    const bool powerOfTwo = (texture.width & (texture.width - 1)) == 0 && (texture.height & (texture.height - 1)) == 0;
    const S::I column = TexelAxis<S>(texture.width, powerOfTwo)(S::splat(u));
    const S::I row = TexelAxis<S>(texture.height, powerOfTwo)(S::splat(v));
    const std::uint32_t texel = S::gather(texture.texels, column, row, texture.pitch).v;
    return texture.hasAlpha ? texel : texel | 0xFF000000u;
}

}  // namespace raster
