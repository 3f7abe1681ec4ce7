// Internal interfaces between the rasterizer's stages. Not part of the
// device-facing contract (raster.h); tests use these as named seams.
#pragma once

#include "raster/raster.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace raster {

// Whether every element of the layout lies within its vertex.
bool validLayout(const VertexLayout& layout);

// A vertex after transform and lighting: clip-space position and the
// attributes the rasterizer interpolates. Colours are clamped to [0,1].
struct ClipVertex {
    float x, y, z, w;
    float r, g, b, a;
    float u, v;
    float fog;  // 1 = no fog, 0 = fog colour
};

// Per-draw constants of vertex processing: matrix products, normal matrix,
// lights moved to camera space. Built once per draw.
struct VertexSetup {
    struct CameraLight {
        LightType type;
        Color diffuse, ambient;
        Vec3 position;   // camera space
        Vec3 towardLight;  // directional and spot: unit vector against the light's direction
        float range, a0, a1, a2;
        float cosInner, cosOuter, falloff;
    };
    VertexLayout layout;
    Matrix worldView;
    Matrix worldViewProjection;
    float normalMatrix[3][3];  // inverse-transpose of worldView, 3x3 part
    bool lighting = false;
    bool normalizeNormals = false;
    FogMode fog = FogMode::None;  // None: no fog factor computed
    bool rangeFog = false;
    float fogStart = 0, fogEnd = 1, fogDensity = 1;
    Color globalAmbient{0, 0, 0, 0};
    MaterialSource diffuseSource = MaterialSource::Material, ambientSource = MaterialSource::Material,
                   emissiveSource = MaterialSource::Material;
    Material material;
    int lightCount = 0;
    CameraLight lights[kMaxLights];
};

Matrix multiply(const Matrix& a, const Matrix& b);
void prepareVertexSetup(const DrawState& state, const VertexLayout& layout, VertexSetup* setup);
void processVertices(const VertexSetup& setup, const std::uint8_t* first, std::uint32_t stride,
                     std::uint32_t count, ClipVertex* out);
float fogFactor(FogMode mode, float distance, float start, float end, float density);

// Homogeneous clipping against 0 <= z <= w, |x|,|y| <= guard*w and w >= a tiny
// epsilon. Each plane adds at most one vertex to a convex polygon: 3 + 7 = 10.
constexpr int kMaxClipVertices = 10;
struct ClipPolygon {
    int count = 0;
    ClipVertex v[kMaxClipVertices];
};
// Clip-code bits of one vertex: which planes it is outside of.
std::uint32_t clipCode(const ClipVertex& v, float guard);
// Clips a triangle into out (count 0 when nothing is left).
void clipTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, float guard,
                  ClipPolygon* out);

// The attributes interpolated across a triangle, in ScreenVertex::attr.
enum Attribute : int { kAttrRed, kAttrGreen, kAttrBlue, kAttrAlpha, kAttrU, kAttrV, kAttrFog, kAttrCount };

// Screen-space vertex after the divide and the viewport transform.
struct ScreenVertex {
    float x, y, z, rhw;
    float attr[kAttrCount];  // not yet multiplied by rhw
};

// Subpixel precision of the fixed-point edge functions: 1/256 pixel.
constexpr int kSubpixelBits = 8;
constexpr int kSubpixelScale = 1 << kSubpixelBits;

// Attribute planes: value(x, y) = base + dx*x + dy*y at pixel centre (x, y).
// Depth is linear in screen space; the attributes are planes of value*rhw
// (perspective-correct after dividing by the rhw plane).
// The planes of the attributes follow kPlaneRhw in Attribute order.
enum PlaneIndex : int {
    kPlaneDepth,
    kPlaneRhw,
    kPlaneRed,
    kPlaneGreen,
    kPlaneBlue,
    kPlaneAlpha,
    kPlaneU,
    kPlaneV,
    kPlaneFog,
    kPlaneCount
};
static_assert(kPlaneFog - kPlaneRed == kAttrFog && kPlaneCount - kPlaneRed == kAttrCount,
              "attribute planes in attribute order");
struct Plane {
    double base, dx, dy;
};

// Everything the span loop needs about one triangle.
struct Triangle {
    Plane planes[kPlaneCount];
    std::int64_t edgeA[3], edgeB[3], edgeC[3];  // E = A*X + B*Y + C in subpixel units, >= 0 inside
    int minX, maxX, minY, maxY;                 // inclusive pixel bounds, clipped to the scissor
};

struct Scissor {
    int left, top, right, bottom;  // right, bottom exclusive
};

// Snaps a screen triangle, decides the culling and builds edges and planes.
// Returns false when the triangle is culled or covers no pixel.
bool setupTriangle(const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2, Cull cull,
                   const Scissor& scissor, Triangle* tri);

// Pixels [x0, x1) of row y. The attributes are evaluated at the row's first
// covered pixel, origin, and stepped from there, so a part of a row (a span
// cut at a band edge) shades exactly as the whole row does.
struct Span {
    int y, x0, x1, origin;
};
// Every non-empty span of the triangle, top to bottom, walking the edges
// incrementally (no division per row). out needs maxY - minY + 1 entries.
int coverRows(const Triangle& tri, Span* out);
// The same for rows [top, bottom) and columns [left, right) only (spans
// keep the origin of their whole row); out needs bottom - top entries.
int coverRows(const Triangle& tri, int left, int top, int right, int bottom, Span* out);

// The per-pixel state of one draw, resolved from DrawState once per draw.
struct PixelState {
    // Texture stage 0: out = arg[0] * arg[1] for rgb and for alpha, where an
    // argument is the diffuse colour, the texel or 1 (an unused slot, or an
    // argument the rasterizer does not model: opaque white).
    enum Arg : std::uint8_t { kArgOne, kArgDiffuse, kArgTexture };
    Arg colorArg[2];
    Arg alphaArg[2];
    const Texture* texture;    // non-null when an argument reads it
    bool powerOfTwo;           // texture size: wrap by masking
    std::uint32_t alphaFill;   // 0xFF000000 for textures without alpha
    bool fog;
    float fogR, fogG, fogB;
    bool alphaTest;
    std::uint32_t alphaFuncBits;  // kCmpLess | kCmpEqual | kCmpGreater
    std::int32_t alphaRef;
    bool depthTest, depthWrite;
    std::uint32_t depthFuncBits;
    bool blend;
    // factor = k0 + k1*src + k2*srcAlpha + k3*dst + k4*dstAlpha, per channel
    float srcK[5], dstK[5];
    std::uint32_t writeMask;  // bits of the stored colour that may change
};

constexpr std::uint32_t kCmpLess = 1, kCmpEqual = 2, kCmpGreater = 4;
std::uint32_t compareBits(Compare compare);
// depthTest: whether this draw runs the depth test (the state asks for it
// and a depth buffer is there), decided once by the caller.
void resolvePixelState(const DrawState& state, bool depthTest, PixelState* ps);

struct RasterTarget {
    std::uint32_t* color;
    int colorPitch;
    std::uint16_t* depth;  // null without depth test
    int depthPitch;
};
// Shades the spans of one triangle.
using ShadeFn = void (*)(const Triangle&, const PixelState&, const Span* spans, int count,
                         const RasterTarget& target);

// Pixel-loop variants: which stages are compiled into a shade function.
enum ShadeFlag : unsigned {
    kShadeDepth = 1u << 0,
    kShadeFog = 1u << 1,
    kShadeAlphaTest = 1u << 2,
    kShadeBlend = 1u << 3,
    // The usual states, fixed at compile time: depth LESSEQUAL with writes
    // (or no depth test), every colour channel written, and a texture (if
    // read) whose sizes are powers of two and whose pitch is its width.
    kShadePlain = 1u << 4,
    kShadeStageShift = 5,  // then the stage mode, 0 .. kStageModeCount-1
};
// Texture stage 0 forms compiled as their own loops; the general ones
// evaluate the resolved arguments with selects.
enum StageMode : unsigned {
    kStageDiffuse,           // rgb = D, a = D
    kStageModulateAlphaT,    // rgb = T*D, a = T
    kStageModulateAlphaD,    // rgb = T*D, a = D
    kStageGeneral,           // any arguments, no texture read
    kStageGeneralTexture,    // any arguments, texture read
    kStageModeCount
};
constexpr unsigned kShadeVariantCount = kStageModeCount << kShadeStageShift;
// The general stage forms take the plain flag as their general loop does:
// fixing the usual states saves them nothing worth a loop of its own (the
// demo never uses them), and the result is the same bit for bit. So 128 of
// the 160 variants are distinct loops.
constexpr unsigned distinctVariant(unsigned variant) {
    return (variant >> kShadeStageShift) >= kStageGeneral ? variant & ~unsigned(kShadePlain) : variant;
}
// The variant of a resolved state (always a distinct one).
unsigned shadeVariant(const PixelState& ps);

// The pixel loop of a variant for an instruction set (isa.cpp: the CPU check
// and the choice). variant must be below kShadeVariantCount.
ShadeFn shadeFunction(Isa isa, unsigned variant);
// The per-instruction-set tables behind it; avx2ShadeFunction is null when
// the AVX2 loops are not compiled in.
ShadeFn scalarShadeFunction(unsigned variant);
ShadeFn sse2ShadeFunction(unsigned variant);
ShadeFn avx2ShadeFunction(unsigned variant);
bool avx2Compiled();
// Sixteen lanes with AVX-512 (F, BW and DQ); null and false when not compiled in.
ShadeFn avx512ShadeFunction(unsigned variant);
bool avx512Compiled();
// WebAssembly SIMD; null and false outside the WebAssembly build.
ShadeFn simd128ShadeFunction(unsigned variant);
bool simd128Compiled();
// NEON (AArch64); null and false elsewhere.
ShadeFn neonShadeFunction(unsigned variant);
bool neonCompiled();

// One draw after per-draw resolution: what its triangles are shaded with.
struct PreparedDraw {
    PixelState pixels;
    ShadeFn shade;
    Scissor scissor;      // the pixels the draw may touch
    RasterTarget target;  // depth null without the depth test
};

// Receives a draw's set-up triangles in submission order: begin once (when
// the draw can touch any pixel), then each triangle that covers a pixel.
class TriangleSink {
public:
    virtual void begin(const PreparedDraw& draw) = 0;
    virtual void triangle(const Triangle& tri) = 0;

protected:
    ~TriangleSink() = default;
};

// The validation of drawTriangleList: InvalidCall when the vertices reach
// past the stream, the stride is smaller than a vertex or the layout is not
// one, else Ok.
Result checkDraw(const VertexStream& stream, std::uint32_t startVertex, std::uint32_t primitiveCount);

// drawTriangleList up to shading: the same validation and results.
Result setupTriangles(Context& context, const DrawState& state, const VertexStream& stream,
                      std::uint32_t startVertex, std::uint32_t primitiveCount, const ColorTarget& color,
                      const DepthTarget* depth, TriangleSink& sink);

struct Context::Impl {
    std::vector<ClipVertex> vertices;  // one draw's processed vertices, kept between draws
    std::vector<Span> spans;           // one triangle's spans
};

// Grows the context's scratch memory to hold a draw of vertexCount vertices,
// so that a later draw of at most that size allocates nothing.
inline void reserveVertices(Context& context, std::size_t vertexCount) {
    std::vector<ClipVertex>& v = context.impl()->vertices;
    if (v.size() < vertexCount) v.resize(vertexCount);
}

}  // namespace raster
