#pragma once
// Keyboard translation: GDK key values to Windows virtual-key codes, and the key
// message parameters.

#include "win32/User.h"

// The virtual-key code of a key, from its unshifted key value (letters give 'A'..'Z',
// digits '0'..'9', US punctuation the VK_OEM_ codes); 0 for keys without one.
int VirtualKeyFromKeyval(unsigned keyval);

// WM_KEYDOWN/WM_KEYUP lParam: repeat count 1, the scan code, the Alt bit (29), the
// previous-state bit (30) and the transition bit (31).
LPARAM KeyMessageLParam(unsigned scanCode, bool altDown, bool wasDown, bool released);
constexpr LPARAM kAltDownBit = 0x20000000;
