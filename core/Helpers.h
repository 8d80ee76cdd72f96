#pragma once
// Functions every subsystem shares: result checks, text conversion, thread names.

#include <string>

#include "win32/WinTypes.h"

// Logs a failed result with its context and returns false; success codes pass.
bool CheckHResult(HRESULT hr, const std::string& what);

std::string WideToUtf8(const std::wstring& text);

// Names the calling thread for debuggers and system tools.
void SetThreadName(const char* name);

unsigned NextPowerOfTwo(unsigned value);

// The system's text for the calling thread's last error, or "" when there is none.
std::string GetLastErrorString();
