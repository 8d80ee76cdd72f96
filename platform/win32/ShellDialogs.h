#pragma once
// The shell's file-open dialog (a COM class) over GTK's file chooser, and the item it
// returns. Main thread only, like every window.

#include "win32/Com.h"
#include "win32/WinTypes.h"

// What Show returns when the user cancels.
constexpr DWORD ERROR_CANCELLED = 1223;

// One file type: its name and its patterns, separated by ';' ("*.mp4;*.mkv"). As on
// Windows, a pattern matches names in any letter case and "*.*" matches every name,
// also one without a dot.
struct COMDLG_FILTERSPEC {
    LPCWSTR pszName;
    LPCWSTR pszSpec;
};

enum SIGDN : int {
    SIGDN_FILESYSPATH = static_cast<int>(0x80058000),
};

struct IShellItem : IUnknown {
    // The item's full path, in memory the caller frees with CoTaskMemFree. Other
    // kinds of name: E_INVALIDARG.
    virtual HRESULT GetDisplayName(SIGDN kind, LPWSTR* name) = 0;
};
LUMA_DECLARE_IID(IShellItem, 0x43826D1E, 0xE718, 0x42EE, 0xBC, 0x55, 0xA1, 0xE2, 0x61, 0xC3, 0x7B,
                 0xFE)

struct IFileOpenDialog : IUnknown {
    // Modal, transient for owner when owner is a window of this layer. S_OK once a
    // file is chosen; HRESULT_FROM_WIN32(ERROR_CANCELLED) when the user cancels;
    // E_FAIL when no dialog can be shown (no display).
    virtual HRESULT Show(HWND owner) = 0;
    // The file types in the order given; the first is the one in force at start.
    virtual HRESULT SetFileTypes(UINT count, const COMDLG_FILTERSPEC* specs) = 0;
    virtual HRESULT SetTitle(LPCWSTR title) = 0;
    // The file chosen by the last Show; E_UNEXPECTED when that Show chose none.
    virtual HRESULT GetResult(IShellItem** item) = 0;
};
LUMA_DECLARE_IID(IFileOpenDialog, 0xD57C7288, 0xD4AD, 0x4768, 0xBE, 0x02, 0x9D, 0x96, 0x95, 0x32,
                 0xD9, 0x60)

// The class id: linking it links the class's registration with CoCreateInstance.
extern const CLSID CLSID_FileOpenDialog;
inline constexpr IID IID_IFileOpenDialog = __uuidof(IFileOpenDialog);
inline constexpr IID IID_IShellItem = __uuidof(IShellItem);
