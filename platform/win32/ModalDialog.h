#pragma once
// Modal GTK dialogs owned by a window of the layer (message boxes, the file-open
// dialog), run in a nested GTK main loop as Windows runs a modal loop: the window
// procedures keep getting what GTK sends them meanwhile (size, activation); posted
// messages wait in the queue until the dialog ends.

#include "win32/WinTypes.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

// The GTK top-level of owner, or null when owner is no live window of the layer.
GtkWindow* OwnerGtkWindow(HWND owner);

// Shows dialog with the keyboard focus, waits for its response, destroys it and
// gives the focus back to the window it is transient for. Returns the GTK response.
int RunModalDialog(GtkWidget* dialog);
