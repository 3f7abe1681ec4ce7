// Software rasterizer for the Direct3D 9 fixed-function subset.
//
// Portable C++ with no operating-system or SDL dependency and no Windows
// types. The software device (platform/d3d9) records the application's state,
// fills one DrawState per draw and hands it, through its frame
// (platform/frame), to drawTriangleList or setupTriangles; everything from
// vertex fetch to the colour write happens here, in stages:
//   draw.cpp       validation, and the way of a draw from its vertices to
//                  its triangles (setupTriangles) or its pixels
//   vertex.cpp     fetch, transform, lighting, fog factor
//   clip.cpp       homogeneous clipping (0 <= z <= w, x/y guard planes)
//   setup.cpp      viewport, culling, fixed-point edge setup, attribute gradients
//   traverse.cpp   coverage with the top-left rule (coverRows)
//   state.cpp      a draw's per-pixel state resolved once (PixelState) and
//                  the pixel loop chosen for it
//   pixel_impl.h   the pixel loop, written once over a vector type: texture
//                  stage 0 with point sampling and wrap, fog blend, alpha
//                  test, depth, blend, write
//   lanes/         one vector type per instruction set (scalar, SSE2, AVX2,
//                  WebAssembly SIMD), the pixel-loop table built with each,
//                  and the choice between them (isa.cpp)
//   blit.cpp       clears and point-sampled stretch copies
// pipeline.h joins the stages. The rasterizer has its own names for every
// mode and vertex layout it understands; the device translates its state
// into them (platform/d3d9/translate.cpp).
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
    // A number that changes whenever the texels may have changed and never
    // comes back; null when the owner keeps none.
    const std::uint64_t* version = nullptr;
};

enum class LightType : std::uint8_t { Point, Spot, Directional };

struct Light {
    bool enabled = false;
    LightType type = LightType::Directional;
    Color diffuse{1, 1, 1, 0};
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

// No specular colour or power: the rasterizer draws no specular highlight.
struct Material {
    Color diffuse{0, 0, 0, 0};
    Color ambient{0, 0, 0, 0};
    Color emissive{0, 0, 0, 0};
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

// Where a lighting input comes from: the material, or the vertex's diffuse
// (Color1) or specular (Color2) colour when the format has it.
enum class MaterialSource : std::uint8_t { Material, Color1, Color2 };

// Vertex fog; None is no fog at all.
enum class FogMode : std::uint8_t { None, Exp, Exp2, Linear };

// Culling by screen winding (clockwise on the y-down screen).
enum class Cull : std::uint8_t { None, Clockwise, CounterClockwise };

enum class ShadeMode : std::uint8_t { Flat, Gouraud };

// Texture stage 0: out = op(arg1, arg2), for rgb and for alpha alike.
enum class StageOp : std::uint8_t { Disable, SelectArg1, SelectArg2, Modulate };
// Current is the diffuse colour on stage 0; One stands for the arguments the
// rasterizer does not model (texture factor, specular, ...): opaque white.
enum class StageArg : std::uint8_t { Diffuse, Current, Texture, One };

// Depth and alpha tests: passes when `value (op) reference` holds.
enum class Compare : std::uint8_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };

enum class BlendFactor : std::uint8_t {
    Zero, One, SrcColor, InvSrcColor, SrcAlpha, InvSrcAlpha, DestAlpha, InvDestAlpha, DestColor, InvDestColor
};

// Everything one draw depends on, with the defaults of a device created with
// an automatic depth buffer.
struct DrawState {
    Matrix world{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    Matrix view{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    Matrix projection{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    Viewport viewport;

    // Vertex processing. The sources apply as given (the device resolves
    // when they are honoured).
    bool lighting = true;
    bool normalizeNormals = false;
    std::uint32_t ambient = 0;  // 0xAARRGGBB
    MaterialSource diffuseSource = MaterialSource::Color1;
    MaterialSource ambientSource = MaterialSource::Material;
    MaterialSource emissiveSource = MaterialSource::Material;
    Material material;
    Light lights[kMaxLights];

    // Fog
    FogMode fog = FogMode::None;
    bool rangeFog = false;  // distance from the eye instead of camera depth
    float fogStart = 0;
    float fogEnd = 1;
    float fogDensity = 1;
    std::uint32_t fogColor = 0;  // 0xAARRGGBB, alpha unused

    // Primitive
    Cull cull = Cull::CounterClockwise;
    ShadeMode shadeMode = ShadeMode::Gouraud;

    // Texture stage 0 (stage 1 is disabled)
    StageOp colorOp = StageOp::Modulate;
    StageArg colorArg1 = StageArg::Texture;
    StageArg colorArg2 = StageArg::Current;
    StageOp alphaOp = StageOp::SelectArg1;
    StageArg alphaArg1 = StageArg::Texture;
    StageArg alphaArg2 = StageArg::Current;
    const Texture* texture = nullptr;  // null: no texture bound

    // Per-pixel
    bool alphaTest = false;
    Compare alphaFunc = Compare::Always;
    std::uint8_t alphaRef = 0;
    bool depthTest = true;  // still off when the draw has no depth buffer
    bool depthWrite = true;
    Compare depthFunc = Compare::LessEqual;
    bool blend = false;
    BlendFactor srcBlend = BlendFactor::One;
    BlendFactor destBlend = BlendFactor::Zero;
    std::uint8_t colorWriteMask = 0xF;  // bits: red 1, green 2, blue 4, alpha 8
};

// Where each element of a vertex lives: the position (three floats) at
// offset 0, the others at the given byte offsets, -1 when absent.
struct VertexLayout {
    int normal = -1;      // three floats
    int diffuse = -1;     // 0xAARRGGBB
    int specular = -1;    // 0xAARRGGBB
    int texCoord = -1;    // first texture coordinate set (two floats)
    std::uint32_t size = 0;  // bytes of one vertex, every element counted
};

struct VertexStream {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;  // bytes available from data
    std::uint32_t stride = 0;
    VertexLayout layout;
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
// stride is smaller than a vertex, or the layout has no room for a position
// or puts an element outside the vertex.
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
// The same, writing only the destination pixels inside clip: exactly the
// pixels the whole copy gives there.
void stretchCopy(const std::uint32_t* src, int srcPitch, const Rect& srcRect, std::uint32_t* dst,
                 int dstPitch, const Rect& dstRect, const Rect& clip);

// A stretch copy with its column mapping worked out once, for a copy done
// band by band: the columns between clipLeft and clipRight, any rows.
struct StretchPlan {
    static constexpr int kMaxSegments = 64;
    struct Segment {
        int dst, src, length;  // dst relative to the first column written
    };
    const std::uint32_t* src = nullptr;
    int srcPitch = 0;
    Rect srcRect{}, dstRect{};
    int firstX = 0, endX = 0;  // destination columns written, relative to dstRect
    // Segments of consecutive source pixels; with more than kMaxSegments, or
    // segments too short to copy as blocks, every pixel is mapped on its own.
    bool perPixel = false;
    int segmentCount = 0;
    Segment segments[kMaxSegments];
};
// False when the copy writes no pixel between clipLeft and clipRight.
bool planStretch(const std::uint32_t* src, int srcPitch, const Rect& srcRect, const Rect& dstRect, int clipLeft,
                 int clipRight, StretchPlan* plan);
// Writes the planned copy's destination rows between clipTop and clipBottom.
void stretchRows(const StretchPlan& plan, std::uint32_t* dst, int dstPitch, int clipTop, int clipBottom);
// The same for the pixels [x0, x1) of row y only.
void stretchSpan(const StretchPlan& plan, std::uint32_t* dst, int dstPitch, int y, int x0, int x1);

// Which pixel-loop implementation runs: chosen at start-up from the CPU, or
// forced (tests compare the SIMD paths with the scalar reference).
// Simd128 is WebAssembly's 128-bit SIMD, the vector path of the browser build.
enum class Isa { Scalar, Sse2, Avx2, Simd128, Neon, Avx512 };
Isa activeIsa();
void forceIsa(Isa isa);  // clamps to what the CPU supports

}  // namespace raster
