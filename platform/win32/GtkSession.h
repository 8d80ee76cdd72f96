#pragma once
// GTK belongs to the main thread; the window layer starts it on first use, on the X11
// backend (the graphics layer draws into X windows).

// True when GTK runs (started now or before); false when no X display can be opened.
bool EnsureGtk();
// True when GTK has been started, by this layer or another.
bool GtkRunning();
// Runs GTK's pending work without waiting.
void PumpGtk();
