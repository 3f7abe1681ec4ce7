// One frame: clear, background copy, the settings' render states, the scene
// between BeginScene and EndScene, and the presentation.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "render/render.h"
#include "scene/scene.h"
#include "settings/settings.h"
#include "test_support.h"

namespace {

using system_test::DeviceTest;

std::string rs(DWORD state, DWORD value) {
    return "SetRenderState(" + std::to_string(state) + "," + std::to_string(value) + ")";
}

class FrameTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        installScene();
    }
    // The frame's own calls, leaving out what the seven objects send.
    std::vector<std::string> frameCalls() const {
        return device->callsStartingWith({"Clear", "StretchRect", "BeginScene", "SetLight", "LightEnable",
                                          "SetMaterial", "SetTransform(2)", "SetTransform(3)", "EndScene",
                                          "Present", "DrawPrimitive"});
    }
};

const std::string kCopy = "StretchRect(backgroundSurface,{0,0,799,599},backBuffer,{0,0,792,566},0)";

TEST_F(FrameTest, ComposesTheFrameInOrder) {
    RenderFrame();
    std::vector<std::string> expected = {"Clear(0,null,3,0xFF000000,1,0)",
                                         kCopy,
                                         "BeginScene()",
                                         "SetLight(0)",
                                         "LightEnable(0,1)",
                                         "SetMaterial()",
                                         "SetTransform(2)",
                                         "SetTransform(3)"};
    expected.insert(expected.end(), 9, "");  // the nine draws, checked below
    expected.push_back("EndScene()");
    expected.push_back("Present(null,null,null,null)");
    std::vector<std::string> calls = frameCalls();
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (expected[i].empty()) {
            EXPECT_EQ(calls[i].rfind("DrawPrimitive(", 0), 0u) << "call " << i << ": " << calls[i];
        } else {
            EXPECT_EQ(calls[i], expected[i]) << "call " << i;
        }
    }
    // The settings' five states come after the copy and before the scene.
    const std::vector<std::string>& all = device->calls;
    EXPECT_EQ(std::vector<std::string>(all.begin() + 2, all.begin() + 7),
              (std::vector<std::string>{rs(34, 0xFFFFFFFF), rs(7, 1), rs(22, 1), rs(28, 1), rs(38, 0x3CA3D70A)}));
    EXPECT_EQ(all[7], "BeginScene()");
}

TEST_F(FrameTest, FailedBeginSceneSkipsTheSceneButStillPresents) {
    const AnimationStateRecord before = AnimationState;
    device->failCall("BeginScene", 1);
    RenderFrame();
    EXPECT_EQ(device->calls, (std::vector<std::string>{"Clear(0,null,3,0xFF000000,1,0)", kCopy, rs(34, 0xFFFFFFFF),
                                                       rs(7, 1), rs(22, 1), rs(28, 1), rs(38, 0x3CA3D70A),
                                                       "BeginScene()", "Present(null,null,null,null)"}));
    EXPECT_EQ(std::memcmp(&AnimationState, &before, sizeof(before)), 0) << "no animation advanced";

    // The next frame draws the scene again from where the animation stood.
    device->clearLog();
    RenderFrame();
    EXPECT_EQ(device->callsStartingWith({"DrawPrimitive"}).size(), 9u);
    EXPECT_EQ(AnimationState.keyedCubeAngle, 0.01f);
}

struct SettingsCase {
    const char* what;
    void (*change)();
    std::vector<std::string> states;
};
// Shown in place of a byte dump when a case fails.
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.what; }

class ApplySettingsTest : public FrameTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(ApplySettingsTest, SetsFogColourDepthCullFogAndDensity) {
    const SettingsCase& c = GetParam();
    if (c.change) c.change();
    ApplyRenderSettings();
    EXPECT_EQ(device->calls, c.states);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ApplySettingsTest,
    ::testing::Values(
        SettingsCase{"defaults", nullptr, {rs(34, 0xFFFFFFFF), rs(7, 1), rs(22, 1), rs(28, 1), rs(38, 0x3CA3D70A)}},
        SettingsCase{"background off gives black fog",
                     [] { DemoSettings.backgroundEnabled = 0; },
                     {rs(34, 0), rs(7, 1), rs(22, 1), rs(28, 1), rs(38, 0x3CA3D70A)}},
        SettingsCase{"cull index 0 culls counter clockwise",
                     [] { DemoSettings.cullModeIndex = 0; },
                     {rs(34, 0xFFFFFFFF), rs(7, 1), rs(22, 3), rs(28, 1), rs(38, 0x3CA3D70A)}},
        SettingsCase{"cull index 1 culls clockwise",
                     [] { DemoSettings.cullModeIndex = 1; },
                     {rs(34, 0xFFFFFFFF), rs(7, 1), rs(22, 2), rs(28, 1), rs(38, 0x3CA3D70A)}},
        SettingsCase{"cull index 3 sets no cull mode",
                     [] { DemoSettings.cullModeIndex = 3; },
                     {rs(34, 0xFFFFFFFF), rs(7, 1), rs(28, 1), rs(38, 0x3CA3D70A)}},
        SettingsCase{"negative cull index sets no cull mode",
                     [] { DemoSettings.cullModeIndex = -1; },
                     {rs(34, 0xFFFFFFFF), rs(7, 1), rs(28, 1), rs(38, 0x3CA3D70A)}},
        SettingsCase{"fog and depth test off still set colour and density",
                     [] {
                         DemoSettings.fogEnabled = 0;
                         DemoSettings.zBufferEnabled = 0;
                     },
                     {rs(34, 0xFFFFFFFF), rs(7, 0), rs(22, 1), rs(28, 0), rs(38, 0x3CA3D70A)}},
        SettingsCase{"density passes its float bits",
                     [] { DemoSettings.fogDensity = 1.0f; },
                     {rs(34, 0xFFFFFFFF), rs(7, 1), rs(22, 1), rs(28, 1), rs(38, 0x3F800000)}}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return system_test::testName(info.param.what); });

struct BackgroundCase {
    const char* what;
    UINT width, height;
    int backgroundEnabled;
    std::vector<std::string> copies;
};
// Shown in place of a byte dump when a case fails.
void PrintTo(const BackgroundCase& c, std::ostream* os) { *os << c.what; }

class DrawBackgroundTest : public DeviceTest, public ::testing::WithParamInterface<BackgroundCase> {};

TEST_P(DrawBackgroundTest, CopiesThePictureIntoTheBackBufferThatExists) {
    const BackgroundCase& c = GetParam();
    installScene(c.width, c.height);
    DemoSettings.backgroundEnabled = c.backgroundEnabled;
    DrawBackground();
    EXPECT_EQ(device->callsStartingWith({"StretchRect"}), c.copies);
    // The depth buffer and the target are cleared the same way in any case.
    DemoSettings.zBufferEnabled = 0;
    device->clearLog();
    RenderFrame();
    ASSERT_FALSE(device->calls.empty());
    EXPECT_EQ(device->calls.front(), "Clear(0,null,3,0xFF000000,1,0)");
}

INSTANTIATE_TEST_SUITE_P(
    BackBuffers, DrawBackgroundTest,
    ::testing::Values(BackgroundCase{"classic client area", 792, 566, 1, {kCopy}},
                      BackgroundCase{"smaller client area is clamped",
                                     784,
                                     561,
                                     1,
                                     {"StretchRect(backgroundSurface,{0,0,799,599},backBuffer,{0,0,784,561},0)"}},
                      BackgroundCase{"larger client area keeps the fixed rectangle", 1024, 700, 1, {kCopy}},
                      BackgroundCase{"narrower only", 640, 566, 1,
                                     {"StretchRect(backgroundSurface,{0,0,799,599},backBuffer,{0,0,640,566},0)"}},
                      BackgroundCase{"background off copies nothing", 792, 566, 0, {}}),
    [](const ::testing::TestParamInfo<BackgroundCase>& info) { return system_test::testName(info.param.what); });

}  // namespace
