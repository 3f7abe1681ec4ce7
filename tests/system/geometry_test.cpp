// The vertex data of the cube and the panel, byte for byte, and what each
// failure of the buffer creation leaves behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "scene/scene.h"
#include "test_support.h"

namespace {

using system_test::DeviceTest;

// The cube's 36 vertices, face by face: front (-z), right (+x), back (+z),
// left (-x), top (+y), bottom (-y); position, normal, u, v.
const float kCube[36][8] = {
    {-0.5f, 0.5f, -0.5f, 0, 0, -1, 0, 0}, {0.5f, -0.5f, -0.5f, 0, 0, -1, 1, 1}, {-0.5f, -0.5f, -0.5f, 0, 0, -1, 0, 1},
    {-0.5f, 0.5f, -0.5f, 0, 0, -1, 0, 0}, {0.5f, 0.5f, -0.5f, 0, 0, -1, 1, 0},  {0.5f, -0.5f, -0.5f, 0, 0, -1, 1, 1},
    {0.5f, 0.5f, -0.5f, 1, 0, 0, 0, 0},   {0.5f, -0.5f, 0.5f, 1, 0, 0, 1, 1},   {0.5f, -0.5f, -0.5f, 1, 0, 0, 0, 1},
    {0.5f, 0.5f, -0.5f, 1, 0, 0, 0, 0},   {0.5f, 0.5f, 0.5f, 1, 0, 0, 1, 0},    {0.5f, -0.5f, 0.5f, 1, 0, 0, 1, 1},
    {0.5f, 0.5f, 0.5f, 0, 0, 1, 0, 0},    {-0.5f, -0.5f, 0.5f, 0, 0, 1, 1, 1},  {0.5f, -0.5f, 0.5f, 0, 0, 1, 0, 1},
    {0.5f, 0.5f, 0.5f, 0, 0, 1, 0, 0},    {-0.5f, 0.5f, 0.5f, 0, 0, 1, 1, 0},   {-0.5f, -0.5f, 0.5f, 0, 0, 1, 1, 1},
    {-0.5f, 0.5f, 0.5f, -1, 0, 0, 0, 0},  {-0.5f, -0.5f, -0.5f, -1, 0, 0, 1, 1}, {-0.5f, -0.5f, 0.5f, -1, 0, 0, 0, 1},
    {-0.5f, 0.5f, 0.5f, -1, 0, 0, 0, 0},  {-0.5f, 0.5f, -0.5f, -1, 0, 0, 1, 0}, {-0.5f, -0.5f, -0.5f, -1, 0, 0, 1, 1},
    {-0.5f, 0.5f, -0.5f, 0, 1, 0, 0, 0},  {-0.5f, 0.5f, 0.5f, 0, 1, 0, 1, 0},   {0.5f, 0.5f, -0.5f, 0, 1, 0, 0, 1},
    {-0.5f, 0.5f, 0.5f, 0, 1, 0, 1, 0},   {0.5f, 0.5f, 0.5f, 0, 1, 0, 1, 1},    {0.5f, 0.5f, -0.5f, 0, 1, 0, 0, 1},
    {-0.5f, -0.5f, -0.5f, 0, -1, 0, 0, 0}, {0.5f, -0.5f, -0.5f, 0, -1, 0, 0, 1}, {-0.5f, -0.5f, 0.5f, 0, -1, 0, 1, 0},
    {0.5f, -0.5f, -0.5f, 0, -1, 0, 0, 1}, {0.5f, -0.5f, 0.5f, 0, -1, 0, 1, 1},  {-0.5f, -0.5f, 0.5f, 0, -1, 0, 1, 0},
};

// The panel: x, y, u, v; every vertex has z 0.2, normal +z and colour 0x60FFFFFF.
const float kPanel[6][4] = {{0.75f, 0.75f, 0, 0},  {-0.75f, -0.75f, 1, 1}, {0.75f, -0.75f, 0, 1},
                            {0.75f, 0.75f, 0, 0},  {-0.75f, 0.75f, 1, 0},  {-0.75f, -0.75f, 1, 1}};

// Builds the value from the highest byte down, so the result does not depend on the host's byte
// order: the bytes 00 00 80 3F give 0x3F800000, the bits of 1.0f. The index is not checked, so the
// buffer must hold four bytes from the offset on.
std::uint32_t bitsAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | bytes[offset + i];  // little-endian
    return v;
}
// Comparing bits is stricter than comparing floats: 0.0f and -0.0f are equal as numbers but differ
// here. The copy through memcpy avoids reading a float through an integer pointer, which the
// language does not allow.
std::uint32_t floatBits(float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}
float floatAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    const std::uint32_t v = bitsAt(bytes, offset);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

using GeometryTest = DeviceTest;

TEST_F(GeometryTest, FillsBothBuffersByteForByte) {
    ASSERT_EQ(CreateGeometry(), S_OK);
    // The sizes are 36 vertices of 32 bytes and 6 of 36. 274 is 0x112, position, normal and one
    // texture coordinate pair; 338 is 0x152, the same with a diffuse colour. The comparison also
    // fixes the order: cube first, then panel.
    EXPECT_EQ(device->calls, (std::vector<std::string>{"CreateVertexBuffer(1152,0,274,0,null)",
                                                        "CreateVertexBuffer(216,0,338,0,null)"}));
    EXPECT_EQ(cubeTriangleCount, 12u);
    // Stops the test here if a buffer is missing, because the next lines index both entries.
    ASSERT_EQ(device->buffers.size(), 2u);
    const std::vector<std::uint8_t>& cube = device->buffers[0]->bytes;
    const std::vector<std::uint8_t>& panel = device->buffers[1]->bytes;
    EXPECT_EQ(GraphicsResources.cubeVertexBuffer, device->buffers[0]);
    EXPECT_EQ(GraphicsResources.panelVertexBuffer, device->buffers[1]);

    // A cube vertex is eight floats without padding, so float 3 of vertex 1, its normal's x, is
    // read at 1 * 32 + 3 * 4 = 44.
    for (int v = 0; v < 36; ++v)
        for (int f = 0; f < 8; ++f)
            EXPECT_EQ(bitsAt(cube, v * 32 + f * 4), floatBits(kCube[v][f])) << "cube vertex " << v << " float " << f;

    for (int v = 0; v < 6; ++v) {
        // The 36 bytes of a panel vertex are the position at 0, the normal at 12, the colour at 24
        // and the texture coordinates at 28. The colour is an integer among floats, so the fields
        // are checked one by one.
        const std::size_t at = std::size_t(v) * 36;
        EXPECT_EQ(bitsAt(panel, at + 0), floatBits(kPanel[v][0])) << "panel vertex " << v;
        EXPECT_EQ(bitsAt(panel, at + 4), floatBits(kPanel[v][1])) << "panel vertex " << v;
        EXPECT_EQ(bitsAt(panel, at + 8), 0x3E4CCCCDu) << "z is the float nearest 0.2, vertex " << v;
        EXPECT_EQ(bitsAt(panel, at + 12), 0u);
        EXPECT_EQ(bitsAt(panel, at + 16), 0u);
        EXPECT_EQ(bitsAt(panel, at + 20), floatBits(1.0f));
        EXPECT_EQ(bitsAt(panel, at + 24), 0x60FFFFFFu) << "colour, vertex " << v;
        EXPECT_EQ(bitsAt(panel, at + 28), floatBits(kPanel[v][2])) << "panel vertex " << v;
        EXPECT_EQ(bitsAt(panel, at + 32), floatBits(kPanel[v][3])) << "panel vertex " << v;
    }
}

// Every triangle is clockwise seen from where its normal points:
// (Q - P) x (R - P) runs along the stored normal.
TEST_F(GeometryTest, EveryTriangleIsWoundClockwiseSeenFromItsNormalSide) {
    ASSERT_EQ(CreateGeometry(), S_OK);
    // One vertex buffer to walk. The pointer refers to bytes owned by the fake buffer, which must
    // stay alive during the loop.
    struct Shape {
        const std::vector<std::uint8_t>* bytes;
        int stride, vertices;
    };
    const Shape shapes[] = {{&device->buffers[0]->bytes, 32, 36}, {&device->buffers[1]->bytes, 36, 6}};
    for (const Shape& s : shapes)
        for (int t = 0; t < s.vertices / 3; ++t) {
            // The position starts at 0 and the normal at 12 in both layouts, so only the stride
            // differs between the shapes.
            float p[3][3];
            for (int k = 0; k < 3; ++k)
                for (int a = 0; a < 3; ++a) p[k][a] = floatAt(*s.bytes, std::size_t(t * 3 + k) * s.stride + a * 4);
            // For the cube's first triangle u is (1,-1,0) and w is (0,-1,0). Their cross product
            // is (0,0,-1), the same direction as the stored normal of the front face.
            const float u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
            const float w[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
            const float cross[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
            // Adds the dot products with the normals of all three corners, which gives 3 for that
            // first triangle. The strict comparison with 0 also rejects a triangle without area,
            // whose cross product is zero.
            float dot = 0;
            for (int k = 0; k < 3; ++k)
                for (int a = 0; a < 3; ++a) dot += cross[a] * floatAt(*s.bytes, std::size_t(t * 3 + k) * s.stride + 12 + a * 4);
            EXPECT_GT(dot, 0.0f) << "stride " << s.stride << " triangle " << t;
        }
}

// One refused step of CreateGeometry and the state expected after it. The count nth starts at 1;
// cubeWritten and panelWritten are looked at only when the buffer concerned was made.
struct GeometryFailure {
    const char* what;
    const char* call;
    int nth;
    bool cubeWritten;
    UINT triangles;
    bool panelMade;
    bool panelWritten;
};
// Shown in place of a byte dump when a case fails.
void PrintTo(const GeometryFailure& c, std::ostream* os) { *os << c.what; }

class GeometryFailureTest : public DeviceTest, public ::testing::WithParamInterface<GeometryFailure> {};

TEST_P(GeometryFailureTest, StopsAtTheFailingCallAndKeepsWhatWasMade) {
    const GeometryFailure& c = GetParam();
    // Must come before CreateGeometry: the fake device decides whether a buffer's lock fails at
    // the moment it creates that buffer.
    device->failCall(c.call, c.nth);
    EXPECT_EQ(CreateGeometry(), E_FAIL);
    EXPECT_EQ(cubeTriangleCount, c.triangles);
    // Only a refusal of the first creation leaves no cube buffer; a refused lock comes after its
    // buffer already exists.
    const bool cubeMade = !(std::string(c.call) == "CreateVertexBuffer" && c.nth == 1);
    ASSERT_EQ(GraphicsResources.cubeVertexBuffer != nullptr, cubeMade);
    if (cubeMade) {
        EXPECT_EQ(device->buffers[0]->written, c.cubeWritten);
    }
    ASSERT_EQ(GraphicsResources.panelVertexBuffer != nullptr, c.panelMade);
    if (c.panelMade) {
        // The device lists buffers in creation order, so the panel is entry 1 whenever it exists.
        EXPECT_EQ(device->buffers[1]->written, c.panelWritten);
    }
}

// The rows follow the order of the steps. The triangle count is still 0 when the cube's lock is
// refused and stays 12 when a panel step fails, so a failure on the panel does not undo the
// finished cube.
INSTANTIATE_TEST_SUITE_P(
    Steps, GeometryFailureTest,
    ::testing::Values(GeometryFailure{"cube buffer refused", "CreateVertexBuffer", 1, false, 0, false, false},
                      GeometryFailure{"cube lock refused", "LockVertexBuffer", 1, false, 0, false, false},
                      GeometryFailure{"panel buffer refused", "CreateVertexBuffer", 2, true, 12, false, false},
                      GeometryFailure{"panel lock refused", "LockVertexBuffer", 2, true, 12, true, false}),
    [](const ::testing::TestParamInfo<GeometryFailure>& info) { return system_test::testName(info.param.what); });

}  // namespace
