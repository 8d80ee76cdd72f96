#pragma once
// Modal GTK dialogs owned by a window of the layer (message boxes, the file-open
// dialog), run in a nested GTK main loop as Windows runs a modal loop: the window
// procedures keep getting what GTK sends them meanwhile (size, activation); posted
// messages wait in the queue until the dialog ends.
//
// The end of the session ends them: every dialog running then ends as cancelled, and
// one started later ends at once, unseen, so that no modal loop holds the program from
// its teardown. Nor may a loop the layer did not start: GTK's file chooser runs its
// error boxes with gtk_dialog_run inside the layer's dialog. So every other shown
// GtkDialog is closed then, and any that shows later is closed once its loop runs, as
// its window's close button would close it (gtk_dialog_run gives
// GTK_RESPONSE_DELETE_EVENT).
//
// Threads: all of this is the main thread's. The dialogs run there, and the session's
// end is told there by the layer's signal watch, a GLib source of the default main
// context, which the dialogs' nested loop dispatches as PeekMessageW's pump does.

#include "win32/WinTypes.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

// The GTK top-level of owner, or null when owner is no live window of the layer.
GtkWindow* OwnerGtkWindow(HWND owner);

// Shows dialog with the keyboard focus, waits for its response, destroys it and
// gives the focus back to the window it is transient for. Returns the GTK response;
// GTK_RESPONSE_CANCEL at once, without showing the dialog, once the session is ending.
int RunModalDialog(GtkWidget* dialog);

// The session is ending: every running dialog ends with GTK_RESPONSE_CANCEL (their
// loops return once the caller's dispatch is over), and so does every later one; every
// other dialog, shown now or later, gets GTK_RESPONSE_DELETE_EVENT.
void EndModalDialogs();
// True once EndModalDialogs has been called.
bool ModalDialogsEnded();
