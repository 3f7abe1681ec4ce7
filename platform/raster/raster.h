// Software rasterizer for the Direct3D 9 fixed-function subset.
//
// Portable C++ with no operating-system or SDL dependency and no Windows
// types. The software device (platform/d3d9) records the application's state,
// fills one DrawState per draw and calls drawTriangleList; everything from
// vertex fetch to the colour write happens here, in stages:
//   vertex.cpp   fetch, transform, lighting, fog factor
//   clip.cpp     homogeneous clipping (0 <= z <= w, x/y guard planes)
//   setup.cpp    viewport, culling, fixed-point edge setup, attribute gradients
//   traverse.cpp coverage with the top-left rule
//   pixel*.cpp   texture stage 0, fog blend, alpha test, depth, blend, write
//   sample.cpp   point sampling with wrap
//   blit.cpp     clears and point-sampled stretch copies
// Enumerated fields hold the Direct3D 9 numeric values (D3DCULL_CCW is 3, ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace raster {

struct Matrix {
    float m[4][4];  // row-major, acting on row vectors
};

struct Color {
    float r, g, b, a;
};

struct Vec3 {
    float x, y, z;
};

// 32-bit pixels 0xAARRGGBB; pitch counted in pixels.
struct ColorTarget {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};

// 16-bit unsigned normalised depth (D16); pitch counted in values.
struct DepthTarget {
    std::uint16_t* values = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};

// Level 0 of a texture as 32-bit 0xAARRGGBB texels.
struct Texture {
    const std::uint32_t* texels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;           // in texels
    bool hasAlpha = true;    // false (X8R8G8B8): alpha reads as 255
};

struct Light {
    bool enabled = false;
    std::uint32_t type = 3;  // D3DLIGHT_DIRECTIONAL
    Color diffuse{1, 1, 1, 0};
    Color specular{0, 0, 0, 0};
    Color ambient{0, 0, 0, 0};
    Vec3 position{0, 0, 0};
    Vec3 direction{0, 0, 1};
    float range = 0;
    float falloff = 0;
    float attenuation0 = 0;
    float attenuation1 = 0;
    float attenuation2 = 0;
    float theta = 0;
    float phi = 0;
};

struct Material {
    Color diffuse{0, 0, 0, 0};
    Color ambient{0, 0, 0, 0};
    Color specular{0, 0, 0, 0};
    Color emissive{0, 0, 0, 0};
    float power = 0;
};

struct Viewport {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    float minZ = 0;
    float maxZ = 1;
};

constexpr int kMaxLights = 8;

// Everything one draw depends on, with the Direct3D 9 defaults of a device
// created with an automatic depth buffer.
struct DrawState {
    Matrix world{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    Matrix view{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    Matrix projection{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    Viewport viewport;

    // Vertex processing
    bool lighting = true;
    bool colorVertex = true;
    bool normalizeNormals = false;
    std::uint32_t ambient = 0;               // D3DRS_AMBIENT, 0xAARRGGBB
    std::uint32_t diffuseSource = 1;         // D3DMCS_COLOR1
    std::uint32_t ambientSource = 0;         // D3DMCS_MATERIAL
    std::uint32_t specularSource = 2;        // D3DMCS_COLOR2
    std::uint32_t emissiveSource = 0;        // D3DMCS_MATERIAL
    Material material;
    Light lights[kMaxLights];

    // Fog
    bool fogEnable = false;
    std::uint32_t fogVertexMode = 0;         // D3DFOG_NONE
    std::uint32_t fogTableMode = 0;
    bool rangeFogEnable = false;
    float fogStart = 0;
    float fogEnd = 1;
    float fogDensity = 1;
    std::uint32_t fogColor = 0;

    // Primitive
    std::uint32_t cullMode = 3;              // D3DCULL_CCW
    std::uint32_t shadeMode = 2;             // D3DSHADE_GOURAUD

    // Texture stage 0 (stage 1 is disabled)
    std::uint32_t colorOp = 4;               // D3DTOP_MODULATE
    std::uint32_t colorArg1 = 2;             // D3DTA_TEXTURE
    std::uint32_t colorArg2 = 1;             // D3DTA_CURRENT
    std::uint32_t alphaOp = 2;               // D3DTOP_SELECTARG1
    std::uint32_t alphaArg1 = 2;             // D3DTA_TEXTURE
    std::uint32_t alphaArg2 = 1;             // D3DTA_CURRENT
    const Texture* texture = nullptr;        // null: no texture bound

    // Per-pixel
    bool alphaTestEnable = false;
    std::uint32_t alphaFunc = 8;             // D3DCMP_ALWAYS
    std::uint32_t alphaRef = 0;              // low 8 bits used
    bool zEnable = true;
    bool zWriteEnable = true;
    std::uint32_t zFunc = 4;                 // D3DCMP_LESSEQUAL
    bool alphaBlendEnable = false;
    std::uint32_t srcBlend = 2;              // D3DBLEND_ONE
    std::uint32_t destBlend = 1;             // D3DBLEND_ZERO
    std::uint32_t colorWriteEnable = 0xF;
};

// A vertex stream: fvf is the flexible vertex format (D3DFVF_* bits); the
// subset understood is XYZ, NORMAL, DIFFUSE, SPECULAR and TEX1.
struct VertexStream {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;       // bytes available from data
    std::uint32_t stride = 0;
    std::uint32_t fvf = 0;
};

enum class Result { Ok, InvalidCall };

// Scratch memory and per-thread state reused across draws, so that drawing
// allocates nothing once warmed up. One per device.
class Context {
public:
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    struct Impl;
    Impl* impl() { return impl_.get(); }

private:
    std::unique_ptr<Impl> impl_;
};

// Draws primitiveCount triangles of a triangle list starting at startVertex.
// InvalidCall (and nothing drawn) if the vertices reach past the stream, the
// stride is smaller than the format, or the format has no XYZ position.
// depth may be null (no depth buffer).
Result drawTriangleList(Context& context, const DrawState& state, const VertexStream& stream,
                        std::uint32_t startVertex, std::uint32_t primitiveCount,
                        const ColorTarget& color, const DepthTarget* depth);

struct Rect {
    int left, top, right, bottom;  // right and bottom exclusive
};

// Fills rect (clipped to the target) with a colour or a depth (0..1).
void clearColor(const ColorTarget& target, const Rect& rect, std::uint32_t argb);
void clearDepth(const DepthTarget& target, const Rect& rect, float z);

// Copies src rectangle into dst rectangle with point sampling at destination
// pixel centres: sx = sr.left + floor((dx - dr.left + 0.5) * srcW / dstW).
// Both rectangles must be non-empty and inside their surfaces (the caller
// validates); src and dst must not overlap.
void stretchCopy(const std::uint32_t* src, int srcPitch, const Rect& srcRect, std::uint32_t* dst,
                 int dstPitch, const Rect& dstRect);

// Which pixel-loop implementation runs: chosen at start-up from the CPU, or
// forced (tests compare the SIMD paths with the scalar reference).
// Simd128 is WebAssembly's 128-bit SIMD, the vector path of the browser build.
enum class Isa { Scalar, Sse2, Avx2, Simd128 };
Isa activeIsa();
void forceIsa(Isa isa);  // clamps to what the CPU supports

}  // namespace raster
