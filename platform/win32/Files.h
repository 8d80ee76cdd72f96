#pragma once
// Files: full paths, the search for a file along the library folders, file handles
// for reading, and reading a file by name.
//
// A file handle (HANDLE from CreateFileW) is the address of an object of this layer
// that owns one open descriptor; CloseHandle closes it. When the caller opens a
// regular file for reading without FILE_SHARE_WRITE, Windows would keep everyone
// else from writing to it while the handle is open. Linux has no such lock, so the
// handle instead holds a sealed in-memory copy of the file taken at open time (a
// snapshot nobody can change), and reads through the handle see that copy. While
// such a handle is open, LoadLibraryW of the same full path loads the copy, so the
// bytes a caller checked through the handle are the bytes that get loaded.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "win32/WinTypes.h"

using LPDWORD = DWORD*;
using PLARGE_INTEGER = LARGE_INTEGER*;
struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

// Both return, like Windows, the length copied without the terminator; when the
// buffer is too small, the size needed including the terminator (the buffer is left
// alone). filePart, when given, receives the address of the file name within buffer
// (null when the path ends in '/').
//
// The absolute form of fileName against the working directory, with '.', '..' and
// repeated separators folded away; nothing is looked up on disk.
DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart);
// Looks for fileName (extension appended when the name has none) and returns its
// full path. A name with a '/' is taken as it is. A bare name is looked for in the
// folders of path (separated by ':') or, when path is null, in the executable's
// folder, then each folder of LD_LIBRARY_PATH as it is at the call, then the system's
// library folders. Only a regular file counts: a folder, FIFO or device of that name
// is passed over. 0 and ERROR_FILE_NOT_FOUND when no folder has the file.
DWORD SearchPathW(LPCWSTR path, LPCWSTR fileName, LPCWSTR extension, DWORD bufferLength,
                  LPWSTR buffer, LPWSTR* filePart);

// Only GENERIC_READ access with OPEN_EXISTING is supported (ERROR_INVALID_PARAMETER
// otherwise); the attributes are those of a file being created and so play no part.
// Only a regular file opens, as OpenRegularFile opens it. INVALID_HANDLE_VALUE and the
// last error on failure.
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES security, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
BOOL CloseHandle(HANDLE object);
// Synchronous reads only (overlapped must be null). At the end of the file the call
// succeeds with fewer bytes, or none.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
              LPOVERLAPPED overlapped);
BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPointer,
                      DWORD moveMethod);
// The descriptor behind a file handle, for code that hands the file to a C library;
// it shares ReadFile's position and belongs to the handle (never close it). -1 and
// ERROR_INVALID_HANDLE for anything that is not an open file handle.
int GetHandleFd(HANDLE file);

// What a file read by name must be, here and in the layers above: a regular file.
// Opens path (UTF-8) for reading when it names one, symbolic links followed, and never
// waits: a FIFO without a writer or a device in the file's place is refused, never
// waited on. The descriptor (blocking, close-on-exec; the caller closes it), or
// -1 and the last error: the open's failure, ERROR_ACCESS_DENIED for a folder (as
// Windows gives it), ERROR_BAD_FILE_TYPE ("Not a regular file.") for anything else.
int OpenRegularFile(const std::string& path);
// The bytes of such a file, at most limit of them, appended to bytes. False and the
// last error as for OpenRegularFile, or the read's failure (ERROR_NOT_ENOUGH_MEMORY
// when they do not fit in memory).
bool ReadRegularFile(const std::string& path, std::vector<BYTE>& bytes,
                     std::size_t limit = SIZE_MAX);
// The bytes of the regular file open on fd from its start, at most limit of them,
// appended to bytes; the descriptor's position is left where it was. False and the
// last error on failure.
bool ReadFileBytes(int fd, std::vector<BYTE>& bytes, std::size_t limit = SIZE_MAX);

// For the layer's own use, in UTF-8.
// GetFullPathNameW's folding; empty when the working directory cannot be read.
std::string FullPathText(std::string_view path);
// SearchPathW's search for a name without extension handling; empty when not found.
std::string SearchPathText(const char* folders, std::string_view fileName);
// Whether path names a regular file, symbolic links followed.
bool IsRegularFile(const std::string& path);
// A new descriptor (close-on-exec, the caller closes it) of the snapshot an open
// handle holds of the file at fullPath, the most recent when several do; -1 when
// no open handle holds one.
int DuplicateSnapshotFd(const std::string& fullPath);
