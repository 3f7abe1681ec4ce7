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

using testing_device::renderState;

std::string tss(D3DTEXTURESTAGESTATETYPE type, DWORD value) { return testing_device::stageState(0, type, value); }
const std::string kWorld = testing_device::setTransform(D3DTS_WORLD);
const std::string kCubeStream = "SetStreamSource(0,cubeVertexBuffer,0,32)";
const std::string kPanelStream = "SetStreamSource(0,panelVertexBuffer,0,36)";
const std::string kDrawCube = testing_device::drawPrimitive(D3DPT_TRIANGLELIST, 0, 12);
const std::string kDrawPanel = testing_device::drawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
std::string texture(const std::string& name) { return "SetTexture(0," + name + ")"; }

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

// The stage-0 and blending calls the routines share.
const std::string kColourFromTexture = tss(D3DTSS_COLORARG1, D3DTA_TEXTURE);
const std::string kColourTimesCurrent = tss(D3DTSS_COLORARG2, D3DTA_CURRENT);
const std::string kModulate = tss(D3DTSS_COLOROP, D3DTOP_MODULATE);
const std::string kAlphaSelectsArg1 = tss(D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
const std::string kBlendOn = renderState(D3DRS_ALPHABLENDENABLE, TRUE);
const std::string kBlendOff = renderState(D3DRS_ALPHABLENDENABLE, FALSE);
const std::string kAlphaTestOn = renderState(D3DRS_ALPHATESTENABLE, TRUE);
const std::string kAlphaTestOff = renderState(D3DRS_ALPHATESTENABLE, FALSE);

const std::vector<std::string> kOpaqueCubeStates = {kCubeStream, kColourFromTexture, kColourTimesCurrent, kBlendOff,
                                                    kAlphaTestOff};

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
                    {kWorld, kCubeStream, kColourFromTexture, kColourTimesCurrent, kModulate,
                     tss(D3DTSS_ALPHAARG1, D3DTA_TEXTURE), kAlphaSelectsArg1, kBlendOn, kAlphaTestOn,
                     texture("keyedCubeTexture"), "SetFVF(0x112)", kDrawCube}},
        RoutineCase{"gate",
                    DrawGate,
                    {kColourFromTexture, kColourTimesCurrent, kModulate, kBlendOff, kAlphaTestOff, kWorld, kCubeStream,
                     texture("pillarTexture"), kDrawCube, kWorld, kDrawCube, kWorld, kPanelStream,
                     texture("welcomeTexture1"), "SetFVF(0x152)", kDrawPanel}},
        RoutineCase{"tumbling cube", DrawTumblingCube, opaqueCube("textureA", true)},
        RoutineCase{"rolling cube", DrawRollingCube, opaqueCube("textureB", false)},
        RoutineCase{"bouncing cube", DrawBouncingCube, opaqueCube("textureC", false)},
        RoutineCase{"stretching cube", DrawStretchingCube, opaqueCube("starTexture", false)},
        RoutineCase{"spinning panel",
                    DrawSpinningPanel,
                    {kColourFromTexture, kColourTimesCurrent, kModulate, tss(D3DTSS_ALPHAARG1, D3DTA_DIFFUSE),
                     tss(D3DTSS_ALPHAARG2, D3DTA_CURRENT), kAlphaSelectsArg1, kBlendOn, kAlphaTestOn, kWorld,
                     kPanelStream, texture("panelTexture"), "SetFVF(0x152)", kDrawPanel}}),
    [](const ::testing::TestParamInfo<RoutineCase>& info) { return system_test::testName(info.param.what); });

// Replays the recorded calls of a frame as a device would hold them and
// takes a snapshot of the state at every draw.
// The state in force at one draw: for every kind of call, the last one made
// before it, keyed by what it sets ("SetFVF", "SetTexture(0",
// "SetRenderState(D3DRS_FOGENABLE", "SetTextureStageState(0,D3DTSS_COLOROP").
struct DrawState {
    std::map<std::string, std::string> calls;
    D3DMATRIX world;
};

std::string stateKey(const std::string& call) {
    const std::string name = call.substr(0, call.find('('));
    if (name == "SetRenderState" || name == "SetTextureStageState" || name == "SetTexture")
        return call.substr(0, call.rfind(','));
    return name;
}

std::vector<DrawState> replay(const testing_device::RecordingDevice& d) {
    std::vector<DrawState> draws;
    std::map<std::string, std::string> state;
    std::size_t transformIndex = 0;  // SetTransform calls and their matrices are logged in step
    D3DMATRIX world = {};
    for (const std::string& call : d.calls) {
        const std::string key = stateKey(call);
        if (key == "SetTransform") {
            const auto& t = d.transforms[transformIndex++];
            if (t.first == D3DTS_WORLD) world = t.second;
            continue;
        }
        state[key] = call;
        if (key == "DrawPrimitive") draws.push_back({state, world});
    }
    return draws;
}

struct Expected {
    const char* object;
    const char* texture;
    bool panel;
    int blend;  // -1: the value of alphaBlendEnabled
    BOOL alphaTest;
    DWORD alphaArg1;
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
            {"keyed cube", "keyedCubeTexture", false, -1, TRUE, D3DTA_TEXTURE, 0, 0, 1, 1},
            {"left pillar", "pillarTexture", false, FALSE, FALSE, D3DTA_TEXTURE, -2.5f, 0, gate, 5},
            {"right pillar", "pillarTexture", false, FALSE, FALSE, D3DTA_TEXTURE, 2.5f, 0, gate, 5},
            {"welcome sign", "welcomeTexture1", true, FALSE, FALSE, D3DTA_TEXTURE, 0, 0, gate, 3},
            {"tumbling cube", "textureA", false, FALSE, FALSE, D3DTA_TEXTURE, -4, 1, 14, 1},
            {"rolling cube", "textureB", false, FALSE, FALSE, D3DTA_TEXTURE, 0.5f, 0, 14, 2},
            {"bouncing cube", "textureC", false, FALSE, FALSE, D3DTA_TEXTURE, -1.5f, AnimationState.bounceY, 13, 1},
            {"stretching cube", "starTexture", false, FALSE, FALSE, D3DTA_TEXTURE, -3.5f, 1, 7,
             AnimationState.stretchScale},
            {"spinning panel", "panelTexture", true, -1, TRUE, D3DTA_DIFFUSE, 4, 2, 7, 3},
        };
        const std::vector<DrawState> draws = replay(*device);
        ASSERT_EQ(draws.size(), 9u) << when;
        for (int i = 0; i < 9; ++i) {
            const Expected& e = expected[i];
            auto last = [&](const std::string& call) {
                auto it = draws[i].calls.find(stateKey(call));
                return it == draws[i].calls.end() ? std::string("unset") : it->second;
            };
            auto expectInForce = [&](const std::string& call, const std::string& why = "") {
                EXPECT_EQ(last(call), call) << when << ", " << e.object << why;
            };
            const bool textures = DemoSettings.texturesEnabled != 0;
            expectInForce(texture(textures ? e.texture : "null"));
            expectInForce(e.panel ? "SetFVF(0x152)" : "SetFVF(0x112)");
            expectInForce(e.panel ? kPanelStream : kCubeStream);
            expectInForce(e.panel ? kDrawPanel : kDrawCube);
            expectInForce(kModulate, ": colour is modulated");
            expectInForce(kColourFromTexture);
            expectInForce(kColourTimesCurrent);
            const DWORD blend = DWORD(e.blend < 0 ? DemoSettings.alphaBlendEnabled : e.blend);
            expectInForce(renderState(D3DRS_ALPHABLENDENABLE, blend));
            expectInForce(renderState(D3DRS_ALPHATESTENABLE, DWORD(e.alphaTest)));
            if (e.alphaTest) {
                // Only objects drawn with the alpha test read the alpha stage.
                expectInForce(kAlphaSelectsArg1);
                expectInForce(tss(D3DTSS_ALPHAARG1, e.alphaArg1));
            }
            const std::string what = when + ", " + e.object;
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
    ASSERT_EQ(draws.size(), 9u);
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
            ASSERT_FALSE(device->transforms.empty());
            EXPECT_EQ(device->transforms.back().second._42, y) << "frame " << frame;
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
        ASSERT_FALSE(device->transforms.empty());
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
    ASSERT_FALSE(device->transforms.empty());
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
