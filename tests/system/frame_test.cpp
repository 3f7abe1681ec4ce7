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

using testing_device::renderState;

// D3DCULL_NONE, D3DCULL_CW and D3DCULL_CCW are 1, 2 and 3, so 0 cannot be confused with a real
// mode.
const DWORD kNoCullMode = 0;           // not a cull mode: the state is not set
const DWORD kDensity002 = 0x3CA3D70A;  // the bits of the float 0.02

// The settings' five states in the order they are set, from the defaults.
std::vector<std::string> settingsStates(DWORD fogColour = 0xFFFFFFFF, DWORD depth = D3DZB_TRUE,
                                        DWORD cull = D3DCULL_NONE, DWORD fog = TRUE, DWORD density = kDensity002) {
    // The tests compare this list with the recorded calls by equality, so both the order and the
    // number of entries count.
    std::vector<std::string> states = {renderState(D3DRS_FOGCOLOR, fogColour), renderState(D3DRS_ZENABLE, depth)};
    // With kNoCullMode the list shrinks to four entries, so a cull call sent by mistake makes the
    // comparison fail.
    if (cull != kNoCullMode) states.push_back(renderState(D3DRS_CULLMODE, cull));
    states.push_back(renderState(D3DRS_FOGENABLE, fog));
    // A render state value is a DWORD, so the float travels as its raw bits: a density of 1.0f is
    // expected as 0x3F800000, not as 1.
    states.push_back(renderState(D3DRS_FOGDENSITY, density));
    return states;
}

class FrameTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        installScene();
    }
    // The frame's own calls, leaving out what the seven objects send.
    std::vector<std::string> frameCalls() const {
        // Render states are not among these prefixes, so the tests check them against the full log
        // in device->calls. The view and projection prefixes are spelled out to keep other
        // transforms out of the result.
        return device->callsStartingWith({"Clear", "StretchRect", "BeginScene", "SetLight", "LightEnable",
                                          "SetMaterial", testing_device::setTransform(D3DTS_VIEW),
                                          testing_device::setTransform(D3DTS_PROJECTION), "EndScene", "Present",
                                          "DrawPrimitive"});
    }
};

// The destination stops at 792 by 566 even when the back buffer is larger; a smaller back buffer
// cuts it down further, as the DrawBackgroundTest cases show.
const std::string kCopy = "StretchRect(backgroundSurface,{0,0,799,599},backBuffer,{0,0,792,566},0)";

TEST_F(FrameTest, ComposesTheFrameInOrder) {
    RenderFrame();
    std::vector<std::string> expected = {"Clear(0,null,3,0xFF000000,1,0)",
                                         kCopy,
                                         "BeginScene()",
                                         "SetLight(0)",
                                         "LightEnable(0,1)",
                                         "SetMaterial()",
                                         testing_device::setTransform(D3DTS_VIEW),
                                         testing_device::setTransform(D3DTS_PROJECTION)};
    // An empty string marks a position where just the start of the call is compared. With eight
    // entries before and two after, 19 calls are expected.
    expected.insert(expected.end(), 9, "");  // the nine draws, checked below
    expected.push_back("EndScene()");
    expected.push_back("Present(null,null,null,null)");
    std::vector<std::string> calls = frameCalls();
    // This has to stop the test on a mismatch, because the loop below indexes both lists with the
    // same i.
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (expected[i].empty()) {
            // Searching backwards from position 0 can match nowhere but at the start, which makes
            // this a prefix test.
            EXPECT_EQ(calls[i].rfind("DrawPrimitive(", 0), 0u) << "call " << i << ": " << calls[i];
        } else {
            EXPECT_EQ(calls[i], expected[i]) << "call " << i;
        }
    }
    // The settings' five states come after the copy and before the scene.
    const std::vector<std::string>& all = device->calls;
    // Entries 0 and 1 are the clear and the copy, 2 to 6 the five states, and 7 opens the scene.
    // The size check above has already shown that the log is long enough for these indexes.
    EXPECT_EQ(std::vector<std::string>(all.begin() + 2, all.begin() + 7), settingsStates());
    EXPECT_EQ(all[7], "BeginScene()");
}

TEST_F(FrameTest, FailedBeginSceneSkipsTheSceneButStillPresents) {
    const AnimationStateRecord before = AnimationState;
    // The failure must not carry over to the second RenderFrame below, which is expected to draw
    // normally.
    device->failCall("BeginScene", 1);
    RenderFrame();
    std::vector<std::string> expected = {"Clear(0,null,3,0xFF000000,1,0)", kCopy};
    for (const std::string& state : settingsStates()) expected.push_back(state);
    expected.push_back("BeginScene()");
    expected.push_back("Present(null,null,null,null)");
    // The whole log is compared, so this also shows that no EndScene follows the failed BeginScene
    // and that no light, transform or draw call slips out.
    EXPECT_EQ(device->calls, expected);
    EXPECT_EQ(std::memcmp(&AnimationState, &before, sizeof(before)), 0) << "no animation advanced";

    // The next frame draws the scene again from where the animation stood.
    device->clearLog();
    // The log was emptied first, so the nine draws counted next belong to this frame alone.
    RenderFrame();
    EXPECT_EQ(device->callsStartingWith({"DrawPrimitive"}).size(), 9u);
    EXPECT_EQ(AnimationState.keyedCubeAngle, 0.01f);
}

// A null change leaves the settings as the fixture set them. The text in what also becomes the
// test's name through testName, so it has to stay distinct from case to case.
struct SettingsCase {
    const char* what;
    void (*change)();
    std::vector<std::string> states;
};
// Shown in place of a byte dump when a case fails.
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.what; }

// FrameTest already derives from the gtest base class, so the parameter comes in through
// WithParamInterface instead of TestWithParam.
class ApplySettingsTest : public FrameTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(ApplySettingsTest, SetsFogColourDepthCullFogAndDensity) {
    const SettingsCase& c = GetParam();
    if (c.change) c.change();
    ApplyRenderSettings();
    // Comparing the full log requires that it is empty when SetUp ends and that
    // ApplyRenderSettings sends nothing but these states.
    EXPECT_EQ(device->calls, c.states);
}

// Each case spells out its arguments up to the one that differs from the defaults. Cull indexes 3
// and -1 lie just outside the accepted range on either side and must drop the cull call rather
// than send some fallback mode.
INSTANTIATE_TEST_SUITE_P(
    Settings, ApplySettingsTest,
    ::testing::Values(
        SettingsCase{"defaults", nullptr, settingsStates()},
        SettingsCase{"background off gives black fog",
                     [] { DemoSettings.backgroundEnabled = 0; },
                     settingsStates(0x00000000)},
        SettingsCase{"cull index 0 culls counter clockwise",
                     [] { DemoSettings.cullModeIndex = 0; },
                     settingsStates(0xFFFFFFFF, D3DZB_TRUE, D3DCULL_CCW)},
        SettingsCase{"cull index 1 culls clockwise",
                     [] { DemoSettings.cullModeIndex = 1; },
                     settingsStates(0xFFFFFFFF, D3DZB_TRUE, D3DCULL_CW)},
        SettingsCase{"cull index 3 sets no cull mode",
                     [] { DemoSettings.cullModeIndex = 3; },
                     settingsStates(0xFFFFFFFF, D3DZB_TRUE, kNoCullMode)},
        SettingsCase{"negative cull index sets no cull mode",
                     [] { DemoSettings.cullModeIndex = -1; },
                     settingsStates(0xFFFFFFFF, D3DZB_TRUE, kNoCullMode)},
        SettingsCase{"fog and depth test off still set colour and density",
                     [] {
                         // Both switches go off together: the list keeps its five entries, and
                         // just the depth and fog enable values change.
                         DemoSettings.fogEnabled = 0;
                         DemoSettings.zBufferEnabled = 0;
                     },
                     settingsStates(0xFFFFFFFF, D3DZB_FALSE, D3DCULL_NONE, FALSE)},
        SettingsCase{"density passes its float bits",
                     [] { DemoSettings.fogDensity = 1.0f; },
                     settingsStates(0xFFFFFFFF, D3DZB_TRUE, D3DCULL_NONE, TRUE, 0x3F800000)}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return system_test::testName(info.param.what); });

struct BackgroundCase {
    const char* what;
    UINT width, height;
    int backgroundEnabled;
    std::vector<std::string> copies;
};
// Shown in place of a byte dump when a case fails.
void PrintTo(const BackgroundCase& c, std::ostream* os) { *os << c.what; }

// This derives from DeviceTest rather than FrameTest because the scene has to be installed with
// the size of the case, not the default one.
class DrawBackgroundTest : public DeviceTest, public ::testing::WithParamInterface<BackgroundCase> {};

TEST_P(DrawBackgroundTest, CopiesThePictureIntoTheBackBufferThatExists) {
    const BackgroundCase& c = GetParam();
    installScene(c.width, c.height);
    DemoSettings.backgroundEnabled = c.backgroundEnabled;
    DrawBackground();
    EXPECT_EQ(device->callsStartingWith({"StretchRect"}), c.copies);
    // The depth buffer and the target are cleared the same way in any case.
    DemoSettings.zBufferEnabled = 0;
    // Without this the first entry could be the copy made by DrawBackground above instead of the
    // frame's clear.
    device->clearLog();
    RenderFrame();
    // Calling front() on an empty vector is undefined, so the test must stop here if nothing was
    // recorded.
    ASSERT_FALSE(device->calls.empty());
    // Flags 3 combine D3DCLEAR_TARGET (1) and D3DCLEAR_ZBUFFER (2), so depth is cleared even with
    // the depth test switched off.
    EXPECT_EQ(device->calls.front(), "Clear(0,null,3,0xFF000000,1,0)");
}

// Width and height are limited separately: 640 by 566 gives a right edge of 640 and keeps 566,
// while 1024 by 700 falls back to 792 by 566.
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
