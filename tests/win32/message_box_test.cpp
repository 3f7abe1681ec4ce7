// MessageBoxA: the standard-error line, what reaches the backend, supported
// types, and returning at once where nobody could answer it.
#include "fixture.h"

#include "os/os_null.h"

namespace win32_test {
namespace {

using MessageBoxTest = Win32Test;

TEST_F(MessageBoxTest, ShowsAndEchoesToStandardError) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(hwnd, "Couldn't load textures.", "Osterly - Error", MB_OK | MB_ICONEXCLAMATION), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "second", "Caption", MB_OK), IDOK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Osterly - Error: Couldn't load textures.\nCaption: second\n");
    const auto& boxes = seams::messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Couldn't load textures.");
    EXPECT_EQ(boxes[0].caption, "Osterly - Error");
    EXPECT_TRUE(boxes[0].warningIcon);
    EXPECT_EQ(boxes[1].text, "second");
    EXPECT_FALSE(boxes[1].warningIcon);
}

TEST_F(MessageBoxTest, UnsupportedTypesAndOwnersFail) {
    const UINT badTypes[] = {0x1 /* MB_OKCANCEL */, 0x4 /* MB_YESNO */, 0x10 /* MB_ICONERROR */,
                             0x40 /* MB_ICONINFORMATION */, 0x1000 /* MB_SYSTEMMODAL */};
    ::testing::internal::CaptureStderr();
    for (UINT type : badTypes) EXPECT_EQ(MessageBoxA(hwnd, "t", "c", type), 0) << type;
    EXPECT_EQ(MessageBoxA(reinterpret_cast<HWND>(0x4321), "t", "c", MB_OK), 0);
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(seams::messageBoxes().empty());
}

TEST_F(MessageBoxTest, NullStringsAreShownAsEmptyTextAndDefaultCaption) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OK), IDOK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: \n");
    ASSERT_EQ(seams::messageBoxes().size(), 1u);
    EXPECT_EQ(seams::messageBoxes()[0].text, "");
    EXPECT_EQ(seams::messageBoxes()[0].caption, "Error");
}

// The modal loop of a box that stays open for a few rounds; in its first
// round the user closes the main window and half a second passes.
struct ModalScript {
    int rounds = 3;
    int boxesShown = 0;
    std::vector<std::vector<UINT>> seenDuringBox;
};

bool CloseMainWindowDuringBox(int index, void* ctx) {
    auto* script = static_cast<ModalScript*>(ctx);
    if (index == 0) {
        ++script->boxesShown;
        seams::injectClose();
        seams::advanceClockMs(500);
    }
    if (index + 1 < script->rounds) return true;
    script->seenDuringBox.push_back(g_log.names());
    return false;
}

TEST_F(MessageBoxTest, ModalLoopRunsTimersAndHoldsACloseUntilTheLastBoxEnds) {
    ShowWindow(hwnd, SW_SHOWDEFAULT);
    UpdateWindow(hwnd);
    SetTimer(hwnd, 1, 500, nullptr);
    g_log.messages.clear();
    ModalScript script;
    os::null::setModalRounds(CloseMainWindowDuringBox, &script);

    // Two failures of start-up, the first of which asks to quit, as the
    // device start-up does: both boxes are shown in full.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(hwnd, "Couldn't load textures.", "Osterly - Error", MB_OK | MB_ICONEXCLAMATION), IDOK);
    PostQuitMessage(0);
    EXPECT_EQ(MessageBoxA(hwnd, "Couldn't load background bitmap.", "Osterly - Error",
                          MB_OK | MB_ICONEXCLAMATION),
              IDOK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Osterly - Error: Couldn't load textures.\n"
              "Osterly - Error: Couldn't load background bitmap.\n");
    os::null::setModalRounds(nullptr, nullptr);

    EXPECT_EQ(script.boxesShown, 2);
    // Timer ticks reached the window procedure while each box was up; the
    // close did not, and the window outlived both boxes.
    ASSERT_EQ(script.seenDuringBox.size(), 2u);
    EXPECT_THAT(script.seenDuringBox[0], ::testing::ElementsAre(WM_TIMER));
    EXPECT_THAT(script.seenDuringBox[1], ::testing::ElementsAre(WM_TIMER, WM_TIMER));
    RECT r;
    EXPECT_TRUE(GetClientRect(hwnd, &r));

    // Back in the program's loop the held request closes the window: one
    // WM_CLOSE for two requests, and one WM_QUIT for both quit requests.
    g_log.messages.clear();
    EXPECT_THAT(TakeAll(), ::testing::ElementsAre(WM_QUIT));
    EXPECT_THAT(g_log.names(), ::testing::ElementsAre(WM_CLOSE, WM_DESTROY, WM_NCDESTROY));
    EXPECT_FALSE(GetClientRect(hwnd, &r));
    MSG msg;
    EXPECT_FALSE(Next(&msg));
}

}  // namespace
}  // namespace win32_test
