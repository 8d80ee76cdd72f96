/*
 * Provides the Win32 path and file calls on top of POSIX. Paths are made absolute and normalised
 * as text, searched through a folder list, and opened read-only, as regular files only. Each open
 * file is an OpenFile behind a HANDLE in a shared table; calls look it up, hold a shared_ptr to
 * it, and use its descriptor. A handle opened without FILE_SHARE_WRITE reads a sealed in-memory
 * copy instead of the file, and DuplicateSnapshotFd lets other code reach that copy by path.
 */
#include "win32/Files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "win32/HandleTable.h"
#include "win32/Kernel.h"
#include "win32/Text.h"

namespace {

// The multiarch folders of this x86-64 build first, then the plain ones, in the
// dynamic loader's own order.
constexpr const char* kSystemLibraryFolders[] = {
    "/lib/x86_64-linux-gnu",
    "/usr/lib/x86_64-linux-gnu",
    "/lib",
    "/usr/lib",
};

// Kernels from 6.3 on may refuse to map a memory file as code unless it is created
// executable; older ones reject the flag, and then the plain call is made.
constexpr unsigned kMemfdExec = 0x0010;

// Owns the descriptor and closes it when the last shared_ptr goes. A call that has found a handle
// therefore keeps a working descriptor even if CloseHandle removes the handle from the table
// meanwhile.
class OpenFile {
public:
    OpenFile(int fd, std::string fullPath, bool snapshot)
        : m_fd(fd), m_fullPath(std::move(fullPath)), m_snapshot(snapshot) {}
    ~OpenFile() { close(m_fd); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int Fd() const { return m_fd; }
    bool IsSnapshotOf(const std::string& fullPath) const {
        return m_snapshot && m_fullPath == fullPath;
    }

private:
    int m_fd;
    std::string m_fullPath;
    bool m_snapshot;
};

HandleTable<OpenFile> g_openFiles;

std::shared_ptr<OpenFile> FindFile(HANDLE file) {
    std::shared_ptr<OpenFile> open = g_openFiles.Find(file);
    if (!open) SetLastError(ERROR_INVALID_HANDLE);
    return open;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    // An empty folder leaves the name relative, for FullPathText to resolve against the working
    // directory. Otherwise a single slash joins the two, so "/usr/lib" and "/usr/lib/" both give
    // "/usr/lib/x.so".
    if (folder.empty()) return std::string(name);
    std::string path(folder);
    if (path.back() != '/') path += '/';
    return path += name;
}

// Refuses, with the last error, whatever is not a regular file.
bool IsRegular(const struct stat& info) {
    if (S_ISREG(info.st_mode)) return true;
    // A folder gives ERROR_ACCESS_DENIED; any other kind of non-regular file gives
    // ERROR_BAD_FILE_TYPE.
    SetLastError(S_ISDIR(info.st_mode) ? ERROR_ACCESS_DENIED : ERROR_BAD_FILE_TYPE);
    return false;
}

// Closes fd without losing the thread's last error.
void CloseKeepingError(int fd) {
    const DWORD error = GetLastError();
    close(fd);
    SetLastError(error);
}

std::string ExecutableFolder() {
    std::vector<wchar_t> path(4096);
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A result that fills the whole buffer may be cut short, so it counts as failure and the
    // folder is left out of the search.
    if (n == 0 || n >= path.size()) return {};
    std::string text = WideToUtf8Text(std::wstring_view(path.data(), n));
    return text.substr(0, text.rfind('/'));
}

// Each colon ends an entry and empty entries are kept: "a::b" gives "a", "" and "b", and "" gives
// one empty entry.
std::vector<std::string> SplitFolders(std::string_view list) {
    std::vector<std::string> folders;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = list.find(':', start);
        folders.emplace_back(list.substr(start, end - start));
        if (end == std::string_view::npos) return folders;
        start = end + 1;
    }
}

std::vector<std::string> DefaultFolders() {
    std::vector<std::string> folders;
    std::string exeFolder = ExecutableFolder();
    if (!exeFolder.empty()) folders.push_back(exeFolder);
    // An empty entry of LD_LIBRARY_PATH is the working directory, as for the loader.
    if (const char* libraryPath = std::getenv("LD_LIBRARY_PATH"); libraryPath && *libraryPath) {
        for (std::string& folder : SplitFolders(libraryPath)) folders.push_back(std::move(folder));
    }
    folders.insert(folders.end(), std::begin(kSystemLibraryFolders),
                   std::end(kSystemLibraryFolders));
    return folders;
}

DWORD CopyPathOut(const std::string& path, DWORD size, LPWSTR buffer, LPWSTR* filePart) {
    std::wstring wide = Utf8ToWideText(path);
    // With no buffer or one too small, returns the size needed including the terminator; otherwise
    // returns the length copied without it. For "/a/b", size 4 returns 5, while size 5 copies the
    // path, returns 4 and points filePart at "b". A path ending in '/' gives a null filePart.
    if (!buffer || wide.size() + 1 > size) return static_cast<DWORD>(wide.size() + 1);
    CopyTruncated(wide, buffer, size);
    if (filePart) {
        std::size_t slash = wide.rfind(L'/');
        *filePart = slash + 1 == wide.size() ? nullptr : buffer + slash + 1;
    }
    return static_cast<DWORD>(wide.size());
}

// A sealed copy of the file open on fd: its size and bytes can no longer change,
// and the seals themselves are final. -1 with errno on failure.
int MakeSnapshot(int fd) {
    int memfd = memfd_create("file-snapshot", MFD_CLOEXEC | MFD_ALLOW_SEALING | kMemfdExec);
    if (memfd < 0 && errno == EINVAL)
        memfd = memfd_create("file-snapshot", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (memfd < 0) return -1;
    for (;;) {
        // Copies from fd's current position in chunks of up to 1 MiB until sendfile reports end of
        // file; an interrupted call is retried.
        ssize_t n = sendfile(memfd, fd, nullptr, 1 << 20);
        if (n == 0) break;
        if (n < 0 && errno != EINTR) {
            int error = errno;
            close(memfd);
            errno = error;
            return -1;
        }
    }
    // sendfile left the copy's own offset at its end, so it is rewound; otherwise reads through
    // the handle would start at the end and find nothing.
    if (fcntl(memfd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0 ||
        lseek(memfd, 0, SEEK_SET) != 0) {
        int error = errno;
        close(memfd);
        errno = error;
        return -1;
    }
    return memfd;
}

}  // namespace

// Works on the text alone, without touching the file system or following links. "." and empty
// parts drop, ".." removes the part before it but stops at the root, and a trailing slash
// survives. For example, "/a/./b/../c/" gives "/a/c/" and "/.." gives "/". Returns an empty
// string, with the last error set, when the working directory cannot be read.
std::string FullPathText(std::string_view path) {
    std::string joined;
    if (path.empty() || path.front() != '/') {
        std::error_code error;
        std::filesystem::path cwd = std::filesystem::current_path(error);
        if (error) {
            SetLastErrorFromErrno(error.value());
            return {};
        }
        joined = JoinPath(cwd.native(), path);
    } else {
        joined = path;
    }
    std::vector<std::string_view> parts;
    std::string_view rest = joined;
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string full;
    for (std::string_view part : parts) (full += '/') += part;
    if (full.empty() || (joined.back() == '/')) full += '/';
    return full;
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int OpenRegularFile(const std::string& path) {
    // Looked at before the open, so that no device is opened at all (opening one may act
    // on it), and again through the descriptor, for a file swapped in meanwhile; opened
    // without waiting, so that such a FIFO cannot hold the caller.
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (stat(path.c_str(), &info) != 0) {
        SetLastErrorFromErrno(errno);
        return -1;
    }
    if (!IsRegular(info)) return -1;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return -1;
    }
    if (fstat(fd, &info) != 0) {
        SetLastErrorFromErrno(errno);
        CloseKeepingError(fd);
        return -1;
    }
    if (!IsRegular(info)) {
        CloseKeepingError(fd);
        return -1;
    }
    // The descriptor goes back to blocking mode once it is known to be a regular file, so later
    // reads through it behave as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Reads with pread from offset 0, leaving the descriptor's position untouched, and appends to
// bytes without clearing them first. It stops at limit bytes or at end of file, whichever comes
// first. On failure, the bytes read so far stay in the vector.
bool ReadFileBytes(int fd, std::vector<BYTE>& bytes, std::size_t limit) {
    BYTE chunk[65536];
    try {
        for (off_t offset = 0; static_cast<std::size_t>(offset) < limit;) {
            const std::size_t wanted =
                std::min(sizeof chunk, limit - static_cast<std::size_t>(offset));
            const ssize_t count = pread(fd, chunk, wanted, offset);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) {
                SetLastErrorFromErrno(errno);
                return false;
            }
            if (count == 0) break;
            bytes.insert(bytes.end(), chunk, chunk + count);
            offset += count;
        }
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

bool ReadRegularFile(const std::string& path, std::vector<BYTE>& bytes, std::size_t limit) {
    const int fd = OpenRegularFile(path);
    if (fd < 0) return false;
    const bool read = ReadFileBytes(fd, bytes, limit);
    CloseKeepingError(fd);
    return read;
}

std::string SearchPathText(const char* folders, std::string_view fileName) {
    // A name containing a slash is treated as a path and not searched for. Otherwise the first
    // folder, in order, that holds a regular file of that name wins.
    if (fileName.find('/') != std::string_view::npos) {
        std::string full = FullPathText(fileName);
        return !full.empty() && IsRegularFile(full) ? full : std::string();
    }
    for (const std::string& folder : folders ? SplitFolders(folders) : DefaultFolders()) {
        std::string full = FullPathText(JoinPath(folder, fileName));
        if (!full.empty() && IsRegularFile(full)) return full;
    }
    return {};
}

DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string full = FullPathText(WideToUtf8Text(fileName));
    if (full.empty()) return 0;
    return CopyPathOut(full, bufferLength, buffer, filePart);
}

DWORD SearchPathW(LPCWSTR path, LPCWSTR fileName, LPCWSTR extension, DWORD bufferLength,
                  LPWSTR buffer, LPWSTR* filePart) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string name = WideToUtf8Text(fileName);
    // The extension is added only when the last path component has no dot: "lib/foo" with ".so"
    // gives "lib/foo.so", while "foo.1" stays unchanged. When there is no slash, rfind gives npos,
    // and adding 1 makes the search start at 0.
    if (extension && name.find('.', name.rfind('/') + 1) == std::string::npos) {
        name += WideToUtf8Text(extension);
    }
    // The temporary string from WideToUtf8Text lives until the end of this statement, so its
    // pointer stays valid for the whole search.
    std::string found = SearchPathText(path ? WideToUtf8Text(path).c_str() : nullptr, name);
    if (found.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    return CopyPathOut(found, bufferLength, buffer, filePart);
}

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD creationDisposition, DWORD, HANDLE) {
    // Only reading an existing file is supported; any other access or disposition is refused as an
    // invalid parameter.
    if (!fileName || !*fileName || desiredAccess != GENERIC_READ ||
        creationDisposition != OPEN_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string full = FullPathText(WideToUtf8Text(fileName));
    if (full.empty()) return INVALID_HANDLE_VALUE;
    int fd = OpenRegularFile(full);
    if (fd < 0) return INVALID_HANDLE_VALUE;
    // Without FILE_SHARE_WRITE the handle gets the sealed copy, so later writes to the file cannot
    // change what the handle reads.
    bool snapshot = !(shareMode & FILE_SHARE_WRITE);
    if (snapshot) {
        int copy = MakeSnapshot(fd);
        // errno is saved before close, which may overwrite it.
        int error = errno;
        close(fd);
        if (copy < 0) {
            SetLastErrorFromErrno(error);
            return INVALID_HANDLE_VALUE;
        }
        fd = copy;
    }
    // The full path is kept so that DuplicateSnapshotFd can match it.
    return g_openFiles.Add(std::make_shared<OpenFile>(fd, std::move(full), snapshot));
}

BOOL CloseHandle(HANDLE object) {
    if (!g_openFiles.Remove(object)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
              LPOVERLAPPED overlapped) {
    if (bytesRead) *bytesRead = 0;
    if (overlapped || (!buffer && bytesToRead > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<OpenFile> open = FindFile(file);
    if (!open) return FALSE;
    DWORD total = 0;
    // Loops over short reads until bytesToRead is reached or end of file. These reads advance the
    // descriptor's position, unlike ReadFileBytes. At end of file it returns TRUE with a smaller
    // count.
    while (total < bytesToRead) {
        ssize_t n = read(open->Fd(), static_cast<char*>(buffer) + total, bytesToRead - total);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastErrorFromErrno(errno);
            return FALSE;
        }
        total += static_cast<DWORD>(n);
    }
    if (bytesRead) *bytesRead = total;
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
    std::shared_ptr<OpenFile> open = FindFile(file);
    if (!open) return FALSE;
    struct stat info {};
    if (fstat(open->Fd(), &info) != 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    if (size) size->QuadPart = info.st_size;
    return TRUE;
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPointer,
                      DWORD moveMethod) {
    constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // Checked before moveMethod indexes kWhence.
    if (moveMethod > FILE_END) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<OpenFile> open = FindFile(file);
    if (!open) return FALSE;
    off_t position = lseek(open->Fd(), distance.QuadPart, kWhence[moveMethod]);
    if (position < 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    if (newPointer) newPointer->QuadPart = position;
    return TRUE;
}

int GetHandleFd(HANDLE file) {
    // The descriptor stays owned by the handle and is closed through CloseHandle, not by the
    // caller.
    std::shared_ptr<OpenFile> open = FindFile(file);
    return open ? open->Fd() : -1;
}

int DuplicateSnapshotFd(const std::string& fullPath) {
    std::shared_ptr<OpenFile> open =
        g_openFiles.FindLast([&](const OpenFile& file) { return file.IsSnapshotOf(fullPath); });
    return open ? fcntl(open->Fd(), F_DUPFD_CLOEXEC, 0) : -1;
}
