// MessageBoxA: the standard-error line, recording, supported types, and
// returning at once where nobody could answer it.
#include "fixture.h"

namespace win32_test {
namespace {

class MessageBoxTest : public Win32Test {
protected:
    void TearDown() override {
        seams::recordMessageBoxes(false);
        seams::clearMessageBoxes();
        Win32Test::TearDown();
    }
};

TEST_F(MessageBoxTest, RecordsAndEchoesToStandardError) {
    seams::recordMessageBoxes(true);
    seams::clearMessageBoxes();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(hwnd, "Couldn't load textures.", "Osterly - Error", MB_OK | MB_ICONEXCLAMATION), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "second", "Caption", MB_OK), IDOK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Osterly - Error: Couldn't load textures.\nCaption: second\n");
    const auto& boxes = seams::messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].owner, hwnd);
    EXPECT_EQ(boxes[0].text, "Couldn't load textures.");
    EXPECT_EQ(boxes[0].caption, "Osterly - Error");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(boxes[1].owner, nullptr);
    seams::clearMessageBoxes();
    EXPECT_TRUE(seams::messageBoxes().empty());
}

TEST_F(MessageBoxTest, UnsupportedTypesAndOwnersFail) {
    seams::recordMessageBoxes(true);
    seams::clearMessageBoxes();
    const UINT badTypes[] = {0x1 /* MB_OKCANCEL */, 0x4 /* MB_YESNO */, 0x10 /* MB_ICONERROR */,
                             0x40 /* MB_ICONINFORMATION */, 0x1000 /* MB_SYSTEMMODAL */};
    ::testing::internal::CaptureStderr();
    for (UINT type : badTypes) EXPECT_EQ(MessageBoxA(hwnd, "t", "c", type), 0) << type;
    EXPECT_EQ(MessageBoxA(reinterpret_cast<HWND>(0x4321), "t", "c", MB_OK), 0);
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(seams::messageBoxes().empty());
}

TEST_F(MessageBoxTest, NullStringsAreShownAsEmptyTextAndDefaultCaption) {
    seams::recordMessageBoxes(true);
    seams::clearMessageBoxes();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OK), IDOK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: \n");
}

TEST_F(MessageBoxTest, HeadlessBoxReturnsAtOnce) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(hwnd, "text", "caption", MB_OK), IDOK);  // not recording, null backend
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "caption: text\n");
    EXPECT_TRUE(seams::messageBoxes().empty());
}

}  // namespace
}  // namespace win32_test
