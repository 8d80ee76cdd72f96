/*
 * Holds the executable's resources as constant tables compiled into it: the main menu tree, its
 * accelerators and its strings. The menu and accelerator tables answer only to IDC_MAIN. Strings
 * are found by a linear search of their id. The icon and cursor loaders hand out addresses of
 * static objects, so a caller never frees them.
 */
#include "win32/Resources.h"

#include <string_view>

#include "win32/Kernel.h"
#include "win32/ResourceIds.h"
#include "win32/Text.h"

namespace {

using Items = std::span<const MenuResourceItem>;

// An entry with null text is a separator.
constexpr MenuResourceItem kFileMenu[] = {
    {L"Open", ID_FILE_OPEN, {}},
    {nullptr, 0, {}},
    {L"E&xit", IDM_EXIT, {}},
};

constexpr MenuResourceItem kDisplayMenu[] = {
    {L"Spherical 360\u00BA 2D", ID_DISPLAY_SPHERICAL2D, {}},
    {L"Spherical 360\u00BA 3D", ID_DISPLAY_SPHERICAL3D, {}},
    {L"180\u00BA 3D Over-Under", ID_DISPLAY_OVERUNDER, {}},
    {L"180\u00BA 3D Side-by-side", ID_DISPLAY_SIDEBYSIDE, {}},
};

constexpr MenuResourceItem kPlaybackMenu[] = {
    {L"Play / Pause", ID_PLAYBACK_PLAYPAUSE, {}},
    {L"Stop", ID_PLAYBACK_STOP, {}},
    {L"Skip forward", ID_PLAYBACK_SKIPFORWARD, {}},
    {L"Skip backward", ID_PLAYBACK_SKIPBACKWARD, {}},
};

constexpr MenuResourceItem kHelpMenu[] = {
    {L"Support ...", ID_HELP_SUPPORT, {}},
    {nullptr, 0, {}},
    {L"&About ...", IDM_ABOUT, {}},
};

// Top-level entries have id 0 and a popup. CMenu::Find skips popup items, so their 0 ids never
// match a command.
constexpr MenuResourceItem kMainMenu[] = {
    {L"&File", 0, Items(kFileMenu)},
    {L"Display", 0, Items(kDisplayMenu)},
    {L"Playback", 0, Items(kPlaybackMenu)},
    {L"&Help", 0, Items(kHelpMenu)},
};

// Character accelerators: Alt with '?' or '/' opens the About window.
constexpr ACCEL kMainAccelerators[] = {
    {FALT, '?', IDM_ABOUT},
    {FALT, '/', IDM_ABOUT},
};

struct StringResource {
    UINT id;
    const wchar_t* text;
};

// The same text serves both ids.
constexpr StringResource kStrings[] = {
    {IDS_APP_TITLE, L"VudozuvIV Player"},
    {IDC_MAIN, L"VudozuvIV Player"},
};

}  // namespace

std::span<const MenuResourceItem> FindMenuResource(UINT id) {
    if (id == IDC_MAIN) return kMainMenu;
    return {};
}

std::span<const ACCEL> FindAcceleratorResource(UINT id) {
    if (id == IDC_MAIN) return kMainAccelerators;
    return {};
}

const wchar_t* FindStringResource(UINT id) {
    for (const StringResource& s : kStrings) {
        if (s.id == id) return s.text;
    }
    return nullptr;
}

namespace {

HICON__ kAppIcon{IDI_APP, false};
// Icon and cursor share one id: the function called tells them apart, and both require a null
// instance.
HICON__ kSystemIcon{32512, true};
HICON__ kArrowCursor{32512, true};

}  // namespace

UINT ResourceId(LPCWSTR name) {
    return IS_INTRESOURCE(name) ? static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)) : 0;
}

int LoadStringW(HINSTANCE, UINT id, LPWSTR buffer, int size) {
    const wchar_t* text = FindStringResource(id);
    if (!text) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // A size of 0 stores a pointer to the read-only text in the buffer and returns its length
    // without a terminator.
    if (!buffer || size < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::wstring_view view(text);
    if (size == 0) {
        *reinterpret_cast<const wchar_t**>(buffer) = text;
        return static_cast<int>(view.size());
    }
    return static_cast<int>(CopyTruncated(view, buffer, static_cast<std::size_t>(size)));
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    UINT id = ResourceId(name);
    // A null instance gives the system icon; a non-null instance with IDI_APP gives the program's
    // own icon.
    if (!instance && id == kSystemIcon.id) return &kSystemIcon;
    if (instance && id == IDI_APP) return &kAppIcon;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    if (!instance && ResourceId(name) == kArrowCursor.id) return &kArrowCursor;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}
