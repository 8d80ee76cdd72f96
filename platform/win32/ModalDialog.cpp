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

// A shown dialog that is not one of the layer's, such as the box GTK's file chooser
// raises over itself (run in a loop of GTK's own).
bool IsForeignDialog(GtkWidget* widget) {
    return GTK_IS_DIALOG(widget) && gtk_widget_is_toplevel(widget) &&
           gtk_widget_get_visible(widget) &&
           std::find(g_running.begin(), g_running.end(), GTK_DIALOG(widget)) == g_running.end();
}

// Ends it as closing its window does: gtk_dialog_run returns GTK_RESPONSE_DELETE_EVENT.
// The caller holds a reference, since a handler of the response may destroy it.
void CloseIfForeign(GtkWidget* widget) {
    if (IsForeignDialog(widget)) gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_DELETE_EVENT);
}

// Once the session has ended, every foreign dialog that shows is closed, from an idle
// callback: at its map gtk_dialog_run has not entered its loop yet, and a response
// before it would be lost.
gboolean CloseWhenShown(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
    GtkWidget* widget = GTK_WIDGET(g_value_get_object(&params[0]));
    if (IsForeignDialog(widget)) {
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer dialog) {
                CloseIfForeign(GTK_WIDGET(dialog));
                return G_SOURCE_REMOVE;
            },
            g_object_ref(widget), g_object_unref);
    }
    return TRUE;
}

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
    if (g_ended) return;
    g_ended = true;
    // First, so that a dialog a response below shows is closed too.
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, CloseWhenShown, nullptr,
                               nullptr);
    // The list cannot change meanwhile: a loop returns, and leaves the list, only after
    // this dispatch, and no dialog joins it once the session ends. Each dialog is alive
    // while its gtk_dialog_run holds it.
    for (GtkDialog* dialog : g_running) gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
    // The others' dialogs, GTK's own among them, close too: the loop of one of them
    // running inside one of ours would keep ours from returning. A response may destroy
    // any of them, so all are held.
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) g_object_ref(w->data);
    for (GList* w = windows; w; w = w->next) CloseIfForeign(GTK_WIDGET(w->data));
    g_list_free_full(windows, g_object_unref);
}

bool ModalDialogsEnded() { return g_ended; }
