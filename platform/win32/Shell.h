#pragma once
// Windows shell services (shell32, shlwapi): known folders, path helpers, dropped
// files and opening an address with the desktop's default handler.

#include "win32/Kernel.h"
#include "win32/User.h"

// Known folders. CSIDL_LOCAL_APPDATA is $XDG_DATA_HOME, else ~/.local/share; it is
// created when missing, since programs expect it to exist as it does on Windows.
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_FLAG_CREATE = 0x8000;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;

// path receives up to MAX_PATH bytes including the terminator. The folder is made
// when it is missing; S_FALSE when it does not exist and cannot be made (path still
// names it).
HRESULT SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);

// Joins more onto path (a MAX_PATH buffer) with one '/'; separators at the join
// ('/' or '\') are not doubled and a '\' in more becomes '/'. FALSE, with path
// unchanged, when the result would not fit.
BOOL PathAppendA(LPSTR path, LPCSTR more);
// Removes the last path element and its separator ("/a/b" -> "/a", "/a" -> "/").
// TRUE when something was removed.
BOOL PathRemoveFileSpecW(LPWSTR path);

// Dropped files. A window that accepts files receives WM_DROPFILES with the drop in
// wParam; the receiver releases it with DragFinish.
void DragAcceptFiles(HWND hwnd, BOOL accept);
// index 0xFFFFFFFF: the number of files. buffer null: the length of name index in
// characters, without the terminator. Otherwise copies at most size - 1 characters
// and a terminator and returns the number copied.
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size);
void DragFinish(HDROP drop);

// Error results of ShellExecuteA (values of 32 or less).
constexpr INT_PTR SE_ERR_FNF = 2;
constexpr INT_PTR SE_ERR_NOASSOC = 31;

// Opens file (an address such as https://..., or a local path) with the desktop's
// default handler. Only the default verb (null) and "open" are known. The result,
// as an integer, is greater than 32 on success.
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR operation, LPCSTR file, LPCSTR parameters,
                        LPCSTR directory, INT showCommand);
