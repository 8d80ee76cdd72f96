// The resource tables compiled into the executable: strings, menu and accelerators,
// and the menu model that CheckMenuItem works on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32/Accelerators.h"
#include "win32/Menu.h"
#include "win32/Windows.h"

namespace {

// The executable's own module handle, under which its resource tables are found.
HINSTANCE Self() { return reinterpret_cast<HINSTANCE>(GetModuleHandleW(nullptr)); }

struct Row {
    std::wstring text;  // empty for a separator
    UINT id;
};

// Flattens a menu to text and id pairs so that a whole popup compares in one EXPECT_EQ, which
// needs the operator== below.
std::vector<Row> Rows(const CMenu& menu) {
    std::vector<Row> rows;
    for (const CMenu::Item& item : menu.Items()) rows.push_back({item.text, item.id});
    return rows;
}

bool operator==(const Row& a, const Row& b) { return a.text == b.text && a.id == b.id; }

}  // namespace

TEST(Resources, StringsAndTitle) {
    wchar_t buffer[64];
    // LoadStringW returns the character count without the terminator: the title is 16 characters,
    // and IDC_MAIN names a string with the same text.
    EXPECT_EQ(LoadStringW(Self(), IDS_APP_TITLE, buffer, 64), 16);
    EXPECT_STREQ(buffer, L"VudozuvIV Player");
    EXPECT_EQ(LoadStringW(Self(), IDC_MAIN, buffer, 64), 16);
    EXPECT_STREQ(buffer, L"VudozuvIV Player");
    // A short buffer takes what fits and a terminator; size 0 hands out the text.
    EXPECT_EQ(LoadStringW(Self(), IDS_APP_TITLE, buffer, 5), 4);
    EXPECT_STREQ(buffer, L"Vudo");
    const wchar_t* text = nullptr;
    // With size 0 the buffer receives a pointer into the stored text instead of a copy, and that
    // text is read by its length rather than by relying on a terminator.
    EXPECT_EQ(LoadStringW(Self(), IDS_APP_TITLE, reinterpret_cast<LPWSTR>(&text), 0), 16);
    EXPECT_EQ(std::wstring(text, 16), L"VudozuvIV Player");
    EXPECT_EQ(LoadStringW(Self(), 4242, buffer, 64), 0);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST(Resources, MainMenuAsStored) {
    HMENU handle = LoadMenuW(Self(), MAKEINTRESOURCEW(IDC_MAIN));
    ASSERT_NE(handle, nullptr);
    CMenu* menu = CMenu::FromHandle(handle);
    ASSERT_NE(menu, nullptr);
    const auto& bar = menu->Items();
    ASSERT_EQ(bar.size(), 4u);
    EXPECT_EQ(bar[0].text, L"&File");
    EXPECT_EQ(bar[1].text, L"Display");
    EXPECT_EQ(bar[2].text, L"Playback");
    EXPECT_EQ(bar[3].text, L"&Help");

    EXPECT_EQ(Rows(*bar[0].popup), (std::vector<Row>{{L"Open", 32771}, {L"", 0}, {L"E&xit", 105}}));
    EXPECT_TRUE(bar[0].popup->Items()[1].separator);
    EXPECT_EQ(Rows(*bar[1].popup), (std::vector<Row>{{L"Spherical 360\u00BA 2D", 32786},
                                                     {L"Spherical 360\u00BA 3D", 32787},
                                                     {L"180\u00BA 3D Over-Under", 32788},
                                                     {L"180\u00BA 3D Side-by-side", 32785}}));
    EXPECT_EQ(Rows(*bar[2].popup), (std::vector<Row>{{L"Play / Pause", 32777},
                                                     {L"Stop", 32778},
                                                     {L"Skip forward", 32779},
                                                     {L"Skip backward", 32780}}));
    EXPECT_EQ(Rows(*bar[3].popup),
              (std::vector<Row>{{L"Support ...", 32790}, {L"", 0}, {L"&About ...", 104}}));
    EXPECT_TRUE(bar[3].popup->Items()[1].separator);
    // Once destroyed, the handle no longer finds a menu, and CheckMenuItem reports -1 just as it
    // does for a missing item.
    EXPECT_TRUE(DestroyMenu(handle));
    EXPECT_EQ(CheckMenuItem(handle, 32786, MF_CHECKED), static_cast<DWORD>(-1));
}

TEST(Resources, CheckMarksMoveLikeDisplayFormats) {
    HMENU menu = LoadMenuW(Self(), MAKEINTRESOURCEW(IDC_MAIN));
    // CheckMenuItem returns the state before the change: checking an unchecked item gives
    // MF_UNCHECKED, and unchecking it again gives MF_CHECKED.
    EXPECT_EQ(CheckMenuItem(menu, ID_DISPLAY_SPHERICAL2D, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(CheckMenuItem(menu, ID_DISPLAY_SPHERICAL2D, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(CheckMenuItem(menu, ID_DISPLAY_OVERUNDER, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(GetMenuState(menu, ID_DISPLAY_OVERUNDER, MF_BYCOMMAND), MF_CHECKED);
    // Checking one display item does not uncheck another by itself; SPHERICAL2D reads unchecked
    // here only because it was unchecked explicitly above.
    EXPECT_EQ(GetMenuState(menu, ID_DISPLAY_SPHERICAL2D, MF_BYCOMMAND), MF_UNCHECKED);
    EXPECT_EQ(CheckMenuItem(menu, 999, MF_CHECKED), static_cast<DWORD>(-1));
    DestroyMenu(menu);
}

TEST(Resources, MenuTextsBecomeGtkMnemonics) {
    // The Windows ampersand becomes GTK's underscore, a doubled ampersand becomes a literal one,
    // and a literal underscore is doubled so GTK does not take it as a mnemonic; the result is
    // UTF-8, so U+00BA becomes the two bytes C2 BA.
    EXPECT_EQ(CMenu::MnemonicLabel(L"&File"), "_File");
    EXPECT_EQ(CMenu::MnemonicLabel(L"E&xit"), "E_xit");
    EXPECT_EQ(CMenu::MnemonicLabel(L"Fish && Chips_1"), "Fish & Chips__1");
    EXPECT_EQ(CMenu::MnemonicLabel(L"Spherical 360\u00BA 2D"), "Spherical 360\xC2\xBA 2D");
    // AccessKey gives the lower-cased character after the ampersand, and 0 when the text has none.
    EXPECT_EQ(CMenu::AccessKey(L"&Help"), L'h');
    EXPECT_EQ(CMenu::AccessKey(L"Display"), 0);
}

TEST(Resources, AcceleratorTableOpensAboutWithAltSlashAndQuestionMark) {
    // Resource id 1 holds no accelerator table, so loading it gives null.
    EXPECT_EQ(LoadAcceleratorsW(Self(), MAKEINTRESOURCEW(1)), nullptr);
    ASSERT_NE(LoadAcceleratorsW(Self(), MAKEINTRESOURCEW(IDC_MAIN)), nullptr);
    auto table = FindAcceleratorResource(IDC_MAIN);
    constexpr LPARAM alt = 0x20000000;
    struct Case {
        UINT message;
        WPARAM key;
        LPARAM lParam;
        int command;
    } cases[] = {
        {WM_SYSCHAR, '/', alt | 1, IDM_ABOUT},
        {WM_SYSCHAR, '?', alt | 1, IDM_ABOUT},
        {WM_CHAR, '/', 1, -1},  // without Alt
        {WM_CHAR, '?', 1, -1},
        {WM_SYSKEYDOWN, VK_OEM_2, alt, -1},  // the key-down itself is no character
        {WM_SYSCHAR, 'x', alt, -1},
        {WM_KEYDOWN, '/', 0, -1},
    };
    // MatchAccelerator returns the command id or -1. The table's '/' and '?' entries match only a
    // WM_SYSCHAR that carries the Alt bit 29; the same characters without Alt, the raw key-down
    // and a character with no entry all miss.
    for (const Case& c : cases) {
        MSG msg{nullptr, c.message, c.key, c.lParam, 0, {0, 0}};
        EXPECT_EQ(MatchAccelerator(table, msg, false, false), c.command)
            << "message " << c.message << " key " << c.key;
    }
    // Virtual-key entries match their exact modifier state.
    constexpr ACCEL virtualKeys[] = {{FVIRTKEY | FCONTROL, 'O', 7}, {FVIRTKEY, VK_F1, 8}};
    MSG ctrlO{nullptr, WM_KEYDOWN, 'O', 1, 0, {0, 0}};
    EXPECT_EQ(MatchAccelerator(virtualKeys, ctrlO, false, true), 7);
    EXPECT_EQ(MatchAccelerator(virtualKeys, ctrlO, false, false), -1);
    MSG f1{nullptr, WM_KEYDOWN, VK_F1, 1, 0, {0, 0}};
    EXPECT_EQ(MatchAccelerator(virtualKeys, f1, false, false), 8);
    // The third flag adds a modifier that the F1 entry does not name, so the exact-state match
    // fails.
    EXPECT_EQ(MatchAccelerator(virtualKeys, f1, true, false), -1);
}
