// The end of the session (SIGTERM here; SIGINT and SIGHUP take the same road) while a
// modal dialog of the window layer is up, or a box GTK runs inside one: the window is
// told, the dialog ends as cancelled or closed, and every dialog after it ends at once,
// unseen, so that nothing holds the program from its teardown. The first such signal
// gives the signals their default action back, so each case runs in a process of its
// own. Each case's drivers end with the dialog they drive: a driver's deadline that ran
// on would cancel the later dialogs that the checks wait to see end by themselves.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "CountOf.h"
#include "DialogDriver.h"
#include "TempFolder.h"
#include "win32/ComPtr.h"
#include "win32/Windows.h"

// After the layer's headers: GLib defines TRUE and FALSE as macros.
#include <gtk/gtk.h>

namespace {

using Microsoft::WRL::ComPtr;
using namespace dialogtest;

constexpr HRESULT kCancelled = HRESULT_FROM_WIN32(ERROR_CANCELLED);

// A program may ask something when it is told of the end: that box must not hold the
// end either.
int g_askedOnEnd = -1;

LRESULT AskingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ENDSESSION) {
        g_askedOnEnd = MessageBoxW(hwnd, L"Save the list?", L"Ending", MB_OKCANCEL);
    }
    return RecordingProc(hwnd, message, wParam, lParam);
}

// The step of a driver: once the dialog is on the screen, the session ends.
bool EndSessionOnceMapped(GtkDialog* dialog) {
    if (!gtk_widget_get_mapped(GTK_WIDGET(dialog))) return false;
    EXPECT_EQ(kill(getpid(), SIGTERM), 0);
    return true;
}

// The chooser's step: path typed into its location entry, and Return.
bool OpenTypedPath(GtkDialog* dialog, const char* path) {
    if (!gtk_widget_get_mapped(GTK_WIDGET(dialog))) return false;
    GList* parts = gtk_container_get_children(GTK_CONTAINER(gtk_dialog_get_content_area(dialog)));
    for (GList* part = parts; part; part = part->next) {
        // What typing a path's first character does: the entry shows, holding it.
        if (GTK_IS_FILE_CHOOSER_WIDGET(part->data)) {
            g_signal_emit_by_name(part->data, "location-popup", path);
        }
    }
    g_list_free(parts);
    gtk_window_activate_default(GTK_WINDOW(dialog));
    return true;
}

class SessionEndTest : public testing::Test {
protected:
    void SetUp() override {
        static bool ended = false;
        if (ended) GTEST_SKIP() << "one end of the session per process: run each case alone";
        ended = true;
        // Before GTK starts: the chooser's settings and recent files stay out of the
        // user's own, and no settings daemon is looked for.
        setenv("XDG_DATA_HOME", m_data.Path().c_str(), 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        unsetenv("LUMAVIEW_MESSAGEBOX_LOG");
        // As a program started with its default: the runner may have left it ignored,
        // and the layer leaves ignored signals alone.
        signal(SIGTERM, SIG_DFL);
        m_owner = CreateOwner(AskingProc);
        ASSERT_NE(m_owner, nullptr);
    }

    HRESULT ShowFileDialog() {
        ComPtr<IFileOpenDialog> dialog;
        HRESULT hr =
            CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_ALL, IID_IFileOpenDialog,
                             reinterpret_cast<void**>(dialog.GetAddressOf()));
        if (FAILED(hr)) return hr;
        const COMDLG_FILTERSPEC types[] = {{L"Movie files", L"*.mp4"}, {L"All files", L"*.*"}};
        dialog->SetFileTypes(2, types);
        return dialog->Show(m_owner);
    }

    // The window was told, and the box it raised then ended at once as closed.
    static void ExpectTold() {
        const MSG* told = nullptr;
        for (const MSG& m : g_messages) {
            if (m.message == WM_ENDSESSION) told = &m;
        }
        ASSERT_NE(told, nullptr);
        EXPECT_EQ(told->wParam, static_cast<WPARAM>(TRUE));
        EXPECT_EQ(g_askedOnEnd, IDCANCEL);
    }

    // Every later box gives what closing it gives, and its text reaches the error log;
    // the file dialog is cancelled; none of them shows.
    void ExpectLaterDialogsEndAtOnce() {
        bool shown = false;
        DialogDriver watch(
            [&](GtkDialog* dialog) {
                shown = true;
                gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
                return false;
            },
            GTK_TYPE_DIALOG);
        const struct {
            UINT type;
            int closed;
        } boxes[] = {{MB_OK | MB_ICONERROR, IDOK},
                     {MB_OKCANCEL, IDCANCEL},
                     {MB_YESNO | MB_ICONQUESTION, IDNO},
                     {MB_YESNOCANCEL, IDCANCEL}};
        testing::internal::CaptureStderr();
        for (const auto& box : boxes) {
            EXPECT_EQ(MessageBoxW(m_owner, L"Failed to save", L"Teardown", box.type), box.closed)
                << box.type;
        }
        EXPECT_EQ(CountOf(testing::internal::GetCapturedStderr(), "Teardown: Failed to save\n"),
                  4u);
        EXPECT_EQ(ShowFileDialog(), kCancelled);
        EXPECT_FALSE(shown);
        EXPECT_FALSE(watch.TimedOut());
    }

    TempFolder m_data{"lumaview-session-data"};
    HWND m_owner = nullptr;
};

TEST_F(SessionEndTest, EndsTheFileDialogAsCancelled) {
    {
        DialogDriver driver(EndSessionOnceMapped, GTK_TYPE_FILE_CHOOSER_DIALOG);
        EXPECT_EQ(ShowFileDialog(), kCancelled);
        EXPECT_FALSE(driver.TimedOut());
    }
    ExpectTold();
    ExpectLaterDialogsEndAtOnce();
}

// A box with Yes and No has no Cancel: closed, it gives No.
TEST_F(SessionEndTest, EndsAMessageBoxAsClosed) {
    {
        DialogDriver driver(EndSessionOnceMapped, GTK_TYPE_MESSAGE_DIALOG);
        EXPECT_EQ(
            MessageBoxW(m_owner, L"Play the next file?", L"Playlist", MB_YESNO | MB_ICONQUESTION),
            IDNO);
        EXPECT_FALSE(driver.TimedOut());
    }
    ExpectTold();
    ExpectLaterDialogsEndAtOnce();
}

// A path in a folder that is not there, opened in the file dialog: GTK's chooser says
// so in a box of its own, which it runs in a modal loop of its own inside the dialog's.
// The session ends with that box up; and a box run as GTK runs it, shown after the
// end, closes as it shows.
TEST_F(SessionEndTest, EndsTheFileDialogWithTheBoxGtkRaisesInIt) {
    bool overTheChooser = false;
    {
        DialogDriver typist(
            [](GtkDialog* dialog) { return OpenTypedPath(dialog, "/no/such/folder/file.mp4"); },
            GTK_TYPE_FILE_CHOOSER_DIALOG);
        DialogDriver driver(
            [&](GtkDialog* box) {
                overTheChooser =
                    GTK_IS_FILE_CHOOSER_DIALOG(gtk_window_get_transient_for(GTK_WINDOW(box)));
                return EndSessionOnceMapped(box);
            },
            GTK_TYPE_MESSAGE_DIALOG);
        EXPECT_EQ(ShowFileDialog(), kCancelled);
        EXPECT_FALSE(typist.TimedOut());
        EXPECT_FALSE(driver.TimedOut());
    }
    EXPECT_TRUE(overTheChooser);
    ExpectTold();
    ExpectLaterDialogsEndAtOnce();

    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                            GTK_BUTTONS_OK, "Could not read the folder");
    // For its deadline alone: a box left open is cancelled.
    DialogDriver deadline([](GtkDialog*) { return true; }, GTK_TYPE_MESSAGE_DIALOG);
    EXPECT_EQ(gtk_dialog_run(GTK_DIALOG(box)), GTK_RESPONSE_DELETE_EVENT);
    gtk_widget_destroy(box);
}

// A program started with SIGHUP ignored (under nohup) outlives the hang-up: the layer
// leaves that signal ignored, before the end and after it, and the other signals still
// end the session.
TEST(SessionEnd, ASignalIgnoredAtTheStartStaysIgnored) {
    signal(SIGHUP, SIG_IGN);
    signal(SIGTERM, SIG_DFL);
    HWND owner = CreateOwner();
    ASSERT_NE(owner, nullptr);
    auto ignored = [](int sig) {
        struct sigaction action {};
        return sigaction(sig, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
    };
    EXPECT_TRUE(ignored(SIGHUP));
    // Discarded as it is sent: a watched SIGHUP would tell the window now, and the
    // SIGTERM below would then be a second signal, which ends the process.
    ASSERT_EQ(raise(SIGHUP), 0);
    g_messages.clear();
    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    EXPECT_TRUE(Pump([] { return Received(WM_ENDSESSION); }));
    EXPECT_EQ(std::count_if(g_messages.begin(), g_messages.end(),
                            [](const MSG& m) { return m.message == WM_ENDSESSION; }),
              1);
    EXPECT_TRUE(ignored(SIGHUP));
    EXPECT_FALSE(ignored(SIGTERM));
}

}  // namespace
