// The file-open dialog on a real X display, driven from inside its own modal loop as a
// user would drive it: the file types and title, the files each type lists whatever the
// bytes of their names, a file chosen in the list or typed into the location entry with
// xdotool's keys, and cancelling.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "DialogDriver.h"
#include "TempFolder.h"
#include "win32/ComPtr.h"
#include "win32/Text.h"
#include "win32/Windows.h"

// After the layer's headers: GLib defines TRUE and FALSE as macros.
#include <gtk/gtk.h>

extern char** environ;

namespace {

using Microsoft::WRL::ComPtr;
using namespace dialogtest;

constexpr HRESULT kCancelled = static_cast<HRESULT>(0x800704C7u);

std::string Take(gchar* text) {
    std::string s = text ? text : "";
    g_free(text);
    return s;
}

// The chooser's list of files: its only tree view.
GtkTreeView* FileList(GtkWidget* widget) {
    if (GTK_IS_TREE_VIEW(widget)) return GTK_TREE_VIEW(widget);
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GtkTreeView* found = nullptr;
    // forall, not foreach: the chooser's parts are internal children.
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer out) {
            auto** view = static_cast<GtkTreeView**>(out);
            if (!*view) *view = FileList(child);
        },
        &found);
    return found;
}

class FileDialogTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Before GTK starts: the chooser's settings and recent files stay out of the
        // user's own, and no settings daemon is looked for.
        setenv("XDG_DATA_HOME", s_data.Path().c_str(), 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        s_owner = CreateOwner();
        ASSERT_NE(s_owner, nullptr);
        ASSERT_TRUE(Pump([] { return GetFocus() == s_owner; }));
    }

    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_ALL,
                                               IID_IFileOpenDialog,
                                               reinterpret_cast<void**>(m_dialog.GetAddressOf()))));
        const COMDLG_FILTERSPEC types[] = {{L"Movie files", L"*.mp4"}, {L"All files", L"*.*"}};
        ASSERT_EQ(m_dialog->SetFileTypes(2, types), S_OK);
        ASSERT_EQ(m_dialog->SetTitle(L"Open file..."), S_OK);
        ASSERT_TRUE(m_folder.Path().has_filename());
    }

    // Whether filter lets a file of that name through (made in the test's folder), asked
    // as the chooser's list asks: with the display name GIO gives the file, and its path
    // when the filter needs it.
    bool Passes(GtkFileFilter* filter, const std::string& name) {
        std::string path = MakeFile(name);
        GFile* file = g_file_new_for_path(path.c_str());
        GFileInfo* about = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME,
                                             G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
        g_object_unref(file);
        if (!about) {
            ADD_FAILURE() << "no display name for " << path;
            return false;
        }
        GtkFileFilterInfo info{};
        info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
        info.display_name = g_file_info_get_display_name(about);
        if (gtk_file_filter_get_needed(filter) & GTK_FILE_FILTER_FILENAME) {
            info.contains =
                static_cast<GtkFileFilterFlags>(info.contains | GTK_FILE_FILTER_FILENAME);
            info.filename = path.c_str();
        }
        bool passes = gtk_file_filter_filter(filter, &info);
        g_object_unref(about);
        return passes;
    }

    std::string MakeFile(const std::string& name) {
        std::string path = (m_folder / name).string();
        std::ofstream(path) << "x";
        return path;
    }

    // The chosen item's file-system path; empty with a failure when there is none.
    std::string ResultPath() {
        ComPtr<IShellItem> item;
        HRESULT hr = m_dialog->GetResult(item.GetAddressOf());
        if (FAILED(hr)) {
            ADD_FAILURE() << "GetResult: " << std::hex << hr;
            return {};
        }
        LPWSTR path = nullptr;
        EXPECT_EQ(item->GetDisplayName(SIGDN_FILESYSPATH, &path), S_OK);
        std::string text = path ? WideToUtf8Text(path) : "";
        CoTaskMemFree(path);
        return text;
    }

    static inline TempFolder s_data{"lumaview-dialog-data"};
    static HWND s_owner;
    ComPtr<IFileOpenDialog> m_dialog;
    TempFolder m_folder{"lumaview-open"};
};

HWND FileDialogTest::s_owner;

TEST_F(FileDialogTest, ShowsTitleAndFileTypesInOrderOwnedByTheWindowWithTheFocus) {
    std::string title, ownerTitle, buttons;
    bool modal = false, active = false;
    std::vector<std::string> filterNames;
    std::string current;
    // Which names each file type lets through, a Latin-1 one too.
    const std::vector<std::string> names = {"clip.mp4", "CLIP.Mp4", "Vid\xE9o.mp4", "clip.mp4.part",
                                            "clip.mkv", "README",   ".hidden"};
    std::vector<std::vector<std::string>> shown;
    g_messages.clear();
    DialogDriver driver([&](GtkDialog* dialog) {
        if (!gtk_window_is_active(GTK_WINDOW(dialog))) return false;
        active = true;
        title = gtk_window_get_title(GTK_WINDOW(dialog));
        if (GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(dialog))) {
            ownerTitle = gtk_window_get_title(owner);
        }
        modal = gtk_window_get_modal(GTK_WINDOW(dialog));
        for (int response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_ACCEPT}) {
            buttons += gtk_button_get_label(
                GTK_BUTTON(gtk_dialog_get_widget_for_response(dialog, response)));
        }
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_OPEN);
        GSList* filters = gtk_file_chooser_list_filters(chooser);
        for (GSList* f = filters; f; f = f->next) {
            auto* filter = GTK_FILE_FILTER(f->data);
            filterNames.push_back(gtk_file_filter_get_name(filter));
            shown.emplace_back();
            for (const std::string& name : names) {
                if (Passes(filter, name)) shown.back().push_back(name);
            }
        }
        g_slist_free(filters);
        if (GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser)) {
            current = gtk_file_filter_get_name(filter);
        }
        Click(dialog, GTK_RESPONSE_CANCEL);
        return true;
    });
    EXPECT_EQ(m_dialog->Show(s_owner), kCancelled);
    ASSERT_FALSE(driver.TimedOut());
    EXPECT_TRUE(active);
    EXPECT_EQ(title, "Open file...");
    EXPECT_EQ(ownerTitle, "Dialog owner");
    EXPECT_TRUE(modal);
    EXPECT_EQ(buttons, "_Cancel_Open");
    EXPECT_EQ(filterNames, (std::vector<std::string>{"Movie files", "All files"}));
    EXPECT_EQ(current, "Movie files");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], (std::vector<std::string>{"clip.mp4", "CLIP.Mp4", "Vid\xE9o.mp4"}));
    EXPECT_EQ(shown[1], names);

    // The owner was told it lost the focus to the dialog, and gets it back after.
    bool deactivated = false;
    for (const MSG& m : g_messages) {
        deactivated |= m.message == WM_ACTIVATE && LOWORD(m.wParam) == WA_INACTIVE;
    }
    EXPECT_TRUE(deactivated);
    EXPECT_TRUE(Pump([] { return GetFocus() == s_owner; }));
}

// Windows' wildcards: '*' any run, '?' one character, '[' itself, any case.
TEST_F(FileDialogTest, SeveralPatternsInOneFileType) {
    const COMDLG_FILTERSPEC types[] = {{L"Videos", L"*.mp4; *.MKV;; v?[1]*x.avi"}};
    ASSERT_EQ(m_dialog->SetFileTypes(1, types), S_OK);
    std::vector<std::string> shown;
    DialogDriver driver([&](GtkDialog* dialog) {
        GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(dialog));
        for (const char* name : {"a.mp4", "a.mkv", "a.avi", "a.mp4 ", "v2[1]-x.avi",
                                 "V\xE9[1]xx.AVI", "v[1]x.avi", "v21x.avi"}) {
            if (filter && Passes(filter, name)) shown.push_back(name);
        }
        gtk_window_close(GTK_WINDOW(dialog));
        return true;
    });
    EXPECT_EQ(m_dialog->Show(nullptr), kCancelled);
    ASSERT_FALSE(driver.TimedOut());
    EXPECT_EQ(shown, (std::vector<std::string>{"a.mp4", "a.mkv", "v2[1]-x.avi", "V\xE9[1]xx.AVI"}));
}

// GTK shows a name that is not UTF-8 as "... (invalid encoding)"; the file type still
// lists it by its bytes, and chosen in the list it opens with them. What the type does
// not name stays hidden.
TEST_F(FileDialogTest, MovieFilesListsANameThatIsNotUtf8AndOpensItWithItsBytes) {
    const std::string latin = MakeFile("Vid\xE9o.mp4");
    const std::string plain = MakeFile("clip.mp4");
    MakeFile("Vid\xE9o.mkv");
    std::vector<std::string> listed;
    DialogDriver driver([&](GtkDialog* dialog) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        if (Take(gtk_file_chooser_get_current_folder(chooser)) != m_folder.Path().string()) {
            gtk_file_chooser_set_current_folder(chooser, m_folder.Path().c_str());
            return false;
        }
        GtkTreeView* list = FileList(GTK_WIDGET(dialog));
        GtkTreeModel* rows = list ? gtk_tree_view_get_model(list) : nullptr;
        // The folder loads in the background: wait for both movies.
        int count = rows ? gtk_tree_model_iter_n_children(rows, nullptr) : 0;
        if (count < 2) return false;
        // Each row as the arrow keys select it, then the Latin-1 one, and Open.
        auto select = [&](int row) {
            GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
            gtk_tree_view_set_cursor(list, path, nullptr, FALSE);
            gtk_tree_path_free(path);
            return Take(gtk_file_chooser_get_filename(chooser));
        };
        listed.clear();
        for (int row = 0; row < count; ++row) listed.push_back(select(row));
        auto at = std::find(listed.begin(), listed.end(), latin);
        if (at == listed.end()) return false;
        select(static_cast<int>(at - listed.begin()));
        Click(dialog, GTK_RESPONSE_ACCEPT);
        return true;
    });
    ASSERT_EQ(m_dialog->Show(s_owner), S_OK);
    ASSERT_FALSE(driver.TimedOut());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{latin, plain}));
    EXPECT_EQ(ResultPath(), latin);
}

// The chooser's own road: the folder opened, the file selected, the Open button. The
// name comes back with every byte, the Latin-1 ones that are not UTF-8 too. A later
// cancelled run leaves no result behind.
TEST_F(FileDialogTest, OpenButtonGivesTheChosenFilesFullPathAndCancelTakesItBack) {
    std::string path = MakeFile("zw\xC3\xB6lf \xE9t\xE9 clip_3d_LR.mp4");
    MakeFile("other.mp4");
    DialogDriver choose([&](GtkDialog* dialog) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        // Selection waits for the folder to load; ask again until it holds.
        if (Take(gtk_file_chooser_get_filename(chooser)) != path) {
            gtk_file_chooser_select_filename(chooser, path.c_str());
            return false;
        }
        Click(dialog, GTK_RESPONSE_ACCEPT);
        return true;
    });
    ASSERT_EQ(m_dialog->Show(s_owner), S_OK);
    ASSERT_FALSE(choose.TimedOut());
    EXPECT_EQ(ResultPath(), path);

    ComPtr<IShellItem> item;
    ASSERT_EQ(m_dialog->GetResult(item.GetAddressOf()), S_OK);
    LPWSTR name = reinterpret_cast<LPWSTR>(1);
    EXPECT_EQ(item->GetDisplayName(static_cast<SIGDN>(0), &name), E_INVALIDARG);
    EXPECT_EQ(name, nullptr);

    // Cancelled with the button and closed with the window's close: both cancel.
    for (bool button : {true, false}) {
        DialogDriver cancel([&](GtkDialog* dialog) {
            if (button) {
                Click(dialog, GTK_RESPONSE_CANCEL);
            } else {
                gtk_window_close(GTK_WINDOW(dialog));
            }
            return true;
        });
        EXPECT_EQ(m_dialog->Show(s_owner), kCancelled) << button;
        ASSERT_FALSE(cancel.TimedOut());
        ComPtr<IShellItem> none;
        EXPECT_TRUE(FAILED(m_dialog->GetResult(none.GetAddressOf()))) << button;
        EXPECT_EQ(none.Get(), nullptr);
    }
}

// The keys a user (or an end-to-end run) types from another process, as fast as they
// come: the dialog found by its title, then the full path and Return, either after
// ctrl+L or straight away (a '/' opens the location entry). The file need not pass the
// file type in force.
TEST_F(FileDialogTest, FullPathTypedInTheLocationEntryOpensIt) {
    std::string path = MakeFile("typed name_3dh_LR.mkv");
    for (std::string open : {"xdotool key --delay 0 ctrl+l && ", ""}) {
        std::string script =
            "xdotool search --sync --onlyvisible --name '^Open file\\.\\.\\.$' >/dev/null && " +
            open + "xdotool type --delay 0 \"$0\" && xdotool key --delay 0 Return";
        std::vector<std::string> args = {"sh", "-c", script, path};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t typist = -1;
        ASSERT_EQ(posix_spawnp(&typist, "sh", nullptr, nullptr, argv.data(), environ), 0);
        DialogDriver driver([](GtkDialog*) { return true; });
        EXPECT_EQ(m_dialog->Show(s_owner), S_OK) << open;
        EXPECT_FALSE(driver.TimedOut());
        int status = 0;
        ASSERT_EQ(waitpid(typist, &status, 0), typist);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(ResultPath(), path) << open;
    }
}

TEST(FileDialogArguments, BadArgumentsAreRefused) {
    ComPtr<IFileOpenDialog> dialog;
    ASSERT_EQ(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_ALL, IID_IFileOpenDialog,
                               reinterpret_cast<void**>(dialog.GetAddressOf())),
              S_OK);
    ComPtr<IShellItem> item;
    EXPECT_EQ(dialog->GetResult(item.GetAddressOf()), E_UNEXPECTED);
    EXPECT_EQ(dialog->GetResult(nullptr), E_POINTER);
    EXPECT_EQ(dialog->SetFileTypes(1, nullptr), E_INVALIDARG);
    const COMDLG_FILTERSPEC noSpec[] = {{L"Movie files", nullptr}};
    EXPECT_EQ(dialog->SetFileTypes(1, noSpec), E_INVALIDARG);
}

}  // namespace
