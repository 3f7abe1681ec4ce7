// Classes, window creation and its messages, client metrics, stock handles.
#include "fixture.h"

#include "os/os_null.h"

namespace win32_test {
namespace {

using ::testing::ElementsAre;

// The frame and caption take 8 pixels from the width and 34 from the height, so 800x600 leaves
// 792x566. A window of 8x34 has no client area at all, and smaller or negative sizes are held at
// zero.
TEST_F(Win32Test, ClientAreaIsOuterSizeLessFrameAndCaption) {
    const struct {
        int width, height;
        LONG clientWidth, clientHeight;
    } cases[] = {
        {800, 600, 792, 566},
        {640, 480, 632, 446},
        {8, 34, 0, 0},   // all frame
        {3, 10, 0, 0},   // smaller than the frame: empty, not negative
        {-50, -50, 0, 0},
    };
    for (const auto& c : cases) {
        // Only one window can exist at a time, so each round starts afresh, registers the class
        // again and creates its own.
        seams::resetWin32();
        ASSERT_NE(RegisterTestClass(), 0);
        HWND w = CreateTestWindow(c.width, c.height);
        ASSERT_NE(w, nullptr) << c.width << "x" << c.height;
        // Starting from -1 shows that the call writes all four fields, including those that come
        // out as zero.
        RECT r{-1, -1, -1, -1};
        ASSERT_TRUE(GetClientRect(w, &r));
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.right, c.clientWidth) << c.width << "x" << c.height;
        EXPECT_EQ(r.bottom, c.clientHeight) << c.width << "x" << c.height;
        // The window system was asked for the same client size.
        int w0 = -1, h0 = -1;
        // Asks the window system layer directly, so the two layers cannot disagree about the size
        // unnoticed.
        ASSERT_TRUE(os::clientSize(&w0, &h0));
        EXPECT_EQ(w0, c.clientWidth);
        EXPECT_EQ(h0, c.clientHeight);
    }
}

TEST_F(Win32Test, CreationSendsNcCreateThenCreateWithTheCreationParameter) {
    seams::resetWin32();
    ASSERT_NE(RegisterTestClass(), 0);
    // Drops whatever the log held before, so that it lists only the messages of the creation
    // below.
    g_log = ProcLog();
    // Only its address matters: the same pointer has to arrive with both WM_NCCREATE and
    // WM_CREATE.
    int marker = 0;
    HWND w = CreateWindowExA(0, kClassName, "T", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr,
                             nullptr, &marker);
    ASSERT_NE(w, nullptr);
    EXPECT_THAT(g_log.names(), ElementsAre(WM_NCCREATE, WM_CREATE));
    EXPECT_THAT(g_log.createParams, ElementsAre(&marker, &marker));
}

TEST_F(Win32Test, CreateReturningMinusOneFailsTheCreation) {
    seams::resetWin32();
    ASSERT_NE(RegisterTestClass(), 0);
    g_log = ProcLog();
    // A result of -1 from WM_CREATE refuses the window. By then it exists, so it is taken down
    // with WM_DESTROY and WM_NCDESTROY before the creation returns null.
    g_log.createResult = -1;
    EXPECT_EQ(CreateTestWindow(), nullptr);
    EXPECT_THAT(g_log.names(), ElementsAre(WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY));
    EXPECT_FALSE(os::windowOpen());
    g_log.createResult = 0;
    // Since only one window may exist, this creation would fail if the refused one still held the
    // place.
    EXPECT_NE(CreateTestWindow(), nullptr);  // nothing was left behind
}

TEST_F(Win32Test, UnsupportedCreationRequestsGiveNoWindow) {
    // Each row departs from a valid request in one argument, so a failure can be traced to that
    // argument.
    const struct {
        const char* name;
        DWORD exStyle;
        const char* className;
        DWORD style;
        HWND parent;
        HMENU menu;
    } cases[] = {
        {"unknown class", 0, "NoSuchClass", WS_OVERLAPPEDWINDOW, nullptr, nullptr},
        {"null class", 0, nullptr, WS_OVERLAPPEDWINDOW, nullptr, nullptr},
        {"extended style", 0x00000008L /* WS_EX_TOPMOST */, kClassName, WS_OVERLAPPEDWINDOW, nullptr, nullptr},
        {"child style", 0, kClassName, 0x40000000L /* WS_CHILD */, nullptr, nullptr},
        {"popup style", 0, kClassName, 0x80000000L /* WS_POPUP */, nullptr, nullptr},
        {"parent window", 0, kClassName, WS_OVERLAPPEDWINDOW, reinterpret_cast<HWND>(0x1234), nullptr},
        {"menu", 0, kClassName, WS_OVERLAPPEDWINDOW, nullptr, reinterpret_cast<HMENU>(0x1234)},
    };
    // The fixture's window has to go first. While it exists every creation fails, and the rows
    // would pass without testing their own argument.
    DestroyWindow(hwnd);
    for (const auto& c : cases) {
        EXPECT_EQ(CreateWindowExA(c.exStyle, c.className, "T", c.style, 0, 0, 800, 600, c.parent, c.menu,
                                  nullptr, nullptr),
                  nullptr)
            << c.name;
        EXPECT_FALSE(os::windowOpen()) << c.name;
    }
    // Only one top-level window at a time.
    ASSERT_NE(CreateTestWindow(), nullptr);
    // The same request that has just succeeded fails now, because the first window is still open.
    EXPECT_EQ(CreateTestWindow(), nullptr);
}

TEST_F(Win32Test, ClassRegistrationRefusesWhatIsNotSupportedAndDuplicates) {
    // A valid class to start from; each refused row spoils one field of a copy.
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(WNDCLASSEXA);
    wc.lpfnWndProc = LoggingProc;
    wc.lpszClassName = "Other";
    const struct {
        const char* name;
        // Takes a lambda without captures, which converts to a plain function pointer.
        void (*spoil)(WNDCLASSEXA&);
    } refused[] = {
        {"wrong size", [](WNDCLASSEXA& c) { c.cbSize = sizeof(WNDCLASSEXA) - 4; }},
        {"no procedure", [](WNDCLASSEXA& c) { c.lpfnWndProc = nullptr; }},
        {"no name", [](WNDCLASSEXA& c) { c.lpszClassName = nullptr; }},
        {"empty name", [](WNDCLASSEXA& c) { c.lpszClassName = ""; }},
        {"double clicks", [](WNDCLASSEXA& c) { c.style = CS_HREDRAW | 0x0008 /* CS_DBLCLKS */; }},
        {"class bytes", [](WNDCLASSEXA& c) { c.cbClsExtra = 4; }},
        {"window bytes", [](WNDCLASSEXA& c) { c.cbWndExtra = 4; }},
        {"menu", [](WNDCLASSEXA& c) { c.lpszMenuName = "Menu"; }},
    };
    for (const auto& r : refused) {
        WNDCLASSEXA spoilt = wc;
        r.spoil(spoilt);
        EXPECT_EQ(RegisterClassExA(&spoilt), 0) << r.name;
    }
    EXPECT_EQ(RegisterClassExA(nullptr), 0);
    // The unspoilt class is accepted, which shows that the refusals came from the spoilt fields
    // and that none of them left the name registered.
    const ATOM atom = RegisterClassExA(&wc);
    EXPECT_NE(atom, 0);
    EXPECT_EQ(RegisterClassExA(&wc), 0);
    WNDCLASSEXA otherCase = wc;
    otherCase.lpszClassName = "OTHER";  // class names ignore case
    EXPECT_EQ(RegisterClassExA(&otherCase), 0);
}

TEST_F(Win32Test, WindowFunctionsRefuseInvalidHandles) {
    HWND bogus = reinterpret_cast<HWND>(0x4321);
    RECT r;
    EXPECT_FALSE(GetClientRect(bogus, &r));
    EXPECT_FALSE(GetClientRect(hwnd, nullptr));
    EXPECT_FALSE(ShowWindow(bogus, SW_SHOW));
    EXPECT_FALSE(UpdateWindow(bogus));
    EXPECT_FALSE(ValidateRect(bogus, nullptr));
    EXPECT_FALSE(DestroyWindow(bogus));
    // SetTimer reports failure as 0, so a caller must not take 0 for a timer id. A null window is
    // refused here as well.
    EXPECT_EQ(SetTimer(bogus, 1, 100, nullptr), 0u);
    EXPECT_EQ(SetTimer(nullptr, 1, 100, nullptr), 0u);
    // The window is valid but has no timer with this id.
    EXPECT_FALSE(KillTimer(hwnd, 99));
    // A handle stays dead after its window is gone, even once a new window exists.
    ASSERT_TRUE(DestroyWindow(hwnd));
    HWND next = CreateTestWindow();
    ASSERT_NE(next, nullptr);
    // The new window must get a different handle. If values were reused at once, a stale handle
    // would silently act on the new window.
    EXPECT_NE(next, hwnd);
    EXPECT_FALSE(GetClientRect(hwnd, &r));
    EXPECT_TRUE(GetClientRect(next, &r));
}

TEST_F(Win32Test, ResizesReachTheProcedureAndRepaintTheWholeClient) {
    ShowWindow(hwnd, SW_SHOWDEFAULT);
    // Paints the newly shown window now, so that each WM_PAINT below comes from a resize and not
    // from showing it.
    UpdateWindow(hwnd);
    g_log.messages.clear();
    // The rows depend on their order, since each one starts from the size the row before it left.
    // The first 792x566 follows 0x0 and is a change; the second follows itself and is not.
    const struct {
        int width, height;
        bool changes;  // a "resize" to the same size is no change
        bool paints;   // an empty client area has nothing to paint
    } cases[] = {{1, 1, true, true},   {2000, 1500, true, true}, {0, 0, true, false},
                 {792, 566, true, true}, {792, 566, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        // Cleared for each row so that entry 0 is the WM_SIZE, which comes ahead of the WM_PAINT.
        g_log.messages.clear();
        os::Event e;
        e.kind = os::EventKind::Resized;
        e.width = c.width;
        e.height = c.height;
        os::null::pushEvent(e);
        // Retrieving messages is what makes the pushed event take effect. WM_SIZE does not show up
        // in the returned list, because it is sent and not queued.
        const std::vector<UINT> taken = TakeAll();
        EXPECT_EQ(taken, c.paints ? std::vector<UINT>{WM_PAINT} : std::vector<UINT>{});
        RECT r;
        ASSERT_TRUE(GetClientRect(hwnd, &r));
        EXPECT_EQ(r.right, c.width);
        EXPECT_EQ(r.bottom, c.height);
        // WM_SIZE goes straight to the procedure, with the new client size.
        ASSERT_EQ(g_log.count(WM_SIZE), c.changes ? 1 : 0);
        if (c.changes) {
            EXPECT_EQ(g_log.messages[0].message, static_cast<UINT>(WM_SIZE));
            // The height goes in the high word and the width in the low word: 2000x1500 gives 1500
            // * 65536 + 2000 = 98306000.
            EXPECT_EQ(g_log.messages[0].lParam, static_cast<LPARAM>((c.height << 16) | c.width));
        }
    }

    // A part of the window uncovered again is repainted too.
    os::Event exposed;
    // The size stays the same here, so the repaint comes from the event alone.
    exposed.kind = os::EventKind::Exposed;
    os::null::pushEvent(exposed);
    EXPECT_THAT(TakeAll(), ElementsAre(WM_PAINT));
}

TEST_F(Win32Test, ShowWindowReportsThePreviousVisibility) {
    // The result tells whether the window was visible before the call, not whether the call
    // worked: a new window starts hidden, so the first call gives FALSE. Hiding it then gives
    // TRUE.
    EXPECT_FALSE(ShowWindow(hwnd, SW_SHOWDEFAULT));
    EXPECT_TRUE(ShowWindow(hwnd, SW_SHOW));
    EXPECT_TRUE(ShowWindow(hwnd, SW_HIDE));
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));  // hidden windows are not painted
}

TEST_F(Win32Test, StockHandlesAreFixedAndOnlyForWhatIsSupported) {
    EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr);
    // Asking twice must give the same handle, since stock resources are shared and not created for
    // each call.
    EXPECT_EQ(LoadIconA(nullptr, IDI_APPLICATION), LoadIconA(nullptr, IDI_APPLICATION));
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(32513)), nullptr);
    // The stock icon is found only with a null module; the program's own module handle does not
    // provide it.
    EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), IDI_APPLICATION), nullptr);
    EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)), nullptr);
    EXPECT_NE(GetStockObject(WHITE_BRUSH), nullptr);
    EXPECT_EQ(GetStockObject(4 /* BLACK_BRUSH */), nullptr);
    EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
    EXPECT_EQ(GetModuleHandleA(nullptr), GetModuleHandleA(nullptr));
    EXPECT_NE(GetDesktopWindow(), nullptr);
    EXPECT_NE(GetDesktopWindow(), hwnd);
    RECT desktop;
    // The desktop has a client area of fixed size, although it is not a window created by the
    // program.
    ASSERT_TRUE(GetClientRect(GetDesktopWindow(), &desktop));
    EXPECT_EQ(desktop.right, 1024);
    EXPECT_EQ(desktop.bottom, 768);
}

TEST_F(Win32Test, PeekMessageFilters) {
    seams::injectKey('A', true);
    PostQuitMessage(0);
    MSG msg;
    // A range that leaves out the key still gets WM_QUIT, which ignores filters.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    // The key is still waiting, but it belongs to the other window, so this filter finds nothing
    // and must not discard it.
    EXPECT_FALSE(PeekMessageA(&msg, GetDesktopWindow(), 0, 0, PM_REMOVE));
    // Shows that the two filtered calls before left the key in place.
    ASSERT_TRUE(PeekMessageA(&msg, hwnd, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    EXPECT_FALSE(PeekMessageA(nullptr, nullptr, 0, 0, PM_REMOVE));
    seams::injectKey('A', true);
    // A key is waiting again, so FALSE comes from the unsupported flag and not from an empty
    // queue.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, 0x00010000 /* PM_QS_INPUT */));
}

}  // namespace
}  // namespace win32_test
