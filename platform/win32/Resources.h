#pragma once
// The executable's resources, as tables compiled into it: what a resource script
// would hold. The loader functions of User.h read them.

#include <span>

#include "win32/User.h"

// A menu item: a command (id), a separator (text null) or a popup (its items).
struct MenuResourceItem {
    const wchar_t* text;
    UINT id;
    std::span<const MenuResourceItem> popup;
};

// The id of a resource named by MAKEINTRESOURCEW; 0 for a name given as text, which
// no resource of the executable has.
UINT ResourceId(LPCWSTR name);

// Empty spans and null when there is no resource of that id.
std::span<const MenuResourceItem> FindMenuResource(UINT id);
std::span<const ACCEL> FindAcceleratorResource(UINT id);
const wchar_t* FindStringResource(UINT id);

// Icons and cursors: the executable's icon 101 (drawn by the window layer) and the
// system's default icon and arrow cursor.
struct HICON__ {
    UINT id;
    bool system;
};
