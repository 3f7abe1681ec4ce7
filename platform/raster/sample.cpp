// Point sampling of level 0 with wrap addressing (scalar entry point; the
// pixel loops use the same texelIndex template).
#include "raster/pixel_impl.h"
#include "raster/simd_scalar.h"

namespace raster {

std::uint32_t sampleTexel(const Texture& texture, float u, float v) {
    using S = simd_scalar::Isa;
    if (!texture.texels || texture.width <= 0 || texture.height <= 0 || texture.pitch < texture.width) return 0;
    const bool powerOfTwo = (texture.width & (texture.width - 1)) == 0 && (texture.height & (texture.height - 1)) == 0;
    const S::I column = texelIndex<S>(S::splat(u), texture.width, powerOfTwo);
    const S::I row = texelIndex<S>(S::splat(v), texture.height, powerOfTwo);
    const std::uint32_t texel = S::gather(texture.texels, column, row, texture.pitch).v;
    return texture.hasAlpha ? texel : texel | 0xFF000000u;
}

}  // namespace raster
