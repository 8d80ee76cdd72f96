#pragma once
// Menus (HMENU): a tree of items made from a menu resource, shown as a GTK menu bar.
// The tree keeps the check marks; the GTK widgets follow it.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "win32/Resources.h"

typedef struct _GtkWidget GtkWidget;

class CMenu {
public:
    // Receives what the user does with the menu bar.
    class ISink {
    public:
        virtual void OnMenuCommand(UINT id) = 0;
        virtual void OnMenuOpened() = 0;

    protected:
        ~ISink() = default;
    };

    struct Item {
        std::wstring text;
        UINT id = 0;
        bool separator = false;
        bool checked = false;
        std::unique_ptr<CMenu> popup;
        GtkWidget* widget = nullptr;
        CMenu* owner = nullptr;
    };

    explicit CMenu(std::span<const MenuResourceItem> items);
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    HMENU Handle() { return reinterpret_cast<HMENU>(this); }
    // The live top-level menu behind a handle, or null.
    static CMenu* FromHandle(HMENU menu);

    const std::vector<Item>& Items() const { return m_items; }
    // By command (searching popups too) or by position.
    Item* Find(UINT item, UINT flags);

    // Previous state, or (DWORD)-1 without such an item.
    DWORD Check(UINT item, UINT flags);
    UINT State(UINT item, UINT flags);

    // Builds the menu bar's widgets; the sink hears of commands and opened menus.
    GtkWidget* CreateMenuBar(ISink* sink);
    // Forgets the widgets (their window is going away).
    void DetachWidgets();
    // Opens the top-level menu whose access key is c; false when none has it.
    bool OpenByAccessKey(wchar_t c);

    // "&File" -> "_File": the access-key marks of a menu text as GTK mnemonics.
    static std::string MnemonicLabel(std::wstring_view text);
    // The access key of a menu text (lower case), or 0.
    static wchar_t AccessKey(std::wstring_view text);

private:
    GtkWidget* CreateItemWidget(Item& item, bool checkable);
    void FillMenuShell(GtkWidget* shell);
    void ApplyCheck(Item& item);
    static void OnItemActivate(GtkWidget* widget, void* data);
    static void OnSubmenuShow(GtkWidget* widget, void* data);

    std::vector<Item> m_items;
    ISink* m_sink = nullptr;
};
