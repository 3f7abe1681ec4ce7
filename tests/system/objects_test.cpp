// The seven draw routines: the device calls of each in order, the state each
// draw of a whole frame actually runs with (including what it inherits from
// the routine before), and the animation of every object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <windows.h>
#include <mmsystem.h>

#include "os/os.h"
#include "scene/scene.h"
#include "settings/settings.h"
#include "test_support.h"
#include "seams.h"

namespace {

using system_test::DeviceTest;

std::string rs(int state, int value) { return "SetRenderState(" + std::to_string(state) + "," + std::to_string(value) + ")"; }
std::string tss(int type, int value) { return "SetTextureStageState(0," + std::to_string(type) + "," + std::to_string(value) + ")"; }
const std::string kWorld = "SetTransform(256)";
const std::string kCubeStream = "SetStreamSource(0,cubeVertexBuffer,0,32)";
const std::string kPanelStream = "SetStreamSource(0,panelVertexBuffer,0,36)";
const std::string kDrawCube = "DrawPrimitive(4,0,12)";
const std::string kDrawPanel = "DrawPrimitive(4,0,2)";
std::string texture(const std::string& name) { return "SetTexture(0," + name + ")"; }

// Stage-0 states and values by number.
enum { COLOROP = 1, COLORARG1 = 2, COLORARG2 = 3, ALPHAOP = 4, ALPHAARG1 = 5, ALPHAARG2 = 6 };
enum { TA_DIFFUSE = 0, TA_CURRENT = 1, TA_TEXTURE = 2, TOP_SELECTARG1 = 2, TOP_MODULATE = 4 };
enum { ALPHATESTENABLE = 15, ALPHABLENDENABLE = 27 };

struct RoutineCase {
    const char* what;
    void (*routine)();
    std::vector<std::string> calls;
};
// Shown in place of a byte dump when a case fails.
void PrintTo(const RoutineCase& c, std::ostream* os) { *os << c.what; }

class DrawRoutineTest : public DeviceTest, public ::testing::WithParamInterface<RoutineCase> {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        installScene();
    }
};

TEST_P(DrawRoutineTest, SendsItsStatesInOrder) {
    const RoutineCase& c = GetParam();
    c.routine();
    EXPECT_EQ(device->calls, c.calls);
}

const std::vector<std::string> kOpaqueCubeStates = {kCubeStream, tss(COLORARG1, TA_TEXTURE), tss(COLORARG2, TA_CURRENT),
                                                    rs(ALPHABLENDENABLE, 0), rs(ALPHATESTENABLE, 0)};

std::vector<std::string> opaqueCube(const std::string& textureName, bool setsFvf) {
    std::vector<std::string> calls = {kWorld};
    calls.insert(calls.end(), kOpaqueCubeStates.begin(), kOpaqueCubeStates.end());
    calls.push_back(texture(textureName));
    if (setsFvf) calls.push_back("SetFVF(0x112)");
    calls.push_back(kDrawCube);
    return calls;
}

INSTANTIATE_TEST_SUITE_P(
    Routines, DrawRoutineTest,
    ::testing::Values(
        RoutineCase{"keyed cube",
                    DrawKeyedCube,
                    {kWorld, kCubeStream, tss(COLORARG1, TA_TEXTURE), tss(COLORARG2, TA_CURRENT),
                     tss(COLOROP, TOP_MODULATE), tss(ALPHAARG1, TA_TEXTURE), tss(ALPHAOP, TOP_SELECTARG1),
                     rs(ALPHABLENDENABLE, 1), rs(ALPHATESTENABLE, 1), texture("keyedCubeTexture"), "SetFVF(0x112)",
                     kDrawCube}},
        RoutineCase{"gate",
                    DrawGate,
                    {tss(COLORARG1, TA_TEXTURE), tss(COLORARG2, TA_CURRENT), tss(COLOROP, TOP_MODULATE),
                     rs(ALPHABLENDENABLE, 0), rs(ALPHATESTENABLE, 0), kWorld, kCubeStream, texture("pillarTexture"),
                     kDrawCube, kWorld, kDrawCube, kWorld, kPanelStream, texture("welcomeTexture1"), "SetFVF(0x152)",
                     kDrawPanel}},
        RoutineCase{"tumbling cube", DrawTumblingCube, opaqueCube("textureA", true)},
        RoutineCase{"rolling cube", DrawRollingCube, opaqueCube("textureB", false)},
        RoutineCase{"bouncing cube", DrawBouncingCube, opaqueCube("textureC", false)},
        RoutineCase{"stretching cube", DrawStretchingCube, opaqueCube("starTexture", false)},
        RoutineCase{"spinning panel",
                    DrawSpinningPanel,
                    {tss(COLORARG1, TA_TEXTURE), tss(COLORARG2, TA_CURRENT), tss(COLOROP, TOP_MODULATE),
                     tss(ALPHAARG1, TA_DIFFUSE), tss(ALPHAARG2, TA_CURRENT), tss(ALPHAOP, TOP_SELECTARG1),
                     rs(ALPHABLENDENABLE, 1), rs(ALPHATESTENABLE, 1), kWorld, kPanelStream, texture("panelTexture"),
                     "SetFVF(0x152)", kDrawPanel}}),
    [](const ::testing::TestParamInfo<RoutineCase>& info) { return system_test::testName(info.param.what); });

// Replays the recorded calls of a frame as a device would hold them and
// takes a snapshot of the state at every draw.
struct DrawState {
    std::map<std::string, std::string> values;  // "fvf", "stream", "texture", "tss1", "rs27", ...
    D3DMATRIX world;
};

std::vector<DrawState> replay(const testing_device::RecordingDevice& d) {
    std::vector<DrawState> draws;
    std::map<std::string, std::string> state;
    std::size_t transformIndex = 0;  // SetTransform calls and their matrices are logged in step
    D3DMATRIX world = {};
    for (const std::string& call : d.calls) {
        const std::string name = call.substr(0, call.find('('));
        const std::string args = call.substr(name.size() + 1, call.size() - name.size() - 2);
        if (name == "SetFVF") {
            state["fvf"] = args;
        } else if (name == "SetStreamSource") {
            state["stream"] = args;
        } else if (name == "SetTexture") {
            state["texture"] = args.substr(2);
        } else if (name == "SetTextureStageState") {
            const std::size_t comma = args.find(',', 2);
            state["tss" + args.substr(2, comma - 2)] = args.substr(comma + 1);
        } else if (name == "SetRenderState") {
            const std::size_t comma = args.find(',');
            state["rs" + args.substr(0, comma)] = args.substr(comma + 1);
        } else if (name == "SetTransform") {
            const auto& t = d.transforms[transformIndex++];
            if (t.first == D3DTS_WORLD) world = t.second;
        } else if (name == "DrawPrimitive") {
            state["draw"] = args;
            draws.push_back({state, world});
        }
    }
    return draws;
}

struct Expected {
    const char* object;
    const char* texture;
    bool panel;
    int blend;  // -1: the value of alphaBlendEnabled
    int alphaTest;
    int alphaArg1;
    float x, y, z;  // translation
    float scaleY;   // length of the world's second row
};

class FrameDrawsTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        installScene();
    }
    void drawObjects() {
        DrawKeyedCube();
        DrawGate();
        DrawTumblingCube();
        DrawRollingCube();
        DrawBouncingCube();
        DrawStretchingCube();
        DrawSpinningPanel();
    }
    void checkFrame(const std::string& when) {
        const float gate = DemoSettings.gateZ;
        const Expected expected[] = {
            {"keyed cube", "keyedCubeTexture", false, -1, 1, TA_TEXTURE, 0, 0, 1, 1},
            {"left pillar", "pillarTexture", false, 0, 0, TA_TEXTURE, -2.5f, 0, gate, 5},
            {"right pillar", "pillarTexture", false, 0, 0, TA_TEXTURE, 2.5f, 0, gate, 5},
            {"welcome sign", "welcomeTexture1", true, 0, 0, TA_TEXTURE, 0, 0, gate, 3},
            {"tumbling cube", "textureA", false, 0, 0, TA_TEXTURE, -4, 1, 14, 1},
            {"rolling cube", "textureB", false, 0, 0, TA_TEXTURE, 0.5f, 0, 14, 2},
            {"bouncing cube", "textureC", false, 0, 0, TA_TEXTURE, -1.5f, AnimationState.bounceY, 13, 1},
            {"stretching cube", "starTexture", false, 0, 0, TA_TEXTURE, -3.5f, 1, 7, AnimationState.stretchScale},
            {"spinning panel", "panelTexture", true, -1, 1, TA_DIFFUSE, 4, 2, 7, 3},
        };
        const std::vector<DrawState> draws = replay(*device);
        ASSERT_EQ(draws.size(), 9u) << when;
        for (int i = 0; i < 9; ++i) {
            const Expected& e = expected[i];
            auto value = [&](const char* key) {
                auto it = draws[i].values.find(key);
                return it == draws[i].values.end() ? std::string("unset") : it->second;
            };
            const std::string what = when + ", " + e.object;
            const bool textures = DemoSettings.texturesEnabled != 0;
            EXPECT_EQ(value("texture"), textures ? e.texture : "null") << what;
            EXPECT_EQ(value("fvf"), e.panel ? "0x152" : "0x112") << what;
            EXPECT_EQ(value("stream"), e.panel ? "0,panelVertexBuffer,0,36" : "0,cubeVertexBuffer,0,32") << what;
            EXPECT_EQ(value("draw"), e.panel ? "4,0,2" : "4,0,12") << what;
            EXPECT_EQ(value("tss1"), "4") << what << ": colour is modulated";
            EXPECT_EQ(value("tss2"), "2") << what;
            EXPECT_EQ(value("tss3"), "1") << what;
            const int blend = e.blend < 0 ? DemoSettings.alphaBlendEnabled : e.blend;
            EXPECT_EQ(value("rs27"), std::to_string(blend)) << what;
            EXPECT_EQ(value("rs15"), std::to_string(e.alphaTest)) << what;
            if (e.alphaTest) {
                // Only objects drawn with the alpha test read the alpha stage.
                EXPECT_EQ(value("tss4"), "2") << what;
                EXPECT_EQ(value("tss5"), std::to_string(e.alphaArg1)) << what;
            }
            const D3DMATRIX& w = draws[i].world;
            EXPECT_FLOAT_EQ(w._41, e.x) << what;
            EXPECT_FLOAT_EQ(w._42, e.y) << what;
            EXPECT_FLOAT_EQ(w._43, e.z) << what;
            EXPECT_NEAR(std::sqrt(w._21 * w._21 + w._22 * w._22 + w._23 * w._23), e.scaleY, 1e-5f) << what;
        }
    }
};

TEST_F(FrameDrawsTest, EveryDrawRunsWithItsOwnAndItsInheritedStates) {
    drawObjects();
    checkFrame("first frame");
    // The second frame starts from what the panel left: nothing leaks into it.
    device->clearLog();
    drawObjects();
    checkFrame("second frame");
}

TEST_F(FrameDrawsTest, SettingsChangeTexturesBlendingAndTheGateOnly) {
    DemoSettings.texturesEnabled = 0;
    DemoSettings.alphaBlendEnabled = 0;
    DemoSettings.gateZ = 4.2f;
    drawObjects();
    checkFrame("textures and blending off, gate moved");
}

TEST_F(FrameDrawsTest, FirstFrameDrawsEveryValueAdvancedOnce) {
    drawObjects();
    EXPECT_EQ(AnimationState.keyedCubeAngle, 0.01f);
    EXPECT_EQ(AnimationState.rollingCubeAngle, 0.01f);
    EXPECT_EQ(AnimationState.panelAngle, 0.01f);
    EXPECT_EQ(AnimationState.bounceY, 0.02f);
    EXPECT_EQ(AnimationState.stretchScale, 1.02f);
    // The panel turns twice as far about Y as about X: with scale 3, its
    // first row is 3 (cos 2a, 0, -sin 2a).
    const std::vector<DrawState> draws = replay(*device);
    const D3DMATRIX& panel = draws[8].world;
    EXPECT_NEAR(panel._11, 3 * std::cos(0.02f), 1e-6f);
    EXPECT_NEAR(panel._13, -3 * std::sin(0.02f), 1e-6f);
    // The keyed cube turns about Y by its angle; the rolling cube about X.
    const D3DMATRIX& keyed = draws[0].world;
    EXPECT_NEAR(keyed._13, -std::sin(0.01f), 1e-7f);
    const D3DMATRIX& rolling = draws[5].world;
    EXPECT_NEAR(rolling._23, 2 * std::sin(0.01f), 1e-6f);
}

using AnimationTest = DeviceTest;

TEST_F(AnimationTest, StretchingCubeGrowsToJustUnderFiveAndSnapsBackEvery201Frames) {
    installScene();
    float highest = 0;
    for (int frame = 1; frame <= 3 * 201; ++frame) {
        DrawStretchingCube();
        const float drawn = AnimationState.stretchScale;
        highest = std::max(highest, drawn);
        if (frame % 201 == 0) {
            EXPECT_EQ(drawn, 1.0f) << "frame " << frame;
        } else if (frame % 201 == 200) {
            EXPECT_GT(drawn, 4.97f) << "frame " << frame;
            EXPECT_LT(drawn, 5.0f) << "frame " << frame;
        } else {
            EXPECT_GT(drawn, 1.0f) << "frame " << frame;
        }
    }
    EXPECT_LE(highest, 5.0f);
}

TEST_F(AnimationTest, BouncingCubeTurnsPastItsBoundsEvery404Frames) {
    installScene();
    std::vector<int> turns;
    float low = 0, high = 0;
    int direction = AnimationState.bounceDirection;
    for (int frame = 1; frame <= 1000; ++frame) {
        DrawBouncingCube();
        const float y = AnimationState.bounceY;
        low = std::min(low, y);
        high = std::max(high, y);
        if (frame == 150) {
            EXPECT_GT(y, 2.97f);
            EXPECT_LT(y, 3.0f);
        }
        if (AnimationState.bounceDirection != direction) {
            turns.push_back(frame);
            direction = AnimationState.bounceDirection;
            // The value past the bound is drawn in the turning frame.
            EXPECT_EQ(replay(*device).back().world._42, y) << "frame " << frame;
            EXPECT_NEAR(y, direction < 0 ? 3.02f : -1.02f, 1e-3f) << "frame " << frame;
        }
    }
    EXPECT_EQ(turns, (std::vector<int>{151, 353, 555, 757, 959}));
    EXPECT_NEAR(low, -1.02f, 1e-3f);
    EXPECT_NEAR(high, 3.02f, 1e-3f);
}

// The bounds are compared strictly: a value that lands exactly on one is
// drawn and changes nothing; only the step past it turns or resets the cube.
TEST_F(AnimationTest, BouncingCubeExactlyAtABoundKeepsItsDirection) {
    installScene();
    struct Case {
        float start;
        int direction;
        float bound;
    };
    for (const Case& c : {Case{3.0f - 0.02f, 1, 3.0f}, Case{-1.0f + 0.02f, -1, -1.0f}}) {
        AnimationState.bounceY = c.start;
        AnimationState.bounceDirection = c.direction;
        DrawBouncingCube();
        ASSERT_EQ(AnimationState.bounceY, c.bound) << "the step lands exactly on the bound";
        EXPECT_EQ(AnimationState.bounceDirection, c.direction) << "at " << c.bound;
        EXPECT_EQ(device->transforms.back().second._42, c.bound);
        DrawBouncingCube();
        EXPECT_EQ(AnimationState.bounceDirection, -c.direction) << "one step past " << c.bound;
    }
}

TEST_F(AnimationTest, StretchingCubeExactlyAtFiveIsDrawnAndResetsOnTheNextStep) {
    installScene();
    AnimationState.stretchScale = 5.0f - 0.02f;
    DrawStretchingCube();
    ASSERT_EQ(AnimationState.stretchScale, 5.0f) << "the step lands exactly on the bound";
    EXPECT_FLOAT_EQ(device->transforms.back().second._22, 5.0f);
    DrawStretchingCube();
    EXPECT_EQ(AnimationState.stretchScale, 1.0f);
    EXPECT_FLOAT_EQ(device->transforms.back().second._22, 1.0f);
}

TEST_F(AnimationTest, WelcomeSignAlternatesFromTheSecondTick) {
    installScene();
    IDirect3DTexture9* const first = GraphicsResources.welcomeTexture1;
    IDirect3DTexture9* const second = GraphicsResources.welcomeTexture2;
    IDirect3DTexture9* const expected[] = {first, second, first, second, first};
    for (IDirect3DTexture9* e : expected) {
        ToggleWelcomeSign();
        EXPECT_EQ(GraphicsResources.currentWelcomeTexture, e);
    }
    EXPECT_TRUE(device->calls.empty()) << "a tick makes no device call";

    // During start-up the textures may not exist yet: a tick selects null.
    GraphicsResourcesRecord saved = GraphicsResources;
    GraphicsResources.welcomeTexture1 = GraphicsResources.welcomeTexture2 = nullptr;
    ToggleWelcomeSign();
    EXPECT_EQ(GraphicsResources.currentWelcomeTexture, nullptr);
    GraphicsResources = saved;
}

TEST(TumblingCubeAngle, IsTheUnsignedClockInSeconds) {
    struct Case {
        DWORD milliseconds;
        float angle;
    };
    const Case cases[] = {
        {0, 0.0f},
        {1000, 1.0f},
        {0x7FFFFFFFu, 2147483.647f},
        {0x80000000u, 2147483.648f},  // 2^31 ms stays positive
        {0xFFFFFFFFu, 4294967.295f},  // the last count before the clock wraps
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(TumblingCubeAngle(c.milliseconds), c.angle) << c.milliseconds << " ms";
    // Single precision throughout: 123456789 becomes the float 123456792, and
    // that times the float nearest 0.001 rounds to 123456.796875; a product
    // taken in double precision would give 123456.7890625.
    EXPECT_EQ(TumblingCubeAngle(123456789u), 123456.796875f);
}

// Moves the platform's millisecond clock forward until it reads `count`.
void setClock(DWORD count) { seams::advanceClockMs(count - timeGetTime()); }

// Where the point p goes when turned by `angle` about X, then Y, then Z (row
// vectors, left-handed: X turns +y towards +z, Y turns +z towards +x, Z turns
// +x towards +y) and then moved, worked out without the code under test.
system_test::Point tumbled(system_test::Point p, float angle, system_test::Point move) {
    const double c = std::cos(double(angle)), s = std::sin(double(angle));
    double x = p.x, y = p.y, z = p.z, t;
    t = y * c - z * s, z = y * s + z * c, y = t;
    t = x * c + z * s, z = z * c - x * s, x = t;
    t = x * c - y * s, y = x * s + y * c, x = t;
    return {float(x + move.x), float(y + move.y), float(z + move.z)};
}

TEST_F(AnimationTest, TumblingCubeTurnsWithTheClockAndStartsAgainWhenItWraps) {
    installScene();
    seams::useNullBackend();
    const system_test::Point corner = {1, -1, 1};
    const system_test::Point place = {-4, 1, 14};
    struct Tick {
        DWORD count;
        float angle;  // seconds
    };
    const Tick ticks[] = {
        {1000, 1.0f},
        {1000, 1.0f},  // the same millisecond: the same orientation
        {1500, 1.5f},
        {0xFFFFFFFFu, 4294967.295f},
        {0, 0.0f},  // one millisecond later the 32-bit count has wrapped
    };
    D3DMATRIX previous = {};
    DWORD previousCount = 1;
    for (const Tick& tick : ticks) {
        setClock(tick.count);
        device->clearLog();
        DrawTumblingCube();
        ASSERT_EQ(device->transforms.size(), 1u);
        const D3DMATRIX& world = device->transforms[0].second;
        if (tick.count == previousCount) {
            EXPECT_EQ(std::memcmp(&world, &previous, sizeof(world)), 0) << "same millisecond, same matrix";
        }
        previous = world;
        previousCount = tick.count;
        const system_test::Point drawn = system_test::transform(world, corner);
        const system_test::Point expected = tumbled(corner, tick.angle, place);
        const float tolerance = tick.angle > 1e6f ? 1e-4f : 1e-5f;
        EXPECT_NEAR(drawn.x, expected.x, tolerance) << tick.count << " ms";
        EXPECT_NEAR(drawn.y, expected.y, tolerance) << tick.count << " ms";
        EXPECT_NEAR(drawn.z, expected.z, tolerance) << tick.count << " ms";
    }
}

}  // namespace
