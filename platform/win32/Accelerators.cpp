/*
 * Turns accelerator resources into handles and key messages into commands. LoadAcceleratorsW keeps
 * one table per resource id in a process-wide map and hands out the entry's address as the HACCEL.
 * TranslateAcceleratorW checks that handle against the map, matches the message, and sends
 * WM_COMMAND.
 */
#include "win32/Accelerators.h"

#include <map>

#include "win32/Kernel.h"
#include "win32/Keys.h"
#include "win32/Resources.h"

struct HACCEL__ {
    std::span<const ACCEL> entries;
};

namespace {

std::map<UINT, HACCEL__>& LoadedTables() {
    // std::map never moves its elements, so a handle stays valid as other tables load, and loading
    // the same id again returns the same address.
    static std::map<UINT, HACCEL__> tables;
    return tables;
}

// A handle that LoadAcceleratorsW did not hand out fails here, before it is dereferenced.
bool IsLoaded(HACCEL table) {
    for (auto& [id, t] : LoadedTables()) {
        if (&t == table) return true;
    }
    return false;
}

}  // namespace

int MatchAccelerator(std::span<const ACCEL> table, const MSG& msg, bool shift, bool control) {
    bool keyDown = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    bool character = msg.message == WM_CHAR || msg.message == WM_SYSCHAR;
    if (!keyDown && !character) return -1;
    bool alt = (msg.lParam & kAltDownBit) != 0;
    for (const ACCEL& a : table) {
        if (a.key != msg.wParam) continue;
        if (a.fVirt & FVIRTKEY) {
            // For example, a virtual-key entry for S carrying only FCONTROL fires when Ctrl is
            // down and Shift and Alt are up.
            if (keyDown && ((a.fVirt & FSHIFT) != 0) == shift &&
                ((a.fVirt & FCONTROL) != 0) == control && ((a.fVirt & FALT) != 0) == alt) {
                return a.cmd;
            }
        } else if (character) {
            bool wantsAlt = (a.fVirt & FALT) != 0;
            // Without FALT the entry fires on WM_CHAR; with FALT it needs WM_SYSCHAR and the Alt
            // bit set in lParam.
            if (wantsAlt == (msg.message == WM_SYSCHAR) && (!wantsAlt || alt)) return a.cmd;
        }
    }
    return -1;
}

HACCEL LoadAcceleratorsW(HINSTANCE, LPCWSTR name) {
    UINT id = ResourceId(name);
    std::span<const ACCEL> entries = FindAcceleratorResource(id);
    if (entries.empty()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    HACCEL__& table = LoadedTables()[id];
    table.entries = entries;
    return &table;
}

int TranslateAcceleratorW(HWND hwnd, HACCEL table, LPMSG msg) {
    if (!table || !IsLoaded(table) || !msg) {
        SetLastError(ERROR_INVALID_ACCEL_HANDLE);
        return 0;
    }
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    int command = MatchAccelerator(table->entries, *msg, GetKeyState(VK_SHIFT) < 0,
                                   GetKeyState(VK_CONTROL) < 0);
    if (command < 0) return 0;
    // A high word of 1 marks the command as coming from an accelerator rather than a menu.
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 1), 0);
    return 1;
}
