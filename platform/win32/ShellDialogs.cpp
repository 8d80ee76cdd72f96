#include "win32/ShellDialogs.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "win32/GtkSession.h"
#include "win32/ModalDialog.h"
#include "win32/Text.h"

// After the layer's own headers: GLib defines TRUE and FALSE as macros.
#include <gtk/gtk.h>

const CLSID CLSID_FileOpenDialog = {
    0xDC1C5A9C, 0xE88A, 0x4DDE, {0xA5, 0xA1, 0x60, 0xF8, 0x2A, 0x20, 0xAE, 0xF7}};

namespace {

// A file type's patterns match as on Windows: '*' any run of characters, '?' one, any
// other character itself in either case ('[' too), and "*.*" every name. They match the
// name's own bytes, each byte that is not UTF-8 as one character of its own: GTK's
// patterns see only the display name, which for such a name is "... (invalid
// encoding)" and would hide a Latin-1 "Vid\xE9o.mp4" from "*.mp4".
using Patterns = std::vector<std::string>;

// Case-folded UTF-8; a byte that is not UTF-8 becomes one U+FFFD.
std::string Folded(std::string_view text) {
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    gchar* folded = g_utf8_casefold(valid, -1);
    std::string result = folded;
    g_free(folded);
    g_free(valid);
    return result;
}

gboolean MatchesFileType(const GtkFileFilterInfo* info, gpointer patterns) {
    if (!info->filename) return FALSE;
    std::string_view path = info->filename;
    const std::string name = Folded(path.substr(path.rfind('/') + 1));
    for (const std::string& pattern : *static_cast<const Patterns*>(patterns)) {
        if (g_pattern_match_simple(pattern.c_str(), name.c_str())) return TRUE;
    }
    return FALSE;
}

GtkFileFilter* MakeFilter(const std::wstring& name, std::wstring_view spec) {
    auto* patterns = new Patterns;
    while (!spec.empty()) {
        size_t end = spec.find(L';');
        std::wstring_view pattern = spec.substr(0, end);
        spec = end == std::wstring_view::npos ? std::wstring_view{} : spec.substr(end + 1);
        size_t first = pattern.find_first_not_of(L' ');
        if (first == std::wstring_view::npos) continue;
        pattern = pattern.substr(first, pattern.find_last_not_of(L' ') - first + 1);
        patterns->push_back(pattern == L"*.*" ? "*"
                                              : Folded(WideToUtf8Text(pattern, NonUtf8::Replace)));
    }
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, WideToUtf8Text(name, NonUtf8::Replace).c_str());
    // Files the chooser lists are local (it is local-only), so each has its path.
    gtk_file_filter_add_custom(filter, GTK_FILE_FILTER_FILENAME, MatchesFileType, patterns,
                               [](gpointer p) { delete static_cast<Patterns*>(p); });
    return filter;
}

// GTK greys the Open button until the folder of a typed location has loaded, and a
// Return typed before then is lost. The button stays usable instead: the chooser still
// checks what is chosen before it accepts.
void KeepSensitive(GtkWidget* button, GParamSpec*, gpointer) {
    if (!gtk_widget_get_sensitive(button)) gtk_widget_set_sensitive(button, TRUE);
}

// Keys typed right after ctrl+L or '/' reach the location entry GTK has just shown but
// not yet realized, and GTK drops them; realizing the new focus at once keeps them.
void RealizeFocus(GtkWindow* window, GtkWidget* focus, gpointer) {
    if (focus && !gtk_widget_get_realized(focus) && gtk_widget_get_realized(GTK_WIDGET(window))) {
        gtk_widget_realize(focus);
    }
}

class CShellItem final : public ComObject<IShellItem> {
public:
    explicit CShellItem(std::wstring path) : m_path(std::move(path)) {}

    HRESULT GetDisplayName(SIGDN kind, LPWSTR* name) override {
        if (!name) return E_POINTER;
        *name = nullptr;
        if (kind != SIGDN_FILESYSPATH) return E_INVALIDARG;
        auto* text = static_cast<wchar_t*>(CoTaskMemAlloc((m_path.size() + 1) * sizeof(wchar_t)));
        if (!text) return E_OUTOFMEMORY;
        m_path.copy(text, m_path.size());
        text[m_path.size()] = L'\0';
        *name = text;
        return S_OK;
    }

private:
    const std::wstring m_path;
};

class CFileOpenDialog final : public ComObject<IFileOpenDialog> {
public:
    HRESULT SetFileTypes(UINT count, const COMDLG_FILTERSPEC* specs) override {
        if (count && !specs) return E_INVALIDARG;
        std::vector<std::pair<std::wstring, std::wstring>> types;
        for (UINT i = 0; i < count; ++i) {
            if (!specs[i].pszName || !specs[i].pszSpec) return E_INVALIDARG;
            types.emplace_back(specs[i].pszName, specs[i].pszSpec);
        }
        m_types = std::move(types);
        return S_OK;
    }

    HRESULT SetTitle(LPCWSTR title) override {
        m_title = title ? title : L"";
        return S_OK;
    }

    HRESULT Show(HWND owner) override {
        m_result.reset();
        if (!EnsureGtk()) return E_FAIL;
        std::string title = m_title.empty() ? "Open" : WideToUtf8Text(m_title, NonUtf8::Replace);
        GtkWidget* dialog = gtk_file_chooser_dialog_new(
            title.c_str(), OwnerGtkWindow(owner), GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
            GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
        // Return in the location entry opens what it names, however fast it is typed.
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        GtkWidget* open =
            gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        g_signal_connect(open, "notify::sensitive", G_CALLBACK(KeepSensitive), nullptr);
        g_signal_connect_after(dialog, "set-focus", G_CALLBACK(RealizeFocus), nullptr);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        for (const auto& [name, spec] : m_types) {
            gtk_file_chooser_add_filter(chooser, MakeFilter(name, spec));
        }
        GSList* filters = gtk_file_chooser_list_filters(chooser);
        if (filters) gtk_file_chooser_set_filter(chooser, GTK_FILE_FILTER(filters->data));
        g_slist_free(filters);
        // The name is read while the dialog still exists; it goes when the run ends.
        g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), this);
        int response = RunModalDialog(dialog);
        if (response != GTK_RESPONSE_ACCEPT) return HRESULT_FROM_WIN32(ERROR_CANCELLED);
        return m_result ? S_OK : E_FAIL;
    }

    HRESULT GetResult(IShellItem** item) override {
        if (!item) return E_POINTER;
        *item = nullptr;
        if (!m_result) return E_UNEXPECTED;
        *item = new CShellItem(*m_result);
        return S_OK;
    }

private:
    static void OnResponse(GtkDialog* dialog, int response, void* self) {
        if (response != GTK_RESPONSE_ACCEPT) return;
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            static_cast<CFileOpenDialog*>(self)->m_result = Utf8ToWideText(name);
            g_free(name);
        }
    }

    std::vector<std::pair<std::wstring, std::wstring>> m_types;
    std::wstring m_title;
    std::optional<std::wstring> m_result;
};

HRESULT MakeDialog(REFIID riid, void** object) {
    auto* dialog = new CFileOpenDialog;
    HRESULT hr = dialog->QueryInterface(riid, object);
    dialog->Release();
    return hr;
}

const bool g_registered = RegisterComClass(CLSID_FileOpenDialog, MakeDialog);

}  // namespace
