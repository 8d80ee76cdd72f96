#pragma once
// The main window: its class, its creation and its window procedure.

#include <string>
#include <vector>

#include "win32/Windows.h"

// String resources 103 (the title) and 109 (the class name), loaded by KivApp::Init.
extern wchar_t g_WindowTitle[100];
extern wchar_t g_WindowClassName[100];

// Registers the main window class (name g_WindowClassName, menu 109, icon 101).
void RegisterWindowClass(HINSTANCE instance);
// Creates the fixed-size main window at the screen's top-left corner and shows it;
// null when the window cannot be created.
HWND CreateMainWindow(HINSTANCE instance);
LRESULT WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// Logs a drop ("Dropped file", then each name on the wide stream) and returns the
// dropped names in drop order as UTF-8, each taken whole whatever its length.
std::vector<std::string> TakeDroppedFiles(HDROP drop);
