// Keys: the key table, key messages and their lParam bits,
// auto-repeat, system keys and character translation.
#include "fixture.h"

#include "win32/keys.h"

namespace win32_test {
namespace {

using ::testing::ElementsAre;

// Virtual-key codes of the function keys run consecutively from VK_F1 (0x70), so adding 3 gives
// F4, 0x73.
constexpr UINT kVkF4 = VK_F1 + 3;
constexpr LPARAM kExtended = LPARAM(1) << 24;
constexpr LPARAM kAltDown = LPARAM(1) << 29;
constexpr LPARAM kWasDown = LPARAM(1) << 30;
// The cast through a signed 32-bit integer extends bit 31 upwards: where LPARAM has 64 bits the
// upper half is all ones. Without it the constant would be a positive number there and would not
// equal the sign-extended lParam of a key-up.
constexpr LPARAM kReleased = static_cast<LPARAM>(static_cast<std::int32_t>(0x80000000u));

// The scan code sits in bits 16 to 23, above the repeat count in the low word. For example 0x1E
// becomes 0x1E0000, and the tables below add a count of 1.
LPARAM ScanBits(std::uint32_t scan) { return static_cast<LPARAM>(scan) << 16; }

TEST(KeyTable, MapsTheDoorsKeysToVirtualKeys) {
    // The door reports USB HID usages (SDL's scancodes have the same numbers).
    const struct {
        // Wide enough to write any usage in the table plainly; the loop narrows it to the 16 bits
        // the function takes. A vk of 0 stands for a key with no mapping.
        int key;
        std::uint32_t vk;
    } cases[] = {
        {4, 'A'},          {29, 'Z'},          {30, '1'},          {38, '9'},         {39, '0'},
        {40, VK_RETURN},   {41, VK_ESCAPE},    {42, VK_BACK},      {43, VK_TAB},      {44, VK_SPACE},
        {58, VK_F1},       {67, VK_F10},       {69, VK_F12},       {73, VK_INSERT},   {74, VK_HOME},
        {75, VK_PRIOR},    {76, VK_DELETE},    {77, VK_END},       {78, VK_NEXT},     {79, VK_RIGHT},
        {80, VK_LEFT},     {81, VK_DOWN},      {82, VK_UP},        {84, VK_DIVIDE},   {85, VK_MULTIPLY},
        {86, VK_SUBTRACT}, {87, VK_ADD},       {88, VK_RETURN},    {89, VK_NUMPAD0 + 1},
        {97, VK_NUMPAD0 + 9},                  {98, VK_NUMPAD0},   {99, VK_DECIMAL},  {224, VK_CONTROL},
        {225, VK_SHIFT},   {226, VK_MENU},     {228, VK_CONTROL},  {229, VK_SHIFT},   {230, VK_MENU},
        // Not mapped: nothing, minus, a media key, beyond the keyboard page's keys.
        {0, 0},            {45, 0},            {127, 0},           {0xFFFF, 0},       {1000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(win32::virtualKeyForKey(static_cast<std::uint16_t>(c.key)), c.vk) << "key " << c.key;
}

// The lParam is built from the repeat count, the scan code and the state bits. Releasing A gives
// 1, 0x1E0000, bit 30 and bit 31, so its low 32 bits are 0xC01E0001. F10 travels as a system key
// even without Alt, and then bit 29 stays clear.
TEST_F(Win32Test, KeyEventsBecomeKeyMessagesWithDocumentedBits) {
    const struct {
        const char* name;
        std::uint32_t vk;
        bool down, alt, repeat;
        UINT message;
        LPARAM lParam;
    } cases[] = {
        {"press", 'A', true, false, false, WM_KEYDOWN, 1 | ScanBits(0x1E)},
        {"auto-repeat", 'A', true, false, true, WM_KEYDOWN, 1 | ScanBits(0x1E) | kWasDown},
        {"release", 'A', false, false, false, WM_KEYUP, 1 | ScanBits(0x1E) | kWasDown | kReleased},
        {"extended key", VK_UP, true, false, false, WM_KEYDOWN, 1 | ScanBits(0x48) | kExtended},
        {"Alt+A", 'A', true, true, false, WM_SYSKEYDOWN, 1 | ScanBits(0x1E) | kAltDown},
        {"Alt+A release", 'A', false, true, false, WM_SYSKEYUP,
         1 | ScanBits(0x1E) | kAltDown | kWasDown | kReleased},
        {"F10 alone", VK_F10, true, false, false, WM_SYSKEYDOWN, 1 | ScanBits(0x44)},
        {"F10 release", VK_F10, false, false, false, WM_SYSKEYUP, 1 | ScanBits(0x44) | kWasDown | kReleased},
        {"Alt+Escape", VK_ESCAPE, true, true, false, WM_SYSKEYDOWN, 1 | ScanBits(0x01) | kAltDown},
    };
    for (const auto& c : cases) {
        seams::injectKey(c.vk, c.down, c.alt, c.repeat);
        MSG msg;
        // Each case takes its message before the next key is injected, so a row is compared only
        // with its own message. A missing message ends the test here, because msg would hold
        // nothing to compare.
        ASSERT_TRUE(Next(&msg)) << c.name;
        EXPECT_EQ(msg.hwnd, hwnd) << c.name;
        EXPECT_EQ(msg.message, c.message) << c.name;
        EXPECT_EQ(msg.wParam, c.vk) << c.name;
        EXPECT_EQ(msg.lParam, c.lParam) << c.name;
    }
}

TEST_F(Win32Test, EachAutoRepeatIsOneMoreKeyDown) {
    seams::injectKey(VK_RIGHT, true);
    // Four repeats follow one press, so five separate WM_KEYDOWN messages are expected rather than
    // one with a larger repeat count.
    for (int i = 0; i < 4; ++i) seams::injectKey(VK_RIGHT, true, false, /*repeat=*/true);
    seams::injectKey(VK_RIGHT, false);
    EXPECT_THAT(TakeAll(), ElementsAre(WM_KEYDOWN, WM_KEYDOWN, WM_KEYDOWN, WM_KEYDOWN, WM_KEYDOWN, WM_KEYUP));
    EXPECT_EQ(g_log.count(WM_KEYDOWN), 5);
}

TEST_F(Win32Test, SystemKeysNeverArriveAsKeyDown) {
    seams::injectKey('E', true, /*alt=*/true);
    seams::injectKey(VK_F10, true);
    seams::injectKey(VK_F10, false);
    MSG msg;
    std::vector<UINT> seen;
    while (Next(&msg)) {
        seen.push_back(msg.message);
        // Translating Alt+E posts a WM_SYSCHAR, which is retrieved ahead of the F10 input already
        // waiting. F10 has no character, so nothing comes between its press and its release.
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    EXPECT_THAT(seen, ElementsAre(WM_SYSKEYDOWN, WM_SYSCHAR, WM_SYSKEYDOWN, WM_SYSKEYUP));
    EXPECT_EQ(g_log.count(WM_KEYDOWN), 0);
    EXPECT_EQ(g_log.count(WM_CHAR), 0);
}

TEST_F(Win32Test, TranslateMessagePostsTheCharacterBeforeTheNextInput) {
    const struct {
        std::uint32_t vk;
        WPARAM character;  // 0: no character message
    } cases[] = {{'A', 'a'}, {'7', '7'}, {VK_SPACE, ' '}, {VK_RETURN, '\r'}, {VK_ESCAPE, 0x1B},
                 {VK_UP, 0},  {VK_F1, 0},  {VK_SHIFT, 0}};
    for (const auto& c : cases) {
        // Press and release are both waiting before anything is translated, so the character
        // message has to overtake the release to pass.
        seams::injectKey(c.vk, true);
        seams::injectKey(c.vk, false);
        MSG down;
        ASSERT_TRUE(Next(&down));
        // The result is true for a key message even when the key has no character, such as VK_UP.
        EXPECT_TRUE(TranslateMessage(&down));
        MSG next;
        ASSERT_TRUE(Next(&next));
        if (c.character != 0) {
            EXPECT_EQ(next.message, WM_CHAR) << "vk " << c.vk;
            EXPECT_EQ(next.wParam, c.character) << "vk " << c.vk;
            EXPECT_EQ(next.lParam, down.lParam);
            // Steps past the character, so that next holds the key-up in both kinds of case.
            ASSERT_TRUE(Next(&next));
        }
        EXPECT_EQ(next.message, WM_KEYUP) << "vk " << c.vk;
        EXPECT_TRUE(TranslateMessage(&next));  // key-ups translate to nothing, but count
        EXPECT_FALSE(Next(&next));
    }
    MSG other{};
    other.hwnd = hwnd;
    other.message = WM_TIMER;
    EXPECT_FALSE(TranslateMessage(&other));
    EXPECT_FALSE(TranslateMessage(nullptr));
}

TEST(KeyCharacters, FollowShiftCapsLockAndCtrl) {
    EXPECT_EQ(win32::characterForKey('Q', false, false), 'q');
    EXPECT_EQ(win32::characterForKey('Q', true, false), 'Q');
    EXPECT_EQ(win32::characterForKey('Q', false, false, /*capsLock=*/true), 'Q');
    // Shift and Caps Lock cancel each other out for letters.
    EXPECT_EQ(win32::characterForKey('Q', true, false, true), 'q');
    // Ctrl with a letter gives its control code: 'Q' is 0x51, and its low five bits are 0x11.
    EXPECT_EQ(win32::characterForKey('Q', false, true), 0x11);
    EXPECT_EQ(win32::characterForKey('2', true, false), '@');
    EXPECT_EQ(win32::characterForKey(VK_NUMPAD0 + 4, false, false), '4');
    EXPECT_EQ(win32::characterForKey(kVkF4, false, false), 0);
}

TEST_F(Win32Test, UnmappedKeysAndKeysWithoutAWindowAreDropped) {
    seams::injectKey(0, true);
    MSG msg;
    EXPECT_FALSE(Next(&msg));
    DestroyWindow(hwnd);
    // Empties the queue after the destruction, including the quit request made on WM_DESTROY, so
    // that the last check sees only what the two injections left.
    TakeAll();
    seams::injectKey('A', true);
    seams::injectClose();
    EXPECT_FALSE(Next(&msg));
}

}  // namespace
}  // namespace win32_test
