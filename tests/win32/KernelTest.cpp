// The UTF-8 conversions, full paths, the file search, file handles and their snapshots,
// run-time libraries and the heap.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "NonRegularFiles.h"
#include "TempFolder.h"
#include "win32/Kernel.h"
#include "win32/Text.h"

namespace fs = std::filesystem;

namespace {

// Gives the path's wide form for comparison with what the layer returns. The non-UTF-8 folder
// below is converted with ToWide instead, so that its name goes through the layer's own escapes.
std::wstring Wide(const fs::path& path) { return path.wstring(); }

// The working directory that GetFullPathNameW folds relative names against.
std::wstring Cwd() { return Wide(fs::current_path()); }

// Truncates an existing file and rewrites it in place, so the same file on disk changes under any
// handle already open on it. The Files and Library tests rely on this.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Calls the test library's exported function. -1 means the symbol was not found, while the two
// test libraries answer 1 (KERNEL_TEST_LIBRARY_A) and 2 (KERNEL_TEST_LIBRARY_B).
int ValueOf(HMODULE module) {
    auto value = reinterpret_cast<int (*)()>(GetProcAddress(module, "kernel_test_value"));
    return value ? value() : -1;
}

// Through the conversions the program calls, with explicit lengths.
std::wstring ToWide(const std::string& bytes) {
    // Skips the calls for empty input, where a zero count would also be the failure result.
    if (bytes.empty()) return {};
    const int size = static_cast<int>(bytes.size());
    // The first pass passes no buffer and only measures. For "caf\xE9" it returns 4, one wide
    // character per byte, the last one escaped.
    std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, nullptr, 0), L'\0');
    // The second pass fills the buffer and trims to the count actually written, so a failed call
    // leaves the string empty.
    wide.resize(MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, wide.data(),
                                    static_cast<int>(wide.size())));
    return wide;
}

std::string ToBytes(const std::wstring& wide) {
    // Same two-pass shape as ToWide, measuring in bytes first.
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    // For L"caf\xDCE9" the measure is 4 bytes, because the escape goes back to its single original
    // byte.
    std::string bytes(
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr), '\0');
    // Trims to the bytes written; a failed second call leaves the string empty.
    bytes.resize(WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, bytes.data(),
                                     static_cast<int>(bytes.size()), nullptr, nullptr));
    return bytes;
}

}  // namespace

// Linux file names are bytes. Well-formed UTF-8 keeps its code points; every other byte
// crosses as U+DC00 + the byte, alone, and comes back. What goes to GTK or a page asks
// for U+FFFD in their place instead.
TEST(Text, EveryByteStringComesBackFromTheWideForm) {
    // Each case pairs a byte string with the exact wide form the layer must produce for it.
    struct Case {
        std::string bytes;
        std::wstring wide;
    } cases[] = {
        {"", L""},
        {"plain name.mp4", L"plain name.mp4"},
        {"\xC3\xA9 \xE4\xB8\x96 \xF0\x9F\x98\x80 \xEF\xBF\xBD \xF4\x8F\xBF\xBF",
         L"\u00E9 \u4E16 \U0001F600 \uFFFD \U0010FFFF"},
        // Lone continuation bytes, and bytes that start no sequence.
        {"a\x80z\xBF", L"a\xDC80z\xDCBF"},
        {"bad\xFF\xFE.mp4", L"bad\xDCFF\xDCFE.mp4"},
        {"\xC0\xC1\xF5\xF8", L"\xDCC0\xDCC1\xDCF5\xDCF8"},
        // Overlong forms of '/'.
        {"\xC0\xAF|\xE0\x80\xAF|\xF0\x80\x80\xAF",
         L"\xDCC0\xDCAF|\xDCE0\xDC80\xDCAF|\xDCF0\xDC80\xDC80\xDCAF"},
        // Cut: at the end (a Latin-1 name), and before what cannot continue it.
        {"caf\xE9", L"caf\xDCE9"},
        {"\xF0\x9F\x98", L"\xDCF0\xDC9F\xDC98"},
        {"\xE4\xB8x", L"\xDCE4\xDCB8x"},
        // Surrogates encoded in UTF-8, the wide form's own escapes among them.
        {"\xED\xA0\x80", L"\xDCED\xDCA0\xDC80"},
        {"\xED\xB3\xBF", L"\xDCED\xDCB3\xDCBF"},
        // Above U+10FFFF, in four bytes and in the five-byte form no longer in use.
        {"\xF4\x90\x80\x80", L"\xDCF4\xDC90\xDC80\xDC80"},
        {"\xF8\x88\x80\x80\x80", L"\xDCF8\xDC88\xDC80\xDC80\xDC80"},
    };
    // Every case is checked in both directions, so no escaped byte may be lost or merged on the
    // way back.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(ToWide(c.bytes), c.wide);
        EXPECT_EQ(ToBytes(c.wide), c.bytes);

        // The Replace mode's expected output swaps every byte escape, U+DC80 to U+DCFF, for
        // U+FFFD. For example, L"a\xDC80z\xDCBF" becomes L"a\xFFFDz\xFFFD".
        std::wstring replaced = c.wide;
        std::replace_if(
            replaced.begin(), replaced.end(), [](wchar_t w) { return w >= 0xDC80 && w <= 0xDCFF; },
            L'\uFFFD');
        EXPECT_EQ(Utf8ToWideText(c.bytes, NonUtf8::Replace), replaced);
        // Going back to bytes with Replace must match the plain conversion of the replaced string,
        // with U+FFFD as its three UTF-8 bytes.
        EXPECT_EQ(WideToUtf8Text(c.wide, NonUtf8::Replace), ToBytes(replaced));
    }
}

// Wide values that no UTF-8 carries and that are no byte's escape: U+FFFD either way.
TEST(Text, SurrogatesThatEscapeNoByteAndValuesBeyondUnicodeBecomeTheReplacement) {
    // The values are lone high surrogates; U+DC00 to U+DC7F, which would stand for ASCII bytes
    // that are never escaped; low surrogates above the escape range; and values past U+10FFFF. The
    // casts rely on a 32-bit wchar_t.
    for (wchar_t w : {L'\xD800', L'\xDBFF', L'\xDC00', L'\xDC7F', L'\xDD00', L'\xDFFF',
                      static_cast<wchar_t>(0x110000), static_cast<wchar_t>(-1)}) {
        SCOPED_TRACE(static_cast<unsigned>(w));
        // The 'a' survives, and the bad value becomes EF BF BD, the UTF-8 form of U+FFFD, whether
        // or not Replace is asked for.
        EXPECT_EQ(ToBytes(std::wstring{L'a', w}), "a\xEF\xBF\xBD");
        EXPECT_EQ(WideToUtf8Text(std::wstring{L'a', w}, NonUtf8::Replace), "a\xEF\xBF\xBD");
    }
}

// A folder and a file whose names are not UTF-8 are opened, found, loaded and entered by
// their wide names, which come back from the layer as they went in.
TEST(Files, NamesThatAreNotUtf8ReachTheFileSystemWithTheirOwnBytes) {
    TempFolder root;
    // The folder name holds bytes that are not UTF-8, so every layer call below must carry it as
    // escapes and still reach this directory.
    const fs::path folder = root / "caf\xE9 \xFF\xFE";
    fs::create_directory(folder);
    fs::copy_file(KERNEL_TEST_LIBRARY_A, folder / "lib\xE9.so");
    const std::wstring wideFolder = ToWide(folder.string());
    // Built by hand: byte 0xE9 is written as U+DC00 + 0xE9, the escape the round-trip test fixes.
    const std::wstring wideFile = wideFolder + L"/lib\xDCE9.so";

    HANDLE handle = CreateFileW(wideFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_READONLY, nullptr);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);

    wchar_t buffer[1024] = {};
    // "./" and "x/../" are folded away by name only; x never exists. The result counts characters
    // without the terminator.
    EXPECT_EQ(
        GetFullPathNameW((wideFolder + L"/./x/../lib\xDCE9.so").c_str(), 1024, buffer, nullptr),
        wideFile.size());
    EXPECT_EQ(std::wstring(buffer), wideFile);
    // The extension is appended to the bare name before the folder is searched.
    EXPECT_EQ(SearchPathW(wideFolder.c_str(), L"lib\xDCE9", L".so", 1024, buffer, nullptr),
              wideFile.size());
    EXPECT_EQ(std::wstring(buffer), wideFile);

    // The library copied from KERNEL_TEST_LIBRARY_A must load through the escaped path and answer
    // 1.
    HMODULE module = LoadLibraryW(wideFile.c_str());
    EXPECT_EQ(ValueOf(module), 1);
    if (module) {
        EXPECT_EQ(GetModuleFileNameW(module, buffer, 1024), wideFile.size());
        EXPECT_EQ(std::wstring(buffer), wideFile);
        FreeLibrary(module);
    }

    // The old directory is saved and restored at the end, so later tests still resolve relative
    // names against it.
    const fs::path before = fs::current_path();
    ASSERT_TRUE(SetCurrentDirectoryW(wideFolder.c_str()));
    // Compares at the byte level: the escaped wide name must have reached chdir as the folder's
    // original bytes.
    EXPECT_EQ(fs::current_path(), folder);
    EXPECT_EQ(GetCurrentDirectoryW(1024, buffer), wideFolder.size());
    EXPECT_EQ(std::wstring(buffer), wideFolder);
    fs::current_path(before);
}

TEST(Files, GetFullPathNameFoldsAgainstTheWorkingDirectory) {
    const std::wstring cwd = Cwd();
    const std::wstring parent = Wide(fs::current_path().parent_path());
    struct Case {
        std::wstring name, full, filePart;
    } cases[] = {
        {L"/a/b/../c/./d.so", L"/a/c/d.so", L"d.so"},
        {L"/a//b/", L"/a/b/", L""},
        {L"/../..", L"/", L""},
        {L"rel/x.so", cwd + L"/rel/x.so", L"x.so"},
        {L"../x", parent + L"/x", L"x"},
        {L".", cwd, fs::current_path().filename().wstring()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fs::path(c.name).string());
        wchar_t buffer[512];
        // filePart is preset to the buffer, so in cases with no file part the call itself must
        // clear it or point it at the terminator.
        wchar_t* filePart = buffer;
        DWORD n = GetFullPathNameW(c.name.c_str(), 512, buffer, &filePart);
        EXPECT_EQ(n, c.full.size());
        EXPECT_EQ(std::wstring(buffer), c.full);
        EXPECT_EQ(filePart ? std::wstring(filePart) : L"", c.filePart);
    }

    // Too small: the size needed with the terminator, the buffer untouched.
    wchar_t small[4] = L"abc";
    // The answer 9 is the 8 characters of "/usr/lib" plus the terminator. With a buffer of 9 the
    // call succeeds and returns 8.
    EXPECT_EQ(GetFullPathNameW(L"/usr/lib", 4, small, nullptr), 9u);
    EXPECT_STREQ(small, L"abc");
    wchar_t exact[9];
    EXPECT_EQ(GetFullPathNameW(L"/usr/lib", 9, exact, nullptr), 8u);
    EXPECT_STREQ(exact, L"/usr/lib");
}

TEST(Files, SearchPathLooksInTheExecutableFolderThenLdLibraryPathThenTheSystem) {
    TempFolder first, second;
    // B's file is copied under A's file name into LD_LIBRARY_PATH's first folder. The first case
    // still expects A's own path, so the executable folder must be searched before it.
    const std::string libraryA = fs::path(KERNEL_TEST_LIBRARY_A).filename();
    fs::copy_file(KERNEL_TEST_LIBRARY_B, first / libraryA);
    WriteFile(second / "only-here.so", "x");
    // Read at the call, not at start-up.
    ScopedEnv libraryPath("LD_LIBRARY_PATH", first.Path().string() + ":" + second.Path().string());
    // Used as an explicit search path, this folder alone is searched, so only-here.so in the
    // second folder is not found there.
    const std::wstring firstOnly = Wide(first.Path());

    struct Case {
        const wchar_t* path;
        std::wstring name;
        const wchar_t* extension;
        std::wstring found;
    } cases[] = {
        {nullptr, Wide(libraryA), nullptr, Wide(KERNEL_TEST_LIBRARY_A)},
        {nullptr, L"only-here.so", nullptr, Wide(second / "only-here.so")},
        {nullptr, L"only-here", L".so", Wide(second / "only-here.so")},
        {nullptr, L"libc.so.6", nullptr, L"/lib/x86_64-linux-gnu/libc.so.6"},
        {nullptr, L"no-such-library.so", nullptr, L""},
        {nullptr, L"only-here.so.1", L".so", L""},
        {firstOnly.c_str(), L"only-here.so", nullptr, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fs::path(c.name).string());
        wchar_t buffer[1024] = {};
        wchar_t* filePart = nullptr;
        // Cleared first so that the ERROR_FILE_NOT_FOUND check reflects this call alone.
        SetLastError(ERROR_SUCCESS);
        DWORD n = SearchPathW(c.path, c.name.c_str(), c.extension, 1024, buffer, &filePart);
        EXPECT_EQ(n, c.found.size());
        EXPECT_EQ(std::wstring(buffer), c.found);
        if (c.found.empty()) {
            EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
        } else {
            // The file part points at the last component inside the returned buffer.
            EXPECT_EQ(std::wstring(filePart), fs::path(c.found).filename().wstring());
        }
    }

    const std::wstring found = Wide(second / "only-here.so");
    wchar_t small[8] = {};
    // With 8 characters of room the call returns the needed size with the terminator, found.size()
    // + 1, and leaves the zeroed buffer's first character untouched.
    EXPECT_EQ(SearchPathW(nullptr, L"only-here.so", nullptr, 8, small, nullptr), found.size() + 1);
    EXPECT_EQ(small[0], L'\0');
}

TEST(Files, AReadHandleWithoutWriteSharingKeepsTheBytesOfItsOpening) {
    TempFolder folder;
    const fs::path file = folder / "runtime.so";
    // Without write sharing the handle must keep the bytes it opened with. With FILE_SHARE_WRITE
    // it reads the file as rewritten.
    struct Case {
        DWORD share;
        std::string seen;
    } cases[] = {
        {FILE_SHARE_READ, "original"},
        {FILE_SHARE_READ | FILE_SHARE_WRITE, "REPLACED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.share);
        // Reset at the start of each case, since the previous case left the longer content behind.
        WriteFile(file, "original");
        HANDLE handle = CreateFileW(Wide(file).c_str(), GENERIC_READ, c.share, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_READONLY, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        // Rewritten in place to 19 bytes while the handle is open. The check after it proves the
        // disk really changed.
        WriteFile(file, "REPLACED-and-longer");
        ASSERT_EQ(ReadAll(file), "REPLACED-and-longer");

        char bytes[64] = {};
        DWORD read = 0;
        // The first 8 bytes read "original" from the snapshot, or "REPLACED" from the live file.
        ASSERT_TRUE(ReadFile(handle, bytes, 8, &read, nullptr));
        EXPECT_EQ(std::string(bytes, read), c.seen);

        LARGE_INTEGER size{}, position{};
        ASSERT_TRUE(GetFileSizeEx(handle, &size));
        // 19 is the length of "REPLACED-and-longer"; 8 is the length of "original".
        EXPECT_EQ(size.QuadPart, c.share & FILE_SHARE_WRITE ? 19 : 8);
        // After seeking to offset 4, the next four bytes are "inal" from the snapshot or "ACED"
        // from the live file, hence c.seen.substr(4).
        ASSERT_TRUE(SetFilePointerEx(handle, LARGE_INTEGER{4}, &position, FILE_BEGIN));
        EXPECT_EQ(position.QuadPart, 4);
        ASSERT_TRUE(ReadFile(handle, bytes, 4, &read, nullptr));
        EXPECT_EQ(std::string(bytes, read), c.seen.substr(4));
        EXPECT_TRUE(CloseHandle(handle));
    }
}

TEST(Files, CreateFileFailures) {
    TempFolder folder;
    WriteFile(folder / "file", "x");
    MakeNonRegular(NonRegular::Fifo, folder / "fifo");
    MakeNonRegular(NonRegular::Device, folder / "device");
    // Directories are refused as access denied, while FIFOs and devices are refused as a bad file
    // type. 0x40000000 is Windows' GENERIC_WRITE bit, and disposition 2 is CREATE_ALWAYS in
    // Windows' numbering; both count as invalid parameters here.
    struct Case {
        std::wstring name;
        DWORD access;
        DWORD disposition;
        DWORD error;
    } cases[] = {
        {Wide(folder / "missing"), GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {Wide(folder.Path()), GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {Wide(folder / "fifo"), GENERIC_READ, OPEN_EXISTING, ERROR_BAD_FILE_TYPE},
        {Wide(folder / "device"), GENERIC_READ, OPEN_EXISTING, ERROR_BAD_FILE_TYPE},
        {Wide(folder / "file"), GENERIC_READ | 0x40000000u, OPEN_EXISTING, ERROR_INVALID_PARAMETER},
        {Wide(folder / "file"), GENERIC_READ, 2, ERROR_INVALID_PARAMETER},
    };
    FifoRelease release({folder / "fifo"});
    for (const Case& c : cases) {
        SCOPED_TRACE(fs::path(c.name).string());
        // Cleared so each expected error comes from that case's own call.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(CreateFileW(c.name.c_str(), c.access, FILE_SHARE_READ, nullptr, c.disposition, 0,
                              nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }

    HANDLE handle = CreateFileW(Wide(folder / "file").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    // After this close the handle value is dead. Every use below must fail and never reach another
    // open file.
    ASSERT_TRUE(CloseHandle(handle));
    SetLastError(ERROR_SUCCESS);
    // A second close is refused with ERROR_INVALID_HANDLE rather than succeeding twice.
    EXPECT_FALSE(CloseHandle(handle));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    char byte;
    EXPECT_FALSE(ReadFile(handle, &byte, 1, nullptr, nullptr));
    EXPECT_EQ(GetHandleFd(handle), -1);
}

TEST(Files, ReadingARegularFileFollowsLinksAndStopsAtTheLimit) {
    TempFolder folder;
    WriteFile(folder / "file", "0123456789");
    fs::create_symlink(folder / "file", folder / "link");
    std::vector<BYTE> bytes;
    // The read follows the symbolic link and stops after the 4-byte limit.
    ASSERT_TRUE(ReadRegularFile((folder / "link").string(), bytes, 4));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123");
    // The vector is not cleared: the full read appends to the "0123" already there, which gives
    // "01230123456789".
    ASSERT_TRUE(ReadRegularFile((folder / "file").string(), bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "01230123456789");

    MakeNonRegular(NonRegular::Fifo, folder / "fifo");
    FifoRelease release({folder / "fifo"});
    SetLastError(ERROR_SUCCESS);
    // A FIFO is refused with a file-type error, without an open that would wait for a writer.
    EXPECT_FALSE(ReadRegularFile((folder / "fifo").string(), bytes));
    EXPECT_EQ(GetLastError(), ERROR_BAD_FILE_TYPE);
    char text[64] = {};
    // The layer supplies its own text for this code, ending in CR LF as Windows' messages do.
    ASSERT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_BAD_FILE_TYPE, 0, text,
                             sizeof text, nullptr),
              0u);
    EXPECT_STREQ(text, "Not a regular file.\r\n");
}

// What stands in the first folder under the library's name is passed over by the
// search, and loading it by its path gives nothing, without waiting on a FIFO's open.
TEST(Library, OnlyRegularFilesAreFoundAndLoaded) {
    // The search must skip the non-regular entry in the first folder and reach the regular copy in
    // the second.
    TempFolder first, second;
    const std::string name = "kernel-test-searched.so";
    fs::copy_file(KERNEL_TEST_LIBRARY_B, second / name);
    ScopedEnv libraryPath("LD_LIBRARY_PATH", first.Path().string() + ":" + second.Path().string());
    // Each kind of non-regular file is tried in turn under the same name.
    for (NonRegular kind : kNonRegularKinds) {
        SCOPED_TRACE(Describe(kind));
        MakeNonRegular(kind, first / name);
        FifoRelease release({first / name});
        wchar_t found[1024] = {};
        EXPECT_EQ(SearchPathW(nullptr, Wide(name).c_str(), nullptr, 1024, found, nullptr),
                  Wide(second / name).size());
        EXPECT_EQ(std::wstring(found), Wide(second / name));

        // A bare-name load follows the same search, so it gets B's copy and answers 2.
        HMODULE module = LoadLibraryW(Wide(name).c_str());
        EXPECT_EQ(ValueOf(module), 2);
        if (module) FreeLibrary(module);
        SetLastError(ERROR_SUCCESS);
        // Loading the non-regular entry by its own path fails as an absent module.
        EXPECT_EQ(LoadLibraryW(Wide(first / name).c_str()), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    }
}

TEST(Library, LoadsBindsAndFrees) {
    HMODULE module = LoadLibraryW(Wide(KERNEL_TEST_LIBRARY_A).c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(ValueOf(module), 1);
    SetLastError(ERROR_SUCCESS);
    // A missing symbol gives null with ERROR_PROC_NOT_FOUND; the module stays loaded and is freed
    // next.
    EXPECT_EQ(GetProcAddress(module, "no_such_function"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_TRUE(FreeLibrary(module));

    SetLastError(ERROR_SUCCESS);
    // A missing path and a file that is not a library both fail with ERROR_MOD_NOT_FOUND.
    EXPECT_EQ(LoadLibraryW(L"/no/such/library.so"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    TempFolder folder;
    WriteFile(folder / "not-a-library.so", "text");
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(LoadLibraryW(Wide(folder / "not-a-library.so").c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(Library, ABareNameIsFoundInTheExecutableFolderFirst) {
    // The same file name in LD_LIBRARY_PATH holds the other build.
    TempFolder folder;
    const fs::path name = fs::path(KERNEL_TEST_LIBRARY_A).filename();
    // B is copied under A's name into the only LD_LIBRARY_PATH folder. The load answering 1 shows
    // the executable folder won.
    fs::copy_file(KERNEL_TEST_LIBRARY_B, folder / name);
    ScopedEnv libraryPath("LD_LIBRARY_PATH", folder.Path().string());

    HMODULE module = LoadLibraryW(Wide(name.stem()).c_str());  // ".so" is added
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(ValueOf(module), 1);
    EXPECT_TRUE(FreeLibrary(module));

    // This name resolves to the program's own module handle, and freeing that handle still
    // succeeds.
    HMODULE builtIn = LoadLibraryW(L"wintrust");
    EXPECT_EQ(builtIn, GetModuleHandleW(nullptr));
    EXPECT_TRUE(FreeLibrary(builtIn));
}

// The file is replaced on disk between the check through the handle and the load:
// the load must still give what the handle read.
TEST(Library, WhileAHandleHoldsASnapshotTheSnapshotIsLoaded) {
    TempFolder folder;
    const fs::path file = folder / "runtime.so";
    fs::copy_file(KERNEL_TEST_LIBRARY_A, file);
    HANDLE handle = CreateFileW(Wide(file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_READONLY, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    // The file is overwritten in place with B's bytes while a handle without write sharing holds
    // A's.
    WriteFile(file, ReadAll(KERNEL_TEST_LIBRARY_B));

    // A different spelling of the same path must still match the open handle once it is folded, so
    // the load answers 1, not 2.
    HMODULE module = LoadLibraryW(Wide(folder / "sub/../runtime.so").c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(ValueOf(module), 1);
    EXPECT_TRUE(CloseHandle(handle));
    EXPECT_TRUE(FreeLibrary(module));

    // With no handle open, the file as it is now.
    module = LoadLibraryW(Wide(file).c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(ValueOf(module), 2);
    EXPECT_TRUE(FreeLibrary(module));
}

// Each snapshot is loaded under a name of its own, even after the first one's handle
// is closed and its descriptor numbers are free again.
TEST(Library, TwoSnapshotsLoadedInTurnStayApart) {
    TempFolder folder;
    fs::copy_file(KERNEL_TEST_LIBRARY_A, folder / "a.so");
    fs::copy_file(KERNEL_TEST_LIBRARY_B, folder / "b.so");
    HMODULE modules[2] = {};
    const char* names[2] = {"a.so", "b.so"};
    // Each handle is closed right after its load, so the next open may reuse its descriptor
    // numbers.
    for (int i = 0; i < 2; ++i) {
        const std::wstring path = Wide(folder / names[i]);
        HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_READONLY, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        modules[i] = LoadLibraryW(path.c_str());
        ASSERT_NE(modules[i], nullptr);
        EXPECT_TRUE(CloseHandle(handle));
    }
    // The answers 1 and 2 show the second load did not reuse the first snapshot's name and get A
    // again.
    EXPECT_EQ(ValueOf(modules[0]), 1);
    EXPECT_EQ(ValueOf(modules[1]), 2);
    EXPECT_TRUE(FreeLibrary(modules[0]));
    EXPECT_TRUE(FreeLibrary(modules[1]));
}

TEST(Heap, ZeroMemoryClearsAReusedBlock) {
    HANDLE heap = GetProcessHeap();
    auto* bytes = static_cast<unsigned char*>(HeapAlloc(heap, 0, 200));
    ASSERT_NE(bytes, nullptr);
    // The block is filled with a non-zero pattern before freeing, so a reused block would show it.
    std::memset(bytes, 0xAB, 200);
    ASSERT_TRUE(HeapFree(heap, 0, bytes));

    // Same size as before, so the allocator may hand back the same block. HEAP_ZERO_MEMORY must
    // clear all 200 bytes regardless.
    bytes = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 200));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 200), std::vector<unsigned char>(200, 0));
    EXPECT_TRUE(HeapFree(heap, 0, bytes));
}

// Priorities are nice values above the process's, on the calling thread alone and on the
// threads it starts afterwards; the main thread keeps its own.
TEST(Threads, APriorityBelowNormalIsAHigherNiceValueOfTheCallingThread) {
    // On Linux, getpriority with a thread id as the PRIO_PROCESS target reads that thread's own
    // nice value.
    const auto niceOf = [](pid_t thread) {
        return getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    };
    // getpid is the main thread's id, so base is the main thread's nice value.
    const int base = niceOf(getpid());
    int below = 0, started = 0, lowest = 0;
    // Preset to success values so that a failing call is seen, not a leftover.
    BOOL wrongHandle = TRUE, wrongValue = TRUE;
    DWORD handleError = 0, valueError = 0;
    // The work runs on a new thread so the main thread's nice value can be checked untouched
    // afterwards. An ASSERT inside the lambda leaves only the lambda.
    std::thread([&] {
        ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL));
        below = niceOf(gettid());
        // A thread started after the change inherits the caller's raised nice value.
        std::thread([&] { started = niceOf(gettid()); }).join();
        ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST));
        lowest = niceOf(gettid());
        // A null handle is rejected with ERROR_INVALID_HANDLE, and 5 is not an accepted priority,
        // so it gives ERROR_INVALID_PARAMETER.
        wrongHandle = SetThreadPriority(nullptr, THREAD_PRIORITY_LOWEST);
        handleError = GetLastError();
        wrongValue = SetThreadPriority(GetCurrentThread(), 5);
        valueError = GetLastError();
    }).join();
    // Below normal adds 3 and lowest adds 6, capped at nice 19. For example, base 0 gives 3 and 6,
    // while base 17 gives 19 for both.
    EXPECT_EQ(below, std::min(base + 3, 19));
    EXPECT_EQ(started, below);
    EXPECT_EQ(lowest, std::min(base + 6, 19));
    EXPECT_EQ(niceOf(getpid()), base);
    EXPECT_FALSE(wrongHandle);
    EXPECT_EQ(handleError, ERROR_INVALID_HANDLE);
    EXPECT_FALSE(wrongValue);
    EXPECT_EQ(valueError, ERROR_INVALID_PARAMETER);
}
