// Vertex fetch, transform, fixed-function lighting and the vertex fog factor.
#include "raster/pipeline.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace raster {
namespace {

// NaN goes to 0, so a broken vertex can never carry NaN into the pixel loop.
float clamp01(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

// Alpha sits in the top byte, then red, green and blue; each byte maps 0..255 to 0..1, so
// 0xFF800000 gives red 128/255, about 0.502, and alpha 1.
Color unpackColor(std::uint32_t argb) {
    constexpr float k = 1.0f / 255.0f;
    return {float((argb >> 16) & 0xFF) * k, float((argb >> 8) & 0xFF) * k, float(argb & 0xFF) * k,
            float(argb >> 24) * k};
}

// Points are row vectors, so the translation is in row 3 of the matrix. The resulting w is not
// computed, so this is exact only for a matrix whose last column is 0, 0, 0, 1; the projection
// must not go through here.
Vec3 transformPoint(const Matrix& m, Vec3 p) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

// Leaves out row 3, so moving the camera or the object does not bend a direction.
Vec3 transformDirection(const Matrix& m, Vec3 d) {
    return {d.x * m.m[0][0] + d.y * m.m[1][0] + d.z * m.m[2][0],
            d.x * m.m[0][1] + d.y * m.m[1][1] + d.z * m.m[2][1],
            d.x * m.m[0][2] + d.y * m.m[1][2] + d.z * m.m[2][2]};
}

float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The negated test catches a NaN length as well as zero. The zero vector returned then gives a
// zero dot product, so it adds no diffuse light.
Vec3 normalized(Vec3 v) {
    const float length = std::sqrt(dot(v, v));
    if (!(length > 0.0f)) return {0, 0, 0};
    return {v.x / length, v.y / length, v.z / length};
}

// Inverse-transpose of the 4x4 world-view matrix, 3x3 part, for normals.
// A singular matrix (a zero scale) gives zero normals: such a vertex gets
// the ambient terms only.
void normalMatrixOf(const Matrix& m, float out[3][3]) {
    // Gauss-Jordan elimination on the matrix with the identity beside it: when the left half has
    // become the identity, the right half holds the inverse.
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c) a[r][c] = c < 4 ? m.m[r][c] : (c - 4 == r ? 1.0 : 0.0);
    for (int col = 0; col < 4; ++col) {
        // Taking the row with the largest entry in this column avoids dividing by a zero or tiny
        // diagonal value while another row could serve.
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        // Written as a negated comparison so that a NaN pivot also ends in zero normals.
        if (!(std::fabs(a[pivot][col]) > 1e-30)) {
            std::memset(out, 0, sizeof(float) * 9);
            return;
        }
        if (pivot != col)
            for (int c = 0; c < 8; ++c) std::swap(a[col][c], a[pivot][c]);
        const double inv = 1.0 / a[col][col];
        for (int c = 0; c < 8; ++c) a[col][c] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == col || a[r][col] == 0.0) continue;
            // Copied first because the loop below overwrites a[r][col] while the factor is still
            // needed.
            const double f = a[r][col];
            for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
        }
    }
    // n' = n * transpose(inverse): n'_c = sum_r n_r * inverse[c][r]
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[r][c] = float(a[c][4 + r]);
}

// A null colour means the vertex layout has none; the material's own colour then stands in,
// whatever source was asked for.
Color pick(MaterialSource source, const Color& material, const Color* diffuse, const Color* specular) {
    if (source == MaterialSource::Color1 && diffuse) return *diffuse;
    if (source == MaterialSource::Color2 && specular) return *specular;
    return material;
}

// Copied bytewise because a field may start at an address that is not a multiple of 4.
std::uint32_t readU32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

Vec3 readVec3(const std::uint8_t* p) {
    Vec3 v;
    std::memcpy(&v, p, 12);
    return v;
}

}  // namespace

// With row vectors the left matrix applies first: multiply(world, view) takes a point through
// world, then view.
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                        a.m[i][3] * b.m[3][j];
    return r;
}

// A negative offset marks an absent field. The position is read at offset 0, hence at least 12
// bytes. The sum is taken in 64 bits so that a large offset cannot wrap: with size 24, texCoord at
// 16 ends at 24 and fits, at 20 it does not.
bool validLayout(const VertexLayout& l) {
    auto fits = [&](int offset, std::uint32_t bytes) {
        return offset < 0 || std::uint64_t(offset) + bytes <= l.size;
    };
    return l.size >= 12 && fits(l.normal, 12) && fits(l.diffuse, 4) && fits(l.specular, 4) && fits(l.texCoord, 8);
}

// 1 means unfogged and 0 fully fogged. Linear fog from 10 to 30 at distance 15 gives (30 - 15) /
// 20 = 0.75; the final clamp covers distances outside the ramp.
float fogFactor(FogMode mode, float distance, float start, float end, float density) {
    float f = 1.0f;
    switch (mode) {
    case FogMode::Exp: f = std::exp(-distance * density); break;
    case FogMode::Exp2: {
        const float dd = distance * density;
        f = std::exp(-dd * dd);
        break;
    }
    case FogMode::Linear:
        // A zero-length ramp is a step at `end`: unfogged up to it, fogged beyond.
        f = end != start ? (end - distance) / (end - start) : (distance <= end ? 1.0f : 0.0f);
        break;
    case FogMode::None: break;
    }
    return clamp01(f);
}

// Does once what does not depend on the vertex, so processVertices only reads the result. With
// lighting off, the normal matrix and the lights are left unset, and processVertices must not use
// them.
void prepareVertexSetup(const DrawState& state, const VertexLayout& layout, VertexSetup* s) {
    s->layout = layout;
    s->worldView = multiply(state.world, state.view);
    s->worldViewProjection = multiply(s->worldView, state.projection);
    s->lighting = state.lighting;
    s->normalizeNormals = state.normalizeNormals;
    if (state.lighting) normalMatrixOf(s->worldView, s->normalMatrix);
    s->fog = state.fog;
    s->rangeFog = state.rangeFog;
    s->fogStart = state.fogStart;
    s->fogEnd = state.fogEnd;
    s->fogDensity = state.fogDensity;
    s->globalAmbient = unpackColor(state.ambient);
    s->diffuseSource = state.diffuseSource;
    s->ambientSource = state.ambientSource;
    s->emissiveSource = state.emissiveSource;
    s->material = state.material;
    s->lightCount = 0;
    if (!state.lighting) return;
    for (const Light& light : state.lights) {
        if (!light.enabled) continue;
        // Enabled lights are packed to the front, so lightVertex loops over lightCount entries
        // without testing for disabled ones.
        VertexSetup::CameraLight& c = s->lights[s->lightCount++];
        c.type = light.type;
        c.diffuse = light.diffuse;
        c.ambient = light.ambient;
        // Lights go through the view matrix alone, not the world matrix, which puts them in the
        // same camera space as the vertices lightVertex receives.
        c.position = transformPoint(state.view, light.position);
        const Vec3 d = normalized(transformDirection(state.view, light.direction));
        // Reversed to point from the surface to the light, as the dot product with the normal
        // needs.
        c.towardLight = {-d.x, -d.y, -d.z};
        c.range = light.range;
        c.a0 = light.attenuation0;
        c.a1 = light.attenuation1;
        c.a2 = light.attenuation2;
        // theta and phi are whole cone angles, so they are halved; keeping cosines lets spotFactor
        // compare them with a dot product directly. A theta of 60 degrees gives cos 30, about
        // 0.866.
        c.cosInner = std::cos(light.theta * 0.5f);
        c.cosOuter = std::cos(light.phi * 0.5f);
        c.falloff = light.falloff;
    }
}

namespace {

// Spot factor: full inside the inner half-angle, none at or beyond the outer
// one, ((rho - cos(phi/2)) / (cos(theta/2) - cos(phi/2)))^falloff between.
float spotFactor(const VertexSetup::CameraLight& light, Vec3 towardLight) {
    const float rho = dot(light.towardLight, towardLight);
    if (rho > light.cosInner) return 1.0f;
    if (rho <= light.cosOuter) return 0.0f;
    // The two tests above leave only cosOuter < rho <= cosInner, so the divisor is positive even
    // when both cones are given equal. With cosines 0.9 and 0.7, a rho of 0.8 gives t = 0.5, and a
    // falloff of 2 makes it 0.25.
    const float t = (rho - light.cosOuter) / (light.cosInner - light.cosOuter);
    return light.falloff == 1.0f ? t : std::pow(t, light.falloff);
}

// Position and normal are in camera space. Ambient and diffuse light are summed apart, since each
// is multiplied by its own material colour, and clamped only at the end: clamping the sums earlier
// would darken a dim material under several lights.
Color lightVertex(const VertexSetup& s, Vec3 position, Vec3 normal, const Color& cd,
                  const Color& ca, const Color& ce) {
    float ambR = s.globalAmbient.r, ambG = s.globalAmbient.g, ambB = s.globalAmbient.b;
    float difR = 0, difG = 0, difB = 0;
    for (int i = 0; i < s.lightCount; ++i) {
        const VertexSetup::CameraLight& light = s.lights[i];
        Vec3 toward = light.towardLight;
        // A directional light keeps this factor and skips range and attenuation.
        float scale = 1.0f;
        if (light.type != LightType::Directional) {
            const Vec3 delta{light.position.x - position.x, light.position.y - position.y,
                             light.position.z - position.z};
            const float d = std::sqrt(dot(delta, delta));
            // Beyond the range the light adds nothing, its ambient included.
            if (!(d <= light.range)) continue;
            const float denominator = light.a0 + light.a1 * d + light.a2 * d * d;
            // All-zero attenuation is an invalid light: it lights nothing
            // rather than lighting with an infinite factor.
            if (!(denominator > 0.0f)) continue;
            // With a0 = 1, a1 = 0.5, a2 = 0 and d = 2 the denominator is 2, so the light counts
            // half.
            scale = 1.0f / denominator;
            // A vertex exactly at the light has no direction to it; the zero vector avoids a
            // division by zero and gives no diffuse part.
            toward = d > 0.0f ? Vec3{delta.x / d, delta.y / d, delta.z / d} : Vec3{0, 0, 0};
            // Applied before the sums below, so the cone limits the light's ambient part too.
            if (light.type == LightType::Spot) scale *= spotFactor(light, toward);
        }
        ambR += scale * light.ambient.r;
        ambG += scale * light.ambient.g;
        ambB += scale * light.ambient.b;
        const float nDotL = dot(normal, toward);
        // A surface facing away must not subtract light that others have added.
        if (nDotL > 0.0f) {
            const float k = scale * nDotL;
            difR += k * light.diffuse.r;
            difG += k * light.diffuse.g;
            difB += k * light.diffuse.b;
        }
    }
    // Alpha comes from the diffuse colour alone; lights do not change it.
    return {clamp01(ce.r + ca.r * ambR + cd.r * difR), clamp01(ce.g + ca.g * ambG + cd.g * difG),
            clamp01(ce.b + ca.b * ambB + cd.b * difB), clamp01(cd.a)};
}

}  // namespace

// Writes count entries to out. The layout must have passed validLayout for this stride, or the
// field reads could run past the vertex.
void processVertices(const VertexSetup& s, const std::uint8_t* first, std::uint32_t stride,
                     std::uint32_t count, ClipVertex* out) {
    const VertexLayout& layout = s.layout;
    const Matrix& m = s.worldViewProjection;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Widened before multiplying, so a large index times stride does not wrap at 32 bits where
        // size_t is 64 bits wide.
        const std::uint8_t* p = first + std::size_t(i) * stride;
        const Vec3 position = readVec3(p);
        ClipVertex& v = out[i];
        // Clip coordinates, not yet divided by w.
        v.x = position.x * m.m[0][0] + position.y * m.m[1][0] + position.z * m.m[2][0] + m.m[3][0];
        v.y = position.x * m.m[0][1] + position.y * m.m[1][1] + position.z * m.m[2][1] + m.m[3][1];
        v.z = position.x * m.m[0][2] + position.y * m.m[1][2] + position.z * m.m[2][2] + m.m[3][2];
        v.w = position.x * m.m[0][3] + position.y * m.m[1][3] + position.z * m.m[2][3] + m.m[3][3];

        // Defaults for absent fields: opaque white leaves an unlit vertex at full colour.
        Color diffuse{1, 1, 1, 1}, specular{0, 0, 0, 0};
        if (layout.diffuse >= 0) diffuse = unpackColor(readU32(p + layout.diffuse));
        // Serves only as a possible material source for pick; it is not passed on to the output.
        if (layout.specular >= 0) specular = unpackColor(readU32(p + layout.specular));

        Vec3 camera{0, 0, 0};
        // Lighting and fog are the only users of the camera-space position, so other draws skip
        // this transform.
        if (s.lighting || s.fog != FogMode::None) camera = transformPoint(s.worldView, position);

        Color lit = diffuse;
        if (s.lighting) {
            // Without a normal in the layout this stays zero, and the vertex gets only ambient and
            // emissive colour.
            Vec3 normal{0, 0, 0};
            if (layout.normal >= 0) {
                const Vec3 n = readVec3(p + layout.normal);
                const float (*nm)[3] = s.normalMatrix;
                normal = {n.x * nm[0][0] + n.y * nm[1][0] + n.z * nm[2][0],
                          n.x * nm[0][1] + n.y * nm[1][1] + n.z * nm[2][1],
                          n.x * nm[0][2] + n.y * nm[1][2] + n.z * nm[2][2]};
                // A world scale of 2 halves the transformed normals, and without this step the
                // diffuse light with them.
                if (s.normalizeNormals) normal = normalized(normal);
            }
            const Color* vd = layout.diffuse >= 0 ? &diffuse : nullptr;
            const Color* vs = layout.specular >= 0 ? &specular : nullptr;
            lit = lightVertex(s, camera, normal, pick(s.diffuseSource, s.material.diffuse, vd, vs),
                              pick(s.ambientSource, s.material.ambient, vd, vs),
                              pick(s.emissiveSource, s.material.emissive, vd, vs));
        } else {
            lit = {clamp01(diffuse.r), clamp01(diffuse.g), clamp01(diffuse.b), clamp01(diffuse.a)};
        }
        v.r = lit.r;
        v.g = lit.g;
        v.b = lit.b;
        v.a = lit.a;

        v.u = 0;
        v.v = 0;
        if (layout.texCoord >= 0) {
            std::memcpy(&v.u, p + layout.texCoord, 4);
            std::memcpy(&v.v, p + layout.texCoord + 4, 4);
        }
        v.fog = 1.0f;
        if (s.fog != FogMode::None) {
            // For a camera-space point (3, 0, 4), range fog uses the true distance 5, plain fog
            // the depth 4. The absolute value makes the sign of z irrelevant.
            const float distance =
                s.rangeFog ? std::sqrt(dot(camera, camera)) : std::fabs(camera.z);
            v.fog = fogFactor(s.fog, distance, s.fogStart, s.fogEnd, s.fogDensity);
        }
    }
}

}  // namespace raster
