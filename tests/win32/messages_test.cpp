// Message retrieval: priorities, painting, timers, quitting and closing.
#include "fixture.h"

#include "win32/state.h"

namespace win32_test {
namespace {

using ::testing::ElementsAre;

// The sources are made ready in an order unlike the expected one: the timer is due first, and the
// quit request comes before the second key. The result therefore shows priority, not age.
TEST_F(Win32Test, RetrievesPostedThenInputThenQuitThenPaintThenTimer) {
    SetTimer(hwnd, 7, 100, nullptr);
    seams::advanceClockMs(100);  // timer due
    // A posted message: the WM_CHAR that translating a key posts.
    seams::injectKey('B', true);
    MSG msg;
    ASSERT_TRUE(Next(&msg));
    ASSERT_EQ(msg.message, WM_KEYDOWN);
    TranslateMessage(&msg);
    ShowWindow(hwnd, SW_SHOWDEFAULT);  // paint due
    PostQuitMessage(0);
    seams::injectKey('C', true);  // input

    std::vector<UINT> order;
    // The limit of ten rounds ends the loop even if some message keeps coming back.
    for (int i = 0; i < 10 && Next(&msg); ++i) {
        order.push_back(msg.message);
        // An unvalidated window would produce WM_PAINT again on every call, and the lower-priority
        // timer would never get its turn.
        if (msg.message == WM_PAINT) ValidateRect(hwnd, nullptr);
    }
    EXPECT_THAT(order, ElementsAre(WM_CHAR, WM_KEYDOWN, WM_QUIT, WM_PAINT, WM_TIMER));
}

TEST_F(Win32Test, NoRemoveLeavesTheMessageInPlace) {
    seams::injectKey('A', true);
    PostQuitMessage(0);
    MSG msg;
    // Looking with PM_NOREMOVE must not use up the key, so TakeAll still finds it, followed by the
    // quit.
    ASSERT_TRUE(Next(&msg, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    EXPECT_THAT(TakeAll(), ElementsAre(WM_KEYDOWN, WM_QUIT));
}

TEST_F(Win32Test, PaintRepeatsUntilValidated) {
    // WM_PAINT is not stored in a queue but produced as long as part of the window is invalid, so
    // taking it three times does not use it up.
    g_log.validateOnPaint = false;
    ShowWindow(hwnd, SW_SHOWDEFAULT);
    MSG msg;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Next(&msg));
        EXPECT_EQ(msg.message, WM_PAINT);
        EXPECT_EQ(msg.hwnd, hwnd);
    }
    // Half the client validated leaves the other half to paint.
    RECT left = {0, 0, 396, 566};
    // The client is 792 by 566, and the two rectangles meet at x = 396. Only after the second one
    // is no invalid area left.
    ValidateRect(hwnd, &left);
    ASSERT_TRUE(Next(&msg));
    EXPECT_EQ(msg.message, WM_PAINT);
    RECT right = {396, 0, 792, 566};
    ValidateRect(hwnd, &right);
    EXPECT_FALSE(Next(&msg));
}

// UpdateWindow calls the procedure directly and only when something is invalid, so a hidden window
// and an already validated one both leave the count unchanged.
TEST_F(Win32Test, UpdateWindowSendsPaintStraightToTheProcedure) {
    UpdateWindow(hwnd);  // hidden: nothing to paint
    EXPECT_EQ(g_log.count(WM_PAINT), 0);
    ShowWindow(hwnd, SW_SHOWDEFAULT);
    UpdateWindow(hwnd);
    EXPECT_EQ(g_log.count(WM_PAINT), 1);  // without any PeekMessageA
    MSG msg;
    EXPECT_FALSE(Next(&msg));  // the procedure validated: nothing queued
    UpdateWindow(hwnd);
    EXPECT_EQ(g_log.count(WM_PAINT), 1);
}

TEST_F(Win32Test, TimerExpirationsDoNotAccumulate) {
    ASSERT_NE(SetTimer(hwnd, 1, 500, nullptr), 0u);
    MSG msg;
    // One millisecond short of the 500 ms period nothing is due; the next millisecond makes it
    // due.
    seams::advanceClockMs(499);
    EXPECT_FALSE(Next(&msg));
    seams::advanceClockMs(1);
    ASSERT_TRUE(Next(&msg));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_EQ(msg.hwnd, hwnd);

    seams::advanceClockMs(500 * 20);  // twenty periods late: still one message
    EXPECT_THAT(TakeAll(), ElementsAre(WM_TIMER));
    // The next one is due a full period after the last was taken.
    seams::advanceClockMs(499);
    EXPECT_FALSE(Next(&msg));
    seams::advanceClockMs(1);
    EXPECT_THAT(TakeAll(), ElementsAre(WM_TIMER));
}

TEST_F(Win32Test, ShortPeriodsAreRaisedAndSameIdReplaces) {
    SetTimer(hwnd, 2, 1, nullptr);  // raised to 10 ms
    seams::advanceClockMs(9);
    MSG msg;
    EXPECT_FALSE(Next(&msg));
    seams::advanceClockMs(1);
    EXPECT_THAT(TakeAll(), ElementsAre(WM_TIMER));

    // Had the old 10 ms timer survived beside the new one, a message would already be there after
    // 299 ms.
    SetTimer(hwnd, 2, 300, nullptr);  // replaces, does not add
    seams::advanceClockMs(299);
    EXPECT_FALSE(Next(&msg));
    seams::advanceClockMs(1);
    EXPECT_THAT(TakeAll(), ElementsAre(WM_TIMER));
    EXPECT_TRUE(KillTimer(hwnd, 2));
    // The first call removed the only timer with this id, so the second finds nothing and fails.
    EXPECT_FALSE(KillTimer(hwnd, 2));
    seams::advanceClockMs(1000);
    EXPECT_FALSE(Next(&msg));
}

TEST_F(Win32Test, DestroyWindowKillsTimersAndFlushesMessages) {
    SetTimer(hwnd, 1, 500, nullptr);
    seams::injectKey('A', true);
    MSG msg;
    // Peeking brings the key into the queue and leaves it there, so the destruction really has a
    // pending message to discard.
    ASSERT_TRUE(Next(&msg, PM_NOREMOVE));  // the key is queued
    ASSERT_TRUE(DestroyWindow(hwnd));
    EXPECT_THAT(g_log.names(), ElementsAre(WM_DESTROY, WM_NCDESTROY));
    EXPECT_FALSE(KillTimer(hwnd, 1));
    EXPECT_FALSE(DestroyWindow(hwnd));
    seams::advanceClockMs(1000);
    EXPECT_THAT(TakeAll(), ElementsAre(WM_QUIT));  // from WM_DESTROY; key and timer gone
}

TEST_F(Win32Test, QuitIsDeliveredOnceWithTheLastCode) {
    PostQuitMessage(1);
    // A second request overwrites the code of the first instead of adding another message, so a
    // single WM_QUIT arrives with 3.
    PostQuitMessage(3);
    MSG msg;
    ASSERT_TRUE(Next(&msg));
    EXPECT_EQ(msg.message, WM_QUIT);
    // WM_QUIT belongs to no window.
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(Next(&msg));
}

TEST_F(Win32Test, CloseButtonSendsCloseWhoseDefaultDestroysTheWindow) {
    seams::injectClose();
    MSG msg;
    ASSERT_TRUE(Next(&msg));
    // WM_CLOSE was sent during PeekMessageA; its default destroyed the window,
    // whose WM_DESTROY handler asked to quit.
    EXPECT_THAT(g_log.names(), ElementsAre(WM_CLOSE, WM_DESTROY, WM_NCDESTROY));
    EXPECT_EQ(msg.message, WM_QUIT);
    RECT r;
    EXPECT_FALSE(GetClientRect(hwnd, &r));
}

TEST_F(Win32Test, AltF4ClosesThroughTheSystemCommand) {
    seams::injectKey(VK_F1 + 3, true, /*alt=*/true);
    MSG msg;
    ASSERT_TRUE(Next(&msg));
    EXPECT_EQ(msg.message, WM_SYSKEYDOWN);
    // The whole chain runs inside this one dispatch: default handling of Alt+F4 sends
    // WM_SYSCOMMAND with SC_CLOSE, that sends WM_CLOSE, and its default destroys the window.
    DispatchMessageA(&msg);
    EXPECT_THAT(g_log.names(), ElementsAre(WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY));
    // Entry 1 is the WM_SYSCOMMAND, right after the key message.
    EXPECT_EQ(g_log.messages[1].wParam, static_cast<WPARAM>(SC_CLOSE));
}

TEST_F(Win32Test, DispatchIgnoresMessagesWithoutALiveWindow) {
    MSG msg{};
    // The hwnd is still null here; the desktop handle tried next is a valid one, yet its message
    // reaches no procedure either.
    msg.message = WM_KEYDOWN;
    EXPECT_EQ(DispatchMessageA(&msg), 0);
    msg.hwnd = GetDesktopWindow();
    EXPECT_EQ(DispatchMessageA(&msg), 0);
    EXPECT_TRUE(g_log.messages.empty());
}

TEST_F(Win32Test, ModalLoopDispatchesPaintAndTimersButKeepsQuitAndInput) {
    g_log.validateOnPaint = false;  // the modal round must not spin on it
    ShowWindow(hwnd, SW_SHOWDEFAULT);
    SetTimer(hwnd, 1, 500, nullptr);
    seams::advanceClockMs(500);
    seams::injectKey('A', true);
    PostQuitMessage(0);

    // The paint is dispatched once although the procedure leaves the window invalid, and the due
    // timer still gets its turn.
    win32::dispatchWhileModal();
    EXPECT_THAT(g_log.names(), ElementsAre(WM_PAINT, WM_TIMER));

    // Without this the window would still be invalid, and WM_PAINT would appear after the held key
    // and quit.
    ValidateRect(hwnd, nullptr);
    EXPECT_THAT(TakeAll(), ElementsAre(WM_KEYDOWN, WM_QUIT));
}

TEST_F(Win32Test, TimeGetTimeWrapsAt32Bits) {
    const DWORD start = timeGetTime();
    EXPECT_EQ(start, static_cast<DWORD>(os::nowMicroseconds() / 1000));
    // Moves the clock to the largest 32-bit value: from a start of 1000 it advances by 0xFFFFFC17
    // ms. One more millisecond must then give 0.
    seams::advanceClockMs(0xFFFFFFFFu - start);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFFFu);
    seams::advanceClockMs(1);
    EXPECT_EQ(timeGetTime(), 0u);
    seams::advanceClockMs(5);
    EXPECT_EQ(timeGetTime(), 5u);
}

}  // namespace
}  // namespace win32_test
