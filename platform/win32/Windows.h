#pragma once
// Everything of the Windows layer in one include.

#include "win32/Com.h"
#include "win32/Crt.h"
#include "win32/Files.h"
#include "win32/Kernel.h"
#include "win32/Library.h"
#include "win32/NativeWindow.h"
#include "win32/ResourceIds.h"
#include "win32/Shell.h"
#include "win32/ShellDialogs.h"
#include "win32/Streams.h"
#include "win32/User.h"
#include "win32/WinTypes.h"
