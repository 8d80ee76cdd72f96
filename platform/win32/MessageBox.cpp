// Message boxes: a modal GTK message dialog.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "win32/GtkSession.h"
#include "win32/Kernel.h"
#include "win32/ModalDialog.h"
#include "win32/Text.h"
#include "win32/User.h"

// After the layer's own headers: GLib defines TRUE and FALSE as macros.
#include <gtk/gtk.h>

namespace {

constexpr UINT kButtonMask = 0x0000000F;
constexpr UINT kIconMask = 0x000000F0;

GtkMessageType MessageType(UINT type) {
    switch (type & kIconMask) {
        case MB_ICONERROR:
            return GTK_MESSAGE_ERROR;
        case MB_ICONQUESTION:
            return GTK_MESSAGE_QUESTION;
        case MB_ICONWARNING:
            return GTK_MESSAGE_WARNING;
        case MB_ICONINFORMATION:
            return GTK_MESSAGE_INFO;
        default:
            return GTK_MESSAGE_OTHER;
    }
}

// The buttons of a box, and what closing it (Escape, the title bar) gives: Cancel or
// No where the box has one, else OK.
struct ButtonSet {
    UINT type;
    int closeResult;
    std::vector<std::pair<const char*, int>> buttons;
};

const ButtonSet& ButtonsOf(UINT type) {
    static const ButtonSet sets[] = {
        {MB_OK, IDOK, {{"_OK", IDOK}}},
        {MB_OKCANCEL, IDCANCEL, {{"_OK", IDOK}, {"_Cancel", IDCANCEL}}},
        {MB_YESNO, IDNO, {{"_Yes", IDYES}, {"_No", IDNO}}},
        {MB_YESNOCANCEL, IDCANCEL, {{"_Yes", IDYES}, {"_No", IDNO}, {"_Cancel", IDCANCEL}}},
    };
    for (const ButtonSet& set : sets) {
        if (set.type == (type & kButtonMask)) return set;
    }
    return sets[0];
}

int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    // For tests: the box is recorded instead of shown.
    if (const char* log = std::getenv("LUMAVIEW_MESSAGEBOX_LOG"); log && *log) {
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%s: %s\n", caption.c_str(), text.c_str());
            std::fclose(f);
        }
        return IDOK;
    }
    if (!EnsureGtk()) {
        // Nobody can see a dialog; the text still reaches the error log.
        std::cerr << caption << ": " << text << std::endl;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const ButtonSet& buttons = ButtonsOf(type);
    if (ModalDialogsEnded()) {
        // The session is ending and the box would end unseen; its text is kept.
        std::cerr << caption << ": " << text << std::endl;
        return buttons.closeResult;
    }
    GtkWidget* dialog =
        gtk_message_dialog_new(OwnerGtkWindow(owner), GTK_DIALOG_MODAL, MessageType(type),
                               GTK_BUTTONS_NONE, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
    for (const auto& [label, id] : buttons.buttons) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), label, id);
    }
    int response = RunModalDialog(dialog);
    return response > 0 ? response : buttons.closeResult;
}

}  // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    return ShowMessageBox(owner, WideToUtf8Text(text ? text : L"", NonUtf8::Replace),
                          WideToUtf8Text(caption ? caption : L"Error", NonUtf8::Replace), type);
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    return ShowMessageBox(owner, text ? text : "", caption ? caption : "Error", type);
}
