#include "win32/GtkSession.h"

// After the layer's own headers: GLib defines TRUE and FALSE as macros.
#include <gtk/gtk.h>

bool GtkRunning() { return gdk_display_get_default() != nullptr; }

bool EnsureGtk() {
    static bool failed = false;
    if (GtkRunning()) return true;
    if (failed) return false;
    gdk_set_allowed_backends("x11");
    failed = !gtk_init_check(nullptr, nullptr);
    return !failed;
}

void PumpGtk() {
    if (!GtkRunning()) return;
    // Bounded, so that a source that is always ready cannot hold the caller here.
    for (int i = 0; i < 200 && g_main_context_pending(nullptr); ++i) {
        g_main_context_iteration(nullptr, FALSE);
    }
}
