// The SDL backend on SDL's dummy video driver: the real window opens with
// the stand-in's client metrics, and a message box cannot block.
#include "win32/fixture.h"

#include <cstdlib>

namespace win32_test {
namespace {

class SdlBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", /*overwrite=*/0);  // ctest sets it already
        seams::useSdlBackend();
        seams::resetWin32();
        g_log = ProcLog();
    }
    void TearDown() override {
        seams::resetWin32();
        seams::useNullBackend();
    }
};

TEST_F(SdlBackendTest, WindowOpensWithTheStandInClientSize) {
    ASSERT_NE(RegisterTestClass(), 0);
    HWND hwnd = CreateTestWindow(800, 600);
    ASSERT_NE(hwnd, nullptr);
    ShowWindow(hwnd, SW_SHOWDEFAULT);
    UpdateWindow(hwnd);
    int width = 0, height = 0;
    ASSERT_TRUE(os::clientSize(&width, &height));
    EXPECT_EQ(width, 792);
    EXPECT_EQ(height, 566);

    std::vector<std::uint32_t> frame(792 * 566, 0x336699);
    os::present(frame.data(), 792, 566, 792);  // must not crash, scaled or not
    os::present(frame.data(), 396, 283, 792);

    os::DisplayInfo info;
    ASSERT_TRUE(os::displayInfo(&info));
    EXPECT_GT(info.bitsPerPixel, 0);
    EXPECT_GT(info.refreshHz, 0);

    EXPECT_EQ(MessageBoxA(hwnd, "nobody can answer", "Dummy", MB_OK), IDOK);
    EXPECT_TRUE(DestroyWindow(hwnd));
    EXPECT_FALSE(os::windowOpen());
}

}  // namespace
}  // namespace win32_test
