#pragma once
// Libraries loaded at run time, over the dynamic loader. A module handle is the
// loader's own handle (dlopen's), so GetModuleHandleW and GetModuleFileNameW
// understand it too.

#include "win32/WinTypes.h"

// A generic function pointer that callers cast to the entry point's own type; the
// compiler takes this type as one that matches every function.
using FARPROC = void (*)();

// The names "wintrust" and "crypt32" (any case) give the program's own module: this
// platform builds those libraries' functions into the program. Any other bare name
// (no '/') gets ".so" when it has no extension (a final '.' stands for none and is
// dropped) and is looked for as SearchPathW looks: the executable's folder first. A
// name with a '/' is a path against the working directory. While a CreateFileW handle
// holds a snapshot of the file, the snapshot is what gets loaded; otherwise only a
// regular file is. Symbols are bound
// at once and kept private to the library. Null and ERROR_MOD_NOT_FOUND when the file
// is missing or cannot be loaded.
HMODULE LoadLibraryW(LPCWSTR fileName);
// Null and ERROR_PROC_NOT_FOUND for a name the library does not export (ordinals
// are not supported).
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);
