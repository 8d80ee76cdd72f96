/*
 * Turns a menu resource into a tree of CMenu objects: a popup item owns its submenu's CMenu, and
 * each item keeps its own text, id and check mark. A handle is the object's address and is
 * accepted only while that object is in the live set. CreateMenuBar then builds GTK widgets that
 * mirror the tree and hands the sink down to every popup. Activation and submenu opening reach the
 * sink through item and menu pointers given to GTK as signal data, so DetachWidgets must
 * disconnect them before the CMenu goes away.
 */
#include "win32/Menu.h"

#include <cwctype>
#include <set>

#include "win32/Kernel.h"
#include "win32/Text.h"

// After the layer's own headers: GLib defines TRUE and FALSE as macros.
#include <gtk/gtk.h>

namespace {

// Every CMenu, popups included, registers here on construction and leaves on destruction;
// FromHandle checks a handle against this set.
std::set<CMenu*>& LiveMenus() {
    static std::set<CMenu*> menus;
    return menus;
}

}  // namespace

CMenu::CMenu(std::span<const MenuResourceItem> items) {
    m_items.reserve(items.size());
    for (const MenuResourceItem& r : items) {
        Item item;
        item.separator = r.text == nullptr;
        if (r.text) item.text = r.text;
        item.id = r.id;
        item.owner = this;
        // Each popup gets its own CMenu recursively, so a submenu's items are owned by the popup
        // item.
        if (!r.popup.empty()) item.popup = std::make_unique<CMenu>(r.popup);
        m_items.push_back(std::move(item));
    }
    LiveMenus().insert(this);
}

CMenu::~CMenu() {
    LiveMenus().erase(this);
    DetachWidgets();
}

CMenu* CMenu::FromHandle(HMENU menu) {
    auto* m = reinterpret_cast<CMenu*>(menu);
    return LiveMenus().count(m) ? m : nullptr;
}

CMenu::Item* CMenu::Find(UINT item, UINT flags) {
    // By position, only this menu's own items count. By command, the search is depth first and
    // skips separators and popup items, so the first plain item with that id wins.
    if (flags & MF_BYPOSITION) return item < m_items.size() ? &m_items[item] : nullptr;
    for (Item& i : m_items) {
        if (!i.separator && !i.popup && i.id == item) return &i;
        if (i.popup) {
            if (Item* found = i.popup->Find(item, flags)) return found;
        }
    }
    return nullptr;
}

DWORD CMenu::Check(UINT item, UINT flags) {
    Item* i = Find(item, flags);
    if (!i) return static_cast<DWORD>(-1);
    DWORD previous = i->checked ? MF_CHECKED : MF_UNCHECKED;
    // Only the MF_CHECKED bit matters: any other flags uncheck the item.
    i->checked = (flags & MF_CHECKED) != 0;
    // The item may belong to a popup, so its owner updates the widget.
    i->owner->ApplyCheck(*i);
    return previous;
}

UINT CMenu::State(UINT item, UINT flags) {
    Item* i = Find(item, flags);
    if (!i) return static_cast<UINT>(-1);
    return (i->checked ? MF_CHECKED : 0) | (i->separator ? MF_SEPARATOR : 0) |
           (i->popup ? MF_POPUP : 0);
}

// "E&xit" gives "E_xit", "A&&B" gives "A&B", and a literal "_" is doubled so GTK does not take it
// as a mnemonic. A lone trailing '&' becomes a bare '_'.
std::string CMenu::MnemonicLabel(std::wstring_view text) {
    std::wstring label;
    for (std::size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c == L'&') {
            if (i + 1 < text.size() && text[i + 1] == L'&') {
                label += L'&';
                ++i;
            } else {
                label += L'_';
            }
        } else if (c == L'_') {
            label += L"__";
        } else {
            label += c;
        }
    }
    return WideToUtf8Text(label, NonUtf8::Replace);
}

wchar_t CMenu::AccessKey(std::wstring_view text) {
    // The loop stops one character early, so a trailing '&' gives no key. "&&" is skipped as a
    // literal ampersand: "A&&B" gives 0, and "E&xit" gives 'x'.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != L'&') continue;
        if (text[i + 1] != L'&') return static_cast<wchar_t>(std::towlower(text[i + 1]));
        ++i;
    }
    return 0;
}

GtkWidget* CMenu::CreateMenuBar(ISink* sink) {
    GtkWidget* bar = gtk_menu_bar_new();
    m_sink = sink;
    FillMenuShell(bar);
    return bar;
}

void CMenu::FillMenuShell(GtkWidget* shell) {
    for (Item& item : m_items) {
        if (item.separator) {
            item.widget = gtk_separator_menu_item_new();
        } else {
            item.widget = CreateItemWidget(item, item.checked);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(shell), item.widget);
        if (item.popup) {
            // The sink is passed down before the popup builds its widgets, so its items can report
            // to the same sink.
            item.popup->m_sink = m_sink;
            GtkWidget* submenu = gtk_menu_new();
            // The signal data is this parent menu, so opening a submenu is reported through the
            // parent's sink.
            g_signal_connect(submenu, "show", G_CALLBACK(OnSubmenuShow), this);
            item.popup->FillMenuShell(submenu);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(item.widget), submenu);
        }
    }
}

GtkWidget* CMenu::CreateItemWidget(Item& item, bool checkable) {
    std::string label = MnemonicLabel(item.text);
    GtkWidget* widget = checkable ? gtk_check_menu_item_new_with_mnemonic(label.c_str())
                                  : gtk_menu_item_new_with_mnemonic(label.c_str());
    if (checkable) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked);
    // The item's address inside m_items is the signal data. It stays valid because m_items is only
    // filled in the constructor. Popup items get no handler and send no command.
    if (!item.popup) g_signal_connect(widget, "activate", G_CALLBACK(OnItemActivate), &item);
    return widget;
}

// A plain item becomes a check item the first time it is checked; from then on the
// check mark shows the item's state, which only CheckMenuItem changes.
void CMenu::ApplyCheck(Item& item) {
    if (!item.widget || item.popup) return;
    if (!GTK_IS_CHECK_MENU_ITEM(item.widget)) {
        // Unchecking a plain item leaves its widget as it is.
        if (!item.checked) return;
        GtkWidget* shell = gtk_widget_get_parent(item.widget);
        GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
        int position = g_list_index(children, item.widget);
        g_list_free(children);
        // The new check widget goes back in at the old widget's index and must be shown
        // explicitly.
        gtk_container_remove(GTK_CONTAINER(shell), item.widget);
        item.widget = CreateItemWidget(item, true);
        gtk_menu_shell_insert(GTK_MENU_SHELL(shell), item.widget, position);
        gtk_widget_show(item.widget);
        return;
    }
    // The handler is blocked so that the program setting the mark itself is not reported to the
    // sink as a command.
    g_signal_handlers_block_by_func(item.widget, reinterpret_cast<gpointer>(OnItemActivate), &item);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item.widget), item.checked);
    g_signal_handlers_unblock_by_func(item.widget, reinterpret_cast<gpointer>(OnItemActivate),
                                      &item);
}

void CMenu::OnItemActivate(GtkWidget*, void* data) {
    auto* item = static_cast<Item*>(data);
    // GTK toggles a check item on activation; the mark stays what the program set.
    item->owner->ApplyCheck(*item);
    if (item->owner->m_sink) item->owner->m_sink->OnMenuCommand(item->id);
}

void CMenu::OnSubmenuShow(GtkWidget*, void* data) {
    auto* menu = static_cast<CMenu*>(data);
    if (menu->m_sink) menu->m_sink->OnMenuOpened();
}

void CMenu::DetachWidgets() {
    for (Item& item : m_items) {
        // Handlers are disconnected by their data (the item, or this menu on the submenu), so GTK
        // cannot call back into a destroyed CMenu.
        if (item.widget) g_signal_handlers_disconnect_by_data(item.widget, &item);
        if (item.popup) {
            if (item.widget) {
                if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item.widget))) {
                    g_signal_handlers_disconnect_by_data(sub, this);
                }
            }
            item.popup->DetachWidgets();
        }
        item.widget = nullptr;
    }
    m_sink = nullptr;
}

bool CMenu::OpenByAccessKey(wchar_t c) {
    wchar_t key = static_cast<wchar_t>(std::towlower(c));
    for (Item& item : m_items) {
        // Only top-level popups that already have widgets can open, and the key is compared in
        // lower case.
        if (item.popup && item.widget && AccessKey(item.text) == key) {
            gtk_widget_mnemonic_activate(item.widget, FALSE);
            return true;
        }
    }
    return false;
}

HMENU LoadMenuW(HINSTANCE, LPCWSTR name) {
    UINT id = ResourceId(name);
    std::span<const MenuResourceItem> items = FindMenuResource(id);
    // A name given as text gives id 0, which no menu resource has.
    if (items.empty()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return (new CMenu(items))->Handle();
}

namespace {

// The menu behind a handle; a bad handle sets the last error.
CMenu* MenuOf(HMENU menu) {
    CMenu* m = CMenu::FromHandle(menu);
    if (!m) SetLastError(ERROR_INVALID_MENU_HANDLE);
    return m;
}

}  // namespace

BOOL DestroyMenu(HMENU menu) {
    CMenu* m = MenuOf(menu);
    // Deleting null is harmless; a bad handle still returns FALSE, with the last error set by
    // MenuOf.
    delete m;
    return m ? TRUE : FALSE;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
    CMenu* m = MenuOf(menu);
    return m ? m->Check(item, check) : static_cast<DWORD>(-1);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    CMenu* m = MenuOf(menu);
    return m ? m->State(item, flags) : static_cast<UINT>(-1);
}
