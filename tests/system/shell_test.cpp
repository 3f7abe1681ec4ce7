// The application shell over the platform's null backend, with the other
// subsystems' operations replaced by fakes that log their calls.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/app.h"
#include "os/os.h"
#include "test_support.h"
#include "seams.h"
#include "win32/state.h"

namespace {

std::vector<std::string> g_log;
HRESULT g_initResult = S_OK;
HRESULT g_geometryResult = S_OK;
bool g_initPostsQuit = false;
int g_framesBeforeClose = -1;  // the frame that closes the window; -1 never
int g_framesBeforeQuit = -1;   // the frame that posts the quit request
int g_frames = 0;

HRESULT FakeInitDirect3D() {
    // By now the window is up and its first paint was validated.
    g_log.push_back(mainWindow != nullptr ? "InitDirect3D" : "InitDirect3D without window");
    if (g_initPostsQuit) PostQuitMessage(0);
    return g_initResult;
}
HRESULT FakeCreateGeometry() {
    g_log.push_back("CreateGeometry");
    return g_geometryResult;
}
void FakeRenderFrame() {
    ++g_frames;
    if (g_log.empty() || g_log.back() != "RenderFrame") g_log.push_back("RenderFrame");
    if (g_frames == g_framesBeforeClose) seams::injectClose();
    if (g_frames == g_framesBeforeQuit) PostQuitMessage(0);
}
void FakeHandleKey(DWORD key) { g_log.push_back("HandleKey(" + std::to_string(key) + ")"); }
void FakeToggleWelcomeSign() { g_log.push_back("ToggleWelcomeSign"); }
void FakeReleaseResources() {
    // The timer is already stopped: killing it again fails.
    g_log.push_back(KillTimer(mainWindow, 1) ? "ReleaseResources with timer running" : "ReleaseResources");
}

const ShellOperations kFakes = {FakeInitDirect3D,  FakeCreateGeometry,     FakeRenderFrame,
                                FakeHandleKey,     FakeToggleWelcomeSign, FakeReleaseResources};

class ShellTest : public system_test::RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        seams::useNullBackend();
        seams::resetWin32();
        mainWindow = nullptr;
        shellOperations = kFakes;
        g_log.clear();
        g_initResult = S_OK;
        g_geometryResult = S_OK;
        g_initPostsQuit = false;
        g_framesBeforeClose = -1;
        g_framesBeforeQuit = -1;
        g_frames = 0;
    }
    void TearDown() override {
        seams::resetWin32();
        RecordsTest::TearDown();
    }
    // Fetches one message the way the loop does; false when none waits.
    static bool nextMessage(MSG* msg) { return PeekMessageA(msg, nullptr, 0, 0, PM_REMOVE) != FALSE; }
};

struct SequenceCase {
    const char* what;
    HRESULT init;
    bool initPostsQuit;
    HRESULT geometry;
    int quitFrame;
    int closeFrame;
    std::vector<std::string> expected;
};
// Shown in place of a byte dump when a case fails.
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.what; }

class ShellSequenceTest : public ShellTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(ShellSequenceTest, RunsTheStartUpAndShutdownInOrderAndExitsWithZero) {
    const SequenceCase& c = GetParam();
    g_initResult = c.init;
    g_initPostsQuit = c.initPostsQuit;
    g_geometryResult = c.geometry;
    g_framesBeforeQuit = c.quitFrame;
    g_framesBeforeClose = c.closeFrame;
    char commandLine[] = "ignored arguments";
    EXPECT_EQ(WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_HIDE), 0);
    EXPECT_EQ(g_log, c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ShellSequenceTest,
    ::testing::Values(
        SequenceCase{"quit request from a frame", S_OK, false, S_OK, 3, -1,
                     {"InitDirect3D", "CreateGeometry", "RenderFrame", "ReleaseResources"}},
        SequenceCase{"window closed", S_OK, false, S_OK, -1, 2,
                     {"InitDirect3D", "CreateGeometry", "RenderFrame", "ReleaseResources"}},
        SequenceCase{"Direct3D fails early", E_FAIL, false, S_OK, 1, -1, {"InitDirect3D", "ReleaseResources"}},
        SequenceCase{"geometry fails", S_OK, false, E_FAIL, 1, -1,
                     {"InitDirect3D", "CreateGeometry", "ReleaseResources"}},
        SequenceCase{"late start-up failure posted quit", S_OK, true, S_OK, -1, -1,
                     {"InitDirect3D", "CreateGeometry", "ReleaseResources"}}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return system_test::testName(info.param.what); });

TEST_F(ShellTest, WindowIsPaintedOnceAndTimerOneTicksEveryHalfSecond) {
    InitWindow(GetModuleHandleA(nullptr));
    ASSERT_NE(mainWindow, nullptr);
    RECT client;
    ASSERT_TRUE(GetClientRect(mainWindow, &client));
    EXPECT_LT(client.right, 800);  // the outer size is 800 x 600
    EXPECT_LT(client.bottom, 600);

    MSG msg;
    // UpdateWindow's paint was validated by the window procedure: nothing waits.
    EXPECT_FALSE(nextMessage(&msg));
    seams::advanceClockMs(499);
    EXPECT_FALSE(nextMessage(&msg));
    seams::advanceClockMs(1);
    ASSERT_TRUE(nextMessage(&msg));
    EXPECT_EQ(msg.message, UINT(WM_TIMER));
    EXPECT_EQ(msg.hwnd, mainWindow);
    EXPECT_EQ(msg.wParam, WPARAM(1));

    Shutdown();
    seams::advanceClockMs(1000);
    EXPECT_FALSE(nextMessage(&msg));
    EXPECT_EQ(g_log, std::vector<std::string>{"ReleaseResources"});
}

TEST_F(ShellTest, LoopRoutesKeyDownsAndTimerTicksOnly) {
    InitWindow(GetModuleHandleA(nullptr));
    seams::injectKey('E', true);                 // WM_KEYDOWN, then WM_CHAR from translation
    seams::injectKey('E', true, false, true);    // auto-repeat: another WM_KEYDOWN
    seams::injectKey('E', false);                // WM_KEYUP
    seams::injectKey('E', true, true);           // with Alt: WM_SYSKEYDOWN
    seams::injectKey(VK_F10, true);              // F10: WM_SYSKEYDOWN
    seams::advanceClockMs(500);                  // one WM_TIMER
    g_framesBeforeQuit = 1;
    RunMessageLoop();
    EXPECT_EQ(g_log, (std::vector<std::string>{"HandleKey(69)", "HandleKey(69)", "ToggleWelcomeSign", "RenderFrame"}));
}

TEST_F(ShellTest, PaintValidatesTheWholeClientAreaAndDrawsNothing) {
    RegisterWindowClass(GetModuleHandleA(nullptr));
    CreateAppWindow(GetModuleHandleA(nullptr));
    ShowWindow(mainWindow, SW_SHOWDEFAULT);  // the whole client area now needs painting
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    EXPECT_EQ(WindowProc(mainWindow, WM_PAINT, 0, 0), 0);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) << "message " << msg.message << " waits";
    EXPECT_TRUE(g_log.empty()) << "painting calls no other subsystem";
}

// The main window's procedure as the loop reaches it: logged, then handed on.
std::vector<UINT> g_dispatched;
LRESULT CALLBACK LoggingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    g_dispatched.push_back(message);
    return WindowProc(window, message, wParam, lParam);
}

TEST_F(ShellTest, LoopReturnsOnQuitWithoutDispatchingIt) {
    InitWindow(GetModuleHandleA(nullptr));
    win32::g_win32.window.proc = LoggingWindowProc;  // as subclassing the window would
    g_dispatched.clear();
    // A quit message addressed to the window, as PostMessageA(mainWindow,
    // WM_QUIT, ...) queues it: unlike the thread's own quit request, it would
    // reach the window procedure if the loop dispatched it.
    MSG quit = {};
    quit.hwnd = mainWindow;
    quit.message = WM_QUIT;
    win32::g_win32.posted.push_back(quit);
    seams::injectKey('E', true);  // waits behind the quit and is never taken
    RunMessageLoop();
    EXPECT_TRUE(g_dispatched.empty()) << "first dispatched: " << (g_dispatched.empty() ? 0 : g_dispatched[0]);
    EXPECT_TRUE(g_log.empty()) << "no key handled, no frame rendered";
}

TEST_F(ShellTest, WindowProcedureAnswersEachMessageAsDocumented) {
    InitWindow(GetModuleHandleA(nullptr));
    EXPECT_EQ(WindowProc(mainWindow, WM_CREATE, 0, 0), 0);
    EXPECT_EQ(WindowProc(mainWindow, WM_KEYDOWN, VK_SPACE, 0x00390001), 0);
    EXPECT_EQ(WindowProc(mainWindow, WM_TIMER, 77, 0), 0);  // any identifier toggles
    WindowProc(mainWindow, WM_SYSKEYDOWN, 'A', 0x20000001);
    WindowProc(mainWindow, WM_CHAR, 'a', 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"HandleKey(32)", "ToggleWelcomeSign"}));

    MSG msg;
    EXPECT_FALSE(nextMessage(&msg));
    EXPECT_EQ(WindowProc(mainWindow, WM_DESTROY, 0, 0), 0);
    ASSERT_TRUE(nextMessage(&msg));
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
}

}  // namespace
