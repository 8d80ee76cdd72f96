// Paths, folders and dropped-file handles.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "win32/Window.h"
#include "win32/Windows.h"

namespace fs = std::filesystem;

// PathAppendA turns backslashes in the appended part into slashes and joins with exactly one
// slash, whether the path ends with one, the part starts with one, or the path is the root.
TEST(Shell, PathAppendJoinsWithOneSlash) {
    struct Case {
        const char* path;
        const char* more;
        const char* joined;
    } cases[] = {
        {"/home/u/.local/share", "torvane", "/home/u/.local/share/torvane"},
        {"/home/u/torvane", "\\out.log", "/home/u/torvane/out.log"},
        {"/home/u/torvane/", "/err.log", "/home/u/torvane/err.log"},
        {"/", "torvane", "/torvane"},
        {"/a", "b\\c", "/a/b/c"},
    };
    for (const Case& c : cases) {
        char path[MAX_PATH];
        std::strcpy(path, c.path);
        EXPECT_TRUE(PathAppendA(path, c.more));
        EXPECT_STREQ(path, c.joined);
    }
    // A result longer than MAX_PATH leaves the buffer as it was.
    char path[MAX_PATH] = "/tmp";
    // MAX_PATH characters alone already fill the buffer, so with /tmp/ in front the result cannot
    // fit.
    std::string longName(MAX_PATH, 'x');
    EXPECT_FALSE(PathAppendA(path, longName.c_str()));
    EXPECT_STREQ(path, "/tmp");
}

TEST(Shell, PathRemoveFileSpecLeavesTheFolder) {
    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
        BOOL removed;
    } cases[] = {
        {L"/opt/lumaview/bin/lumaview", L"/opt/lumaview/bin", TRUE},
        {L"/lumaview", L"/", TRUE},
        {L"lumaview", L"", TRUE},
        {L"/", L"/", FALSE},
    };
    for (const Case& c : cases) {
        wchar_t path[64];
        std::wcscpy(path, c.path);
        // The last component is cut off; a file at the root keeps the root, a bare name leaves an
        // empty string, and the root alone has nothing to cut, which gives FALSE.
        EXPECT_EQ(PathRemoveFileSpecW(path), c.removed);
        EXPECT_STREQ(path, c.folder);
    }
}

TEST(Shell, LocalAppDataFollowsXdgAndIsCreated) {
    fs::path base = fs::temp_directory_path() / ("win32-shell-" + std::to_string(getpid()));
    fs::path data = base / "data" / "home";
    // The environment is process-wide, so both variables are saved here and restored at the end
    // for later tests.
    const char* saved = std::getenv("XDG_DATA_HOME");
    std::string savedValue = saved ? saved : "";
    std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    char path[MAX_PATH];
    // An absolute XDG_DATA_HOME is returned as it is and created, nested folders included.
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, path), S_OK);
    EXPECT_EQ(fs::path(path), data);
    EXPECT_TRUE(fs::is_directory(data));
    EXPECT_TRUE(PathAppendA(path, "torvane"));
    // The second _mkdir fails with EEXIST because the folder is now there.
    EXPECT_EQ(_mkdir(path), 0);
    EXPECT_EQ(_mkdir(path), -1);
    EXPECT_EQ(errno, EEXIST);

    // Under a regular file the folder cannot exist; it is still named, and making a
    // folder in it says why.
    std::ofstream(base / "file") << "x";
    setenv("XDG_DATA_HOME", (base / "file/data").c_str(), 1);
    // Here the result is S_FALSE rather than the S_OK given when the folder could be made.
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, path), S_FALSE);
    EXPECT_EQ(fs::path(path), base / "file/data");
    EXPECT_TRUE(PathAppendA(path, "torvane"));
    EXPECT_EQ(_mkdir(path), -1);
    EXPECT_EQ(errno, ENOTDIR);

    // A relative XDG_DATA_HOME is ignored, as the XDG rules say.
    setenv("XDG_DATA_HOME", "relative", 1);
    setenv("HOME", base.c_str(), 1);
    // With XDG_DATA_HOME relative, the path falls back to .local/share under HOME.
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, path), S_OK);
    EXPECT_EQ(fs::path(path), base / ".local/share");
    EXPECT_EQ(SHGetFolderPathA(nullptr, 0x7777, nullptr, 0, path), E_INVALIDARG);
    if (saved) {
        setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
    setenv("HOME", savedHome.c_str(), 1);
    fs::remove_all(base);
}

TEST(Shell, DragQueryFileContract) {
    auto* drop = new HDROP__;
    std::wstring longName = L"/media/" + std::wstring(300, L'v') + L"_3d_LR.mp4";
    drop->files = {L"/videos/a.mp4", longName};
    // Index 0xFFFFFFFF asks for the file count; a null buffer asks for a name's length without its
    // terminator, which is 13 for /videos/a.mp4.
    EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 2u);
    EXPECT_EQ(DragQueryFileW(drop, 0, nullptr, 0), 13u);
    // Asking for the length first gets the long name whole.
    UINT length = DragQueryFileW(drop, 1, nullptr, 0);
    EXPECT_EQ(length, longName.size());
    std::wstring whole(length + 1, L'\0');
    EXPECT_EQ(DragQueryFileW(drop, 1, whole.data(), length + 1), length);
    whole.resize(length);
    EXPECT_EQ(whole, longName);
    // A fixed buffer of 256 takes 255 characters and a terminator.
    wchar_t buffer[256];
    EXPECT_EQ(DragQueryFileW(drop, 1, buffer, 256), 255u);
    EXPECT_EQ(std::wstring(buffer), longName.substr(0, 255));
    // An index past the last file gives 0.
    EXPECT_EQ(DragQueryFileW(drop, 2, buffer, 256), 0u);
    DragFinish(drop);
}

TEST(Shell, ShellExecuteRefusesUnknownVerbsAndMissingFiles) {
    // ShellExecute reports failure as a value of 32 or less: here for the unknown print verb, and
    // for a file that does not exist.
    EXPECT_LE(reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "print", "https://example.org",
                                                      nullptr, nullptr, SW_SHOWNORMAL)),
              32);
    EXPECT_LE(reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, nullptr, "/no/such/file.html",
                                                      nullptr, nullptr, SW_SHOWNORMAL)),
              32);
}

TEST(Kernel, ModulePathAndWorkingDirectory) {
    wchar_t path[1024];
    DWORD n = GetModuleFileNameW(nullptr, path, 1024);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(fs::path(path), fs::canonical("/proc/self/exe"));
    // Too small a buffer: cut, terminated, the size returned, the error set.
    wchar_t small[4];
    // With room for 4 characters, 3 are copied plus a terminator, and the return is the buffer
    // size.
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, 4), 4u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::wstring(small), std::wstring(path, 3));

    wchar_t before[1024];
    DWORD length = GetCurrentDirectoryW(1024, before);
    ASSERT_GT(length, 0u);
    // Too small a buffer makes GetCurrentDirectoryW return the size needed including the
    // terminator, one more than the length it returns on success.
    EXPECT_EQ(GetCurrentDirectoryW(2, small), length + 1);
    // The executable's folder is made current, and the old directory is restored at the end so
    // that later tests keep theirs.
    ASSERT_TRUE(PathRemoveFileSpecW(path));
    EXPECT_TRUE(SetCurrentDirectoryW(path));
    wchar_t now[1024];
    GetCurrentDirectoryW(1024, now);
    EXPECT_STREQ(now, path);
    EXPECT_FALSE(SetCurrentDirectoryW(L"/no/such/folder"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(SetCurrentDirectoryW(before));
}
