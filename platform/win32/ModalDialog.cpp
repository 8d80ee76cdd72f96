#include "win32/ModalDialog.h"

#include <algorithm>
#include <vector>

#include "win32/GtkSession.h"
#include "win32/Window.h"

// After the layer's own headers: GLib defines TRUE and FALSE as macros.
#include <gtk/gtk.h>

namespace {

// Without a window manager nothing focuses a new window; Windows activates a dialog
// when it shows.
gboolean FocusOnMap(GtkWidget* dialog, GdkEventAny*, gpointer) {
    gtk_window_present(GTK_WINDOW(dialog));
    return FALSE;
}

// The dialogs whose loop runs, innermost last.
std::vector<GtkDialog*> g_running;
bool g_ended = false;

}  // namespace

GtkWindow* OwnerGtkWindow(HWND owner) {
    CWindow* w = CWindow::FromHandle(owner);
    return w ? GTK_WINDOW(w->TopLevel()) : nullptr;
}

int RunModalDialog(GtkWidget* dialog) {
    if (g_ended) {
        gtk_widget_destroy(dialog);
        return GTK_RESPONSE_CANCEL;
    }
    GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(dialog));
    if (owner) g_object_ref(owner);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    g_signal_connect(dialog, "map-event", G_CALLBACK(FocusOnMap), nullptr);
    g_running.push_back(GTK_DIALOG(dialog));
    int response = gtk_dialog_run(GTK_DIALOG(dialog));
    g_running.erase(std::find(g_running.begin(), g_running.end(), GTK_DIALOG(dialog)));
    gtk_widget_destroy(dialog);
    // The owner is active again once its dialog is gone, as on Windows.
    if (owner) {
        if (gtk_widget_get_visible(GTK_WIDGET(owner))) gtk_window_present(owner);
        g_object_unref(owner);
    }
    PumpGtk();
    return response;
}

void EndModalDialogs() {
    g_ended = true;
    // The list cannot change meanwhile: a loop returns, and leaves the list, only after
    // this dispatch, and no dialog joins it once the session ends. Each dialog is alive
    // while its gtk_dialog_run holds it.
    for (GtkDialog* dialog : g_running) gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
}

bool ModalDialogsEnded() { return g_ended; }
