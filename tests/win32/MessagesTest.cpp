// Message parameters packed as Windows packs them, and the key translation.

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "win32/Keys.h"
#include "win32/MessageQueue.h"
#include "win32/User.h"

// MAKELPARAM stores raw 16-bit words, and GET_X_LPARAM and GET_Y_LPARAM read them back
// sign-extended: -5 is stored as 0xFFFB, which LOWORD still returns unsigned, and -32768 is the
// lowest value a word can carry.
TEST(Messages, CoordinatesAndWheelAreSigned16Bit) {
    LPARAM p = MAKELPARAM(static_cast<WORD>(-5), static_cast<WORD>(-32768));
    EXPECT_EQ(GET_X_LPARAM(p), -5);
    EXPECT_EQ(GET_Y_LPARAM(p), -32768);
    EXPECT_EQ(LOWORD(p), 0xFFFB);
    LPARAM size = MAKELPARAM(1200, 640);
    EXPECT_EQ(LOWORD(size), 1200);
    EXPECT_EQ(HIWORD(size), 640);
    EXPECT_GT(size, 0);  // zero-extended, as Windows' MAKELPARAM
    // The wheel delta is the high word and the key state the low word: -WHEEL_DELTA is stored as
    // 0xFF88 and read back as -120.
    WPARAM towardUser = MAKEWPARAM(MK_LBUTTON, static_cast<WORD>(-WHEEL_DELTA));
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(towardUser), -120);
    EXPECT_EQ(GET_KEYSTATE_WPARAM(towardUser), MK_LBUTTON);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(MAKEWPARAM(0, 2 * WHEEL_DELTA)), 240);
}

TEST(Messages, VirtualKeyCodes) {
    struct Case {
        unsigned keyval;
        int vk;
    } cases[] = {
        {GDK_KEY_a, 'A'},           {GDK_KEY_W, 'W'},
        {GDK_KEY_1, '1'},           {GDK_KEY_Escape, VK_ESCAPE},
        {GDK_KEY_space, VK_SPACE},  {GDK_KEY_Return, VK_RETURN},
        {GDK_KEY_Left, VK_LEFT},    {GDK_KEY_Down, VK_DOWN},
        {GDK_KEY_F5, VK_F5},        {GDK_KEY_F12, VK_F12},
        {GDK_KEY_slash, VK_OEM_2},  {GDK_KEY_Alt_L, VK_MENU},
        {GDK_KEY_KP_3, VK_NUMPAD3}, {GDK_KEY_dead_acute, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(VirtualKeyFromKeyval(c.keyval), c.vk) << c.keyval;
}

TEST(Messages, KeyMessageBits) {
    // Keystroke lParam layout: repeat count in the low word, scan code in bits 16 to 23, Alt
    // context in bit 29, previous state in bit 30 and transition in bit 31; this call sets only
    // the count, the scan code and bit 29.
    ULONG_PTR down = static_cast<ULONG_PTR>(KeyMessageLParam(0x35, true, false, false));
    EXPECT_EQ(down & 0xFFFF, 1u);
    EXPECT_EQ((down >> 16) & 0xFF, 0x35u);
    EXPECT_TRUE(down & 0x20000000);
    EXPECT_FALSE(down & 0xC0000000);
    ULONG_PTR up = static_cast<ULONG_PTR>(KeyMessageLParam(0x35, false, true, true));
    EXPECT_EQ(up & 0xC0000000, 0xC0000000u);
}

TEST(Messages, QueueOrderFiltersAndQuit) {
    CMessageQueue& queue = CMessageQueue::Instance();
    HWND a = reinterpret_cast<HWND>(0x10);
    HWND b = reinterpret_cast<HWND>(0x20);
    queue.Post({a, WM_USER + 1, 0, 0, 0, {0, 0}});
    queue.Post({b, WM_USER + 2, 0, 0, 0, {0, 0}});
    queue.PostQuit(3);
    queue.Post({a, WM_USER + 3, 0, 0, 0, {0, 0}});
    MSG msg{};
    // The quit message waits behind every other message, whatever the filter.
    ASSERT_TRUE(queue.Take(&msg, b, 0, 0, true));
    EXPECT_EQ(msg.message, WM_USER + 2u);
    ASSERT_TRUE(queue.Take(&msg, a, WM_USER + 3, WM_USER + 3, true));
    EXPECT_EQ(msg.message, WM_USER + 3u);
    // With its last argument false, Take leaves the message queued, so the next Take with true
    // removes that same WM_USER + 1 and leaves only the quit message.
    ASSERT_TRUE(queue.Take(&msg, nullptr, 0, 0, false));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    ASSERT_TRUE(queue.Take(&msg, nullptr, 0, 0, true));
    ASSERT_TRUE(queue.Take(&msg, b, 0, 0, true));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(queue.Take(&msg, nullptr, 0, 0, true));
}

TEST(Messages, TranslateMessageMakesSystemCharacters) {
    CMessageQueue& queue = CMessageQueue::Instance();
    HWND w = reinterpret_cast<HWND>(0x30);
    // 77 is the message time; the second argument to Post is the character the key produced, which
    // TranslateMessage turns into a WM_SYSCHAR that is taken ahead of the WM_USER posted earlier.
    MSG key{w, WM_SYSKEYDOWN, VK_OEM_2, KeyMessageLParam(0x35, true, false, false), 77, {0, 0}};
    queue.Post(key, L'?');
    queue.Post({w, WM_USER, 0, 0, 0, {0, 0}});
    MSG msg{};
    ASSERT_TRUE(queue.Take(&msg, nullptr, 0, 0, true));
    EXPECT_EQ(GetKeyState(VK_OEM_2) < 0, true);
    EXPECT_TRUE(TranslateMessage(&msg));
    ASSERT_TRUE(queue.Take(&msg, nullptr, 0, 0, true));
    EXPECT_EQ(msg.message, WM_SYSCHAR);
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(L'?'));
    EXPECT_TRUE(msg.lParam & 0x20000000);
    EXPECT_FALSE(TranslateMessage(&msg));
    ASSERT_TRUE(queue.Take(&msg, nullptr, 0, 0, true));
    EXPECT_EQ(msg.message, WM_USER);
}

// With the log variable set, each box is written to the file as caption, colon and text and
// returns IDOK unseen; a null caption is written as Error. The process id keeps the file name
// apart from other runs.
TEST(Messages, MessageBoxesAreRecordedForTests) {
    std::string log = testing::TempDir() + "/win32-messagebox-" + std::to_string(getpid());
    setenv("LUMAVIEW_MESSAGEBOX_LOG", log.c_str(), 1);
    EXPECT_EQ(MessageBoxW(nullptr, L"Failed to initialize Oculus Runtime", nullptr, MB_OK), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "QueryInterface failed", "VudozuvIVPlayer", MB_ICONERROR), IDOK);
    unsetenv("LUMAVIEW_MESSAGEBOX_LOG");
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(
        text.str(),
        "Error: Failed to initialize Oculus Runtime\nVudozuvIVPlayer: QueryInterface failed\n");
    std::remove(log.c_str());
}
