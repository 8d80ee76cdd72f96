/*
 * Translates GDK key values into Windows virtual-key codes and builds the lParam of key messages.
 * Contiguous ranges (letters, digits, function keys, keypad digits) are handled by arithmetic. All
 * other keys are found in a lookup table, and unknown keys give 0.
 */
#include "win32/Keys.h"

// After the layer's own headers: GLib defines TRUE and FALSE as macros.
#include <gdk/gdkkeysyms.h>

namespace {

struct KeyMapping {
    unsigned keyval;
    int vk;
};

// Several key values share one code: both Shift keys give VK_SHIFT, Shift+Tab (ISO_Left_Tab) gives
// VK_TAB, and keypad Enter gives VK_RETURN. Lookup is linear, and the first match wins.
constexpr KeyMapping kKeys[] = {
    {GDK_KEY_BackSpace, VK_BACK},
    {GDK_KEY_Tab, VK_TAB},
    {GDK_KEY_ISO_Left_Tab, VK_TAB},
    {GDK_KEY_Return, VK_RETURN},
    {GDK_KEY_KP_Enter, VK_RETURN},
    {GDK_KEY_Shift_L, VK_SHIFT},
    {GDK_KEY_Shift_R, VK_SHIFT},
    {GDK_KEY_Control_L, VK_CONTROL},
    {GDK_KEY_Control_R, VK_CONTROL},
    {GDK_KEY_Alt_L, VK_MENU},
    {GDK_KEY_Alt_R, VK_MENU},
    {GDK_KEY_Meta_L, VK_MENU},
    {GDK_KEY_Pause, VK_PAUSE},
    {GDK_KEY_Caps_Lock, VK_CAPITAL},
    {GDK_KEY_Escape, VK_ESCAPE},
    {GDK_KEY_space, VK_SPACE},
    {GDK_KEY_Page_Up, VK_PRIOR},
    {GDK_KEY_Page_Down, VK_NEXT},
    {GDK_KEY_End, VK_END},
    {GDK_KEY_Home, VK_HOME},
    {GDK_KEY_Left, VK_LEFT},
    {GDK_KEY_Up, VK_UP},
    {GDK_KEY_Right, VK_RIGHT},
    {GDK_KEY_Down, VK_DOWN},
    {GDK_KEY_Print, VK_SNAPSHOT},
    {GDK_KEY_Insert, VK_INSERT},
    {GDK_KEY_Delete, VK_DELETE},
    {GDK_KEY_Super_L, VK_LWIN},
    {GDK_KEY_Super_R, VK_RWIN},
    {GDK_KEY_Menu, VK_APPS},
    {GDK_KEY_KP_Multiply, VK_MULTIPLY},
    {GDK_KEY_KP_Add, VK_ADD},
    {GDK_KEY_KP_Subtract, VK_SUBTRACT},
    {GDK_KEY_KP_Decimal, VK_DECIMAL},
    {GDK_KEY_KP_Divide, VK_DIVIDE},
    {GDK_KEY_Num_Lock, VK_NUMLOCK},
    {GDK_KEY_Scroll_Lock, VK_SCROLL},
    {GDK_KEY_semicolon, VK_OEM_1},
    {GDK_KEY_equal, VK_OEM_PLUS},
    {GDK_KEY_comma, VK_OEM_COMMA},
    {GDK_KEY_minus, VK_OEM_MINUS},
    {GDK_KEY_period, VK_OEM_PERIOD},
    {GDK_KEY_slash, VK_OEM_2},
    {GDK_KEY_grave, VK_OEM_3},
    {GDK_KEY_bracketleft, VK_OEM_4},
    {GDK_KEY_backslash, VK_OEM_5},
    {GDK_KEY_bracketright, VK_OEM_6},
    {GDK_KEY_apostrophe, VK_OEM_7},
};

}  // namespace

int VirtualKeyFromKeyval(unsigned keyval) {
    // Letter key codes are the uppercase ASCII letters, so a lowercase key value is shifted up;
    // GDK_KEY_c gives 'A' + 2 = 'C'.
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z)
        return 'A' + static_cast<int>(keyval - GDK_KEY_a);
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return static_cast<int>(keyval);
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return static_cast<int>(keyval);
    // F1 through F12 are consecutive in both sets of codes, so F5 gives VK_F1 + 4.
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12)
        return VK_F1 + static_cast<int>(keyval - GDK_KEY_F1);
    if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) {
        return VK_NUMPAD0 + static_cast<int>(keyval - GDK_KEY_KP_0);
    }
    for (const KeyMapping& k : kKeys) {
        if (k.keyval == keyval) return k.vk;
    }
    return 0;
}

LPARAM KeyMessageLParam(unsigned scanCode, bool altDown, bool wasDown, bool released) {
    // Bits 0-15 hold the repeat count and bits 16-23 hold the low byte of the scan code. For scan
    // code 0x1E released, the value is 1 | 0x1E0000 | 0x80000000 = 0x801E0001.
    ULONG_PTR value = 1 | ((scanCode & 0xFF) << 16);
    if (altDown) value |= 1u << 29;
    if (wasDown) value |= 1u << 30;
    if (released) value |= 1u << 31;
    return static_cast<LPARAM>(value);
}
