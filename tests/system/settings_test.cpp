// The user's settings: defaults, reset, and every key of the keyboard handler.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "seams.h"
#include "settings/settings.h"
#include "test_support.h"

namespace {

using system_test::RecordsTest;

// Values are matched to fields by position, so reordering the record's fields means reordering
// this list.
const DemoSettingsRecord kDefaults = {-12.0f, 100.0f, 1, 1, 1, 2, 1, 15.0f, 0.4f,
                                      1.0f,   1.0f,   1.0f, 1, 0.02f, 1, -3.0f};

// Compares bytes, so floats must match bit for bit: 0.0 and -0.0 would count as different. This
// relies on the record having no padding, which the size assertion in the first test supports.
bool sameRecord(const DemoSettingsRecord& a, const DemoSettingsRecord& b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// Drains the thread's queue; true if a WM_QUIT was among the messages.
bool takeQuit() {
    MSG msg;
    bool quit = false;
    // PeekMessageA returns true for WM_QUIT too, unlike GetMessageA, so the loop runs on until the
    // queue is empty instead of stopping at the quit.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message == WM_QUIT) quit = true;
    return quit;
}

class SettingsTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        seams::useNullBackend();
        // Throws away any quit request an earlier test left on this thread; otherwise the check
        // that no quit was posted could fail for the wrong reason.
        takeQuit();
    }
    void press(DWORD key, int times) {
        for (int i = 0; i < times; ++i) HandleKey(key);
    }
};

TEST_F(SettingsTest, RecordStartsWithTheDefaultsInDeclaredOrder) {
    // Sixteen fields of four bytes leave no room for padding, so the byte comparison sees only
    // field values.
    static_assert(sizeof(DemoSettingsRecord) == 16 * 4, "sixteen 32-bit fields");
    EXPECT_TRUE(sameRecord(DemoSettings, kDefaults));
    ResetSettings();  // right after start, reset changes nothing
    EXPECT_TRUE(sameRecord(DemoSettings, kDefaults));
}

// A float field after pressing one key a number of times from the defaults.
// low == high asks for that exact value; otherwise low < value < high.
struct FloatKeyCase {
    const char* what;
    DWORD key;
    int presses;
    // A pointer to member lets each row name the field it watches, so one test body serves all the
    // keys.
    float DemoSettingsRecord::*field;
    float low;
    float high;
};
// Shown in place of a byte dump when a case fails.
void PrintTo(const FloatKeyCase& c, std::ostream* os) { *os << c.what; }

class FloatKeyTest : public SettingsTest, public ::testing::WithParamInterface<FloatKeyCase> {};

// Presses accumulate one float addition at a time, so rounding decides on which press a value
// passes its bound. The test therefore repeats the real key presses instead of computing the
// result as start plus count times step.
TEST_P(FloatKeyTest, StepsAndWrapsInSinglePrecision) {
    const FloatKeyCase& c = GetParam();
    press(c.key, c.presses);
    const float value = DemoSettings.*(c.field);
    if (c.low == c.high) {
        EXPECT_EQ(value, c.low) << c.what;
    } else {
        EXPECT_GT(value, c.low) << c.what;
        EXPECT_LT(value, c.high) << c.what;
    }
}

// Ranges are used where rounding leaves a value slightly off its decimal result. M starts at 0.4,
// and 60 steps of 0.01 would give 1 on paper, but the float sum ends just below it; the 61st press
// passes 1 and wraps to 0. From 0, a full cycle takes 101 presses for the same reason. P starts at
// its bound of 15, so its first press wraps, and 75 more steps of 0.2 end just under 15. Q has no
// wrap: -3 plus 500 steps of 0.2 is about 97.
INSTANTIATE_TEST_SUITE_P(
    Keys, FloatKeyTest,
    ::testing::Values(
        FloatKeyCase{"M from 0.4 is just under 1 after 60", 'M', 60, &DemoSettingsRecord::lightAmbient, 0.99f, 1.0f},
        FloatKeyCase{"M wraps on the 61st", 'M', 61, &DemoSettingsRecord::lightAmbient, 0.0f, 0.0f},
        FloatKeyCase{"M one whole cycle of 101 from 0", 'M', 61 + 101, &DemoSettingsRecord::lightAmbient, 0.0f, 0.0f},
        FloatKeyCase{"E is just under 1 after 98", 'E', 98, &DemoSettingsRecord::fogDensity, 0.99f, 1.0f},
        FloatKeyCase{"E wraps to 0.02 on the 99th", 'E', 99, &DemoSettingsRecord::fogDensity, 0.02f, 0.02f},
        FloatKeyCase{"P at 15 wraps on the first", 'P', 1, &DemoSettingsRecord::lightPosition, 0.0f, 0.0f},
        FloatKeyCase{"P from 0 is just under 15 after 75", 'P', 76, &DemoSettingsRecord::lightPosition, 14.79f, 15.0f},
        FloatKeyCase{"P from 0 wraps on the 76th", 'P', 77, &DemoSettingsRecord::lightPosition, 0.0f, 0.0f},
        FloatKeyCase{"B at 1 wraps on the first", 'B', 1, &DemoSettingsRecord::materialAmbientBlue, 0.0f, 0.0f},
        FloatKeyCase{"G at 1 wraps on the first", 'G', 1, &DemoSettingsRecord::materialAmbientGreen, 0.0f, 0.0f},
        FloatKeyCase{"R at 1 wraps on the first", 'R', 1, &DemoSettingsRecord::materialAmbientRed, 0.0f, 0.0f},
        FloatKeyCase{"R from 0 is just under 1 after 100", 'R', 101, &DemoSettingsRecord::materialAmbientRed, 0.99f,
                     1.0f},
        FloatKeyCase{"R from 0 wraps on the 101st", 'R', 102, &DemoSettingsRecord::materialAmbientRed, 0.0f, 0.0f},
        FloatKeyCase{"Q moves the gate away", 'Q', 1, &DemoSettingsRecord::gateZ, -2.8f, -2.8f},
        FloatKeyCase{"W moves the gate closer", 'W', 1, &DemoSettingsRecord::gateZ, -3.2f, -3.2f},
        FloatKeyCase{"Q has no bound", 'Q', 500, &DemoSettingsRecord::gateZ, 96.9f, 97.1f},
        FloatKeyCase{"up arrow moves the camera", VK_UP, 1, &DemoSettingsRecord::cameraZ, -11.8f, -11.8f},
        FloatKeyCase{"down arrow moves the camera", VK_DOWN, 1, &DemoSettingsRecord::cameraZ, -12.2f, -12.2f}),
    [](const ::testing::TestParamInfo<FloatKeyCase>& info) { return system_test::testName(info.param.what); });

// A step that lands exactly on its bound: the wrap test is strict, so the
// bound itself stays, and only the next press wraps.
struct BoundKeyCase {
    const char* what;
    DWORD key;
    float DemoSettingsRecord::*field;
    // Must equal the step the key handler adds, since the starting value is worked out from it.
    float step;
    float bound;
    // Not zero for every key: the fog density goes back to 0.02, its default.
    float wrapsTo;
};
// Shown in place of a byte dump when a case fails.
void PrintTo(const BoundKeyCase& c, std::ostream* os) { *os << c.what; }

class BoundKeyTest : public SettingsTest, public ::testing::WithParamInterface<BoundKeyCase> {};

TEST_P(BoundKeyTest, ValueExactlyAtTheBoundStaysAndTheNextPressWraps) {
    const BoundKeyCase& c = GetParam();
    // Starting one step below the bound avoids the rounding built up by many presses. For a step
    // of 0.01 and a bound of 1, the start is about 0.99.
    const float start = c.bound - c.step;
    // Fatal, because if this sum were rounded to either side of the bound, the presses below would
    // no longer test the case of equality.
    ASSERT_EQ(start + c.step, c.bound) << "the step must land exactly on the bound";
    DemoSettings.*(c.field) = start;
    HandleKey(c.key);
    EXPECT_EQ(DemoSettings.*(c.field), c.bound);
    HandleKey(c.key);
    EXPECT_EQ(DemoSettings.*(c.field), c.wrapsTo);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, BoundKeyTest,
    ::testing::Values(BoundKeyCase{"B", 'B', &DemoSettingsRecord::materialAmbientBlue, 0.01f, 1.0f, 0.0f},
                      BoundKeyCase{"G", 'G', &DemoSettingsRecord::materialAmbientGreen, 0.01f, 1.0f, 0.0f},
                      BoundKeyCase{"R", 'R', &DemoSettingsRecord::materialAmbientRed, 0.01f, 1.0f, 0.0f},
                      BoundKeyCase{"M", 'M', &DemoSettingsRecord::lightAmbient, 0.01f, 1.0f, 0.0f},
                      BoundKeyCase{"E", 'E', &DemoSettingsRecord::fogDensity, 0.01f, 1.0f, 0.02f},
                      BoundKeyCase{"P", 'P', &DemoSettingsRecord::lightPosition, 0.2f, 15.0f, 0.0f}),
    [](const ::testing::TestParamInfo<BoundKeyCase>& info) { return std::string("Key") + info.param.what; });

struct FlagKeyCase {
    DWORD key;
    // The flags are ints, not bools, which is why the test can store a value such as 7 in one.
    int DemoSettingsRecord::*field;
    const char* name;
};
// Shown in place of a byte dump when a case fails.
void PrintTo(const FlagKeyCase& c, std::ostream* os) { *os << "key " << c.name; }

class FlagKeyTest : public SettingsTest, public ::testing::WithParamInterface<FlagKeyCase> {};

// The flags start at 1, so the first press must give 0 and the second 1. The value 7 tells a test
// for zero apart from arithmetic: 1 - 7 would give -6 and flipping the lowest bit would give 6,
// but the key must give 0.
TEST_P(FlagKeyTest, TogglesBetweenZeroAndOneAndClearsAnyOtherValue) {
    const FlagKeyCase& c = GetParam();
    const DemoSettingsRecord before = DemoSettings;
    HandleKey(c.key);
    EXPECT_EQ(DemoSettings.*(c.field), 0);
    HandleKey(c.key);
    EXPECT_EQ(DemoSettings.*(c.field), 1);
    DemoSettings.*(c.field) = 7;
    HandleKey(c.key);
    EXPECT_EQ(DemoSettings.*(c.field), 0);
    // Nothing but that flag moved.
    DemoSettings.*(c.field) = 1;
    // The flag was put back to its default by hand, so any remaining difference must come from
    // another field.
    EXPECT_TRUE(sameRecord(DemoSettings, before));
}

INSTANTIATE_TEST_SUITE_P(Keys, FlagKeyTest,
                         ::testing::Values(FlagKeyCase{'A', &DemoSettingsRecord::alphaBlendEnabled, "A"},
                                           FlagKeyCase{'F', &DemoSettingsRecord::fogEnabled, "F"},
                                           FlagKeyCase{'K', &DemoSettingsRecord::backgroundEnabled, "K"},
                                           FlagKeyCase{'L', &DemoSettingsRecord::lightEnabled, "L"},
                                           FlagKeyCase{'T', &DemoSettingsRecord::texturesEnabled, "T"},
                                           FlagKeyCase{'Z', &DemoSettingsRecord::zBufferEnabled, "Z"}),
                         [](const ::testing::TestParamInfo<FlagKeyCase>& info) {
                             return std::string("Key") + info.param.name;
                         });

TEST_F(SettingsTest, CullKeyCyclesFromNoneThroughBothWindings) {
    // The index starts at 2, so the first press already wraps to 0; five presses cover more than
    // one full cycle of three.
    const int expected[] = {0, 1, 2, 0, 1};
    for (int e : expected) {
        HandleKey('C');
        EXPECT_EQ(DemoSettings.cullModeIndex, e);
    }
}

TEST_F(SettingsTest, CameraTurnsWithHysteresis) {
    // From -12, 135 steps of 0.2 would reach 15 on paper, but the float sum stays just below it,
    // so the view has not turned yet.
    press(VK_UP, 135);
    EXPECT_LT(DemoSettings.cameraZ, 15.0f);
    EXPECT_GT(DemoSettings.cameraZ, 14.79f);
    EXPECT_EQ(DemoSettings.lookAtZ, 100.0f);
    HandleKey(VK_UP);  // the 136th passes 15
    EXPECT_GT(DemoSettings.cameraZ, 15.0f);
    EXPECT_EQ(DemoSettings.lookAtZ, -100.0f);

    HandleKey(VK_SPACE);  // beyond 15, Space looks forward again...
    EXPECT_EQ(DemoSettings.lookAtZ, 100.0f);
    // The camera is already above 15 here, so the turn depends on the position after the press,
    // not on crossing the threshold during it.
    HandleKey(VK_UP);  // ...and the next up-arrow turns back
    EXPECT_EQ(DemoSettings.lookAtZ, -100.0f);

    // Going down, the view stays turned until cameraZ is below -6.
    while (DemoSettings.cameraZ >= -6.0f) {
        // Checked before each press, so the loop ends right after the press that takes the camera
        // below -6, and the check after the loop sees the turn made by that same press.
        EXPECT_EQ(DemoSettings.lookAtZ, -100.0f) << "at cameraZ " << DemoSettings.cameraZ;
        HandleKey(VK_DOWN);
    }
    EXPECT_EQ(DemoSettings.lookAtZ, 100.0f);
}

// One camera key press from a given position and direction. The up arrow
// only ever turns the view back (-100) and the down arrow only ever forward
// (+100), each strictly past its threshold.
struct CameraCase {
    const char* what;
    float cameraZ;
    float lookAtZ;
    DWORD key;
    // Compared exactly: each case makes a single addition from a chosen start, so no rounding
    // builds up and no range is needed.
    float cameraZAfter;
    float lookAtZAfter;
};
// Shown in place of a byte dump when a case fails.
void PrintTo(const CameraCase& c, std::ostream* os) { *os << c.what; }

class CameraKeyTest : public SettingsTest, public ::testing::WithParamInterface<CameraCase> {};

TEST_P(CameraKeyTest, TurnsOnlyPastItsThresholdAndOnlyItsOwnWay) {
    const CameraCase& c = GetParam();
    // Position and direction are set directly, which allows pairs such as looking back from -12
    // without the presses that would lead there.
    DemoSettings.cameraZ = c.cameraZ;
    DemoSettings.lookAtZ = c.lookAtZ;
    HandleKey(c.key);
    EXPECT_EQ(DemoSettings.cameraZ, c.cameraZAfter);
    EXPECT_EQ(DemoSettings.lookAtZ, c.lookAtZAfter);
}

// The rows cover both sides of each threshold and the threshold itself. From 14.8 the up arrow
// lands on 15 exactly and does not turn; from 15 it reaches 15.2 and does. From -12 the up arrow
// keeps looking back although the camera is below -6, because only the down arrow turns the view
// forward.
INSTANTIATE_TEST_SUITE_P(
    Positions, CameraKeyTest,
    ::testing::Values(
        CameraCase{"up past 15 turns back", 15.0f, 100.0f, VK_UP, 15.2f, -100.0f},
        CameraCase{"up onto 15 exactly keeps looking forward", 14.8f, 100.0f, VK_UP, 15.0f, 100.0f},
        CameraCase{"up between the thresholds keeps looking back", 0.0f, -100.0f, VK_UP, 0.2f, -100.0f},
        CameraCase{"up below -6 keeps looking back", -12.0f, -100.0f, VK_UP, -11.8f, -100.0f},
        CameraCase{"down past -6 turns forward", -6.0f, -100.0f, VK_DOWN, -6.2f, 100.0f},
        CameraCase{"down onto -6 exactly keeps looking back", -5.8f, -100.0f, VK_DOWN, -6.0f, -100.0f},
        CameraCase{"down between the thresholds keeps looking forward", 0.0f, 100.0f, VK_DOWN, -0.2f, 100.0f},
        CameraCase{"down above 15 keeps looking forward", 20.0f, 100.0f, VK_DOWN, 19.8f, 100.0f}),
    [](const ::testing::TestParamInfo<CameraCase>& info) { return system_test::testName(info.param.what); });

// The camera starts at -12, already below -6, so the first down arrow sets the view forward
// whatever Space did before.
TEST_F(SettingsTest, OneDownArrowAtTheStartUndoesSpace) {
    HandleKey(VK_SPACE);
    EXPECT_EQ(DemoSettings.lookAtZ, -100.0f);
    HandleKey(VK_DOWN);
    EXPECT_EQ(DemoSettings.cameraZ, -12.2f);
    EXPECT_EQ(DemoSettings.lookAtZ, 100.0f);
}

TEST_F(SettingsTest, ResetRestoresEverythingButTheCamera) {
    // Sixteen keys for sixteen fields, each moving a different one. W and the down arrow are left
    // out because they would cancel Q and the up arrow. The up arrow takes the camera only to
    // -11.8, so it does not turn the view, and Space alone changes the direction.
    const DWORD keys[] = {'A', 'B', 'C', 'E', 'F', 'G', 'K', 'L', 'M', 'P', 'Q', 'R', 'T', 'Z', VK_UP, VK_SPACE};
    for (DWORD key : keys) HandleKey(key);  // one press moves every field off its default
    const float cameraZ = DemoSettings.cameraZ;
    const float lookAtZ = DemoSettings.lookAtZ;
    // Without these two checks the test could pass with the camera still at its defaults, where
    // keeping it and resetting it look the same.
    ASSERT_NE(cameraZ, kDefaults.cameraZ);
    ASSERT_NE(lookAtZ, kDefaults.lookAtZ);

    HandleKey('D');
    // Starts from the defaults and takes over only the two camera fields, so the comparison covers
    // both what D resets and what it keeps.
    DemoSettingsRecord expected = kDefaults;
    expected.cameraZ = cameraZ;
    expected.lookAtZ = lookAtZ;
    EXPECT_TRUE(sameRecord(DemoSettings, expected));
}

TEST_F(SettingsTest, KeysOutsideTheTableChangeNothingAndPostNoQuit) {
    // Letters are matched by virtual-key code, which equals the upper-case character; 0x61 is the
    // code of numeric keypad 1. Zero and 0xFFFFFFFF are the two ends of the DWORD range.
    const DWORD keys[] = {'H', 'I', 'J', 'N', 'O', 'S', 'U', 'V', 'X', 'Y', '0', '9', VK_LEFT, VK_RIGHT,
                          VK_F1, VK_F10, VK_RETURN, 0, 0x61 /* lower-case a's code */, 0xFFFFFFFFu};
    const DemoSettingsRecord before = DemoSettings;
    for (DWORD key : keys) HandleKey(key);
    EXPECT_TRUE(sameRecord(DemoSettings, before));
    EXPECT_FALSE(takeQuit());
}

TEST_F(SettingsTest, EscapeOnlyPostsTheQuitRequest) {
    const DemoSettingsRecord before = DemoSettings;
    HandleKey(VK_ESCAPE);
    EXPECT_TRUE(sameRecord(DemoSettings, before));
    // The check also removes the quit message from the queue, so it does not linger for the next
    // test on this thread.
    EXPECT_TRUE(takeQuit());
}

}  // namespace
