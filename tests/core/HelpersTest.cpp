/*
 * Checks the helpers that turn platform failures and wide strings into text. CheckHResult writes
 * one line to std::cerr for a failing code and returns false. NextPowerOfTwo rounds a count up to
 * a power of two. WideToUtf8 converts file names to UTF-8. GetLastErrorString reads the thread's
 * last error.
 */
#include <gtest/gtest.h>

#include <iostream>

#include "StreamCapture.h"
#include "core/Helpers.h"
#include "win32/Kernel.h"

// Each failure prints its code as a signed 32-bit number: 0x80070057 is 2147942487 unsigned, and
// minus 2^32 that gives -2147024809. A code with no known text still prints the line, which then
// ends at the colon and space.
TEST(CheckHResult, LogsKnownAndUnknownFailures) {
    struct Case {
        std::uint32_t code;
        const char* line;
    } cases[] = {
        {0x80070057u, "HResult -2147024809 Create: Invalid argument\n"},
        {0x80004001u, "HResult -2147467263 Create: Not implemented\n"},
        {0x80004005u, "HResult -2147467259 Create: Fail\n"},
        {0x8007000Eu, "HResult -2147024882 Create: Out of memory\n"},
        {0x887A0001u, "HResult -2005270527 Create: DXGI Invalid Call\n"},
        {0x887A002Du, "HResult -2005270483 Create: Component missing\n"},
        {0x887C0002u, "HResult -2005139454 Create: File not found\n"},
        {0x80004002u, "HResult -2147467262 Create: \n"},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so Text holds only that case's line.
        StreamCapture err(std::cerr);
        EXPECT_FALSE(CheckHResult(static_cast<HRESULT>(c.code), "Create"));
        EXPECT_EQ(err.Text(), c.line);
    }
}

// S_FALSE counts as success just as S_OK does, and neither writes anything.
TEST(CheckHResult, SuccessCodesPassSilently) {
    StreamCapture err(std::cerr);
    EXPECT_TRUE(CheckHResult(S_OK, "x"));
    EXPECT_TRUE(CheckHResult(S_FALSE, "x"));
    EXPECT_EQ(err.Text(), "");
}

TEST(NextPowerOfTwo, Examples) {
    struct Case {
        unsigned in, out;
    } cases[] = {{1, 1},       {2, 2},       {3, 4}, {500, 512},
                 {1024, 1024}, {1025, 2048}, {0, 0}, {16777217u, 16777216u}};
    for (const Case& c : cases) EXPECT_EQ(NextPowerOfTwo(c.in), c.out) << c.in;
}

TEST(WideToUtf8, ConvertsEmptyAsciiAndNonAscii) {
    EXPECT_EQ(WideToUtf8(L""), "");
    EXPECT_EQ(WideToUtf8(L"video.mp4"), "video.mp4");
    EXPECT_EQ(WideToUtf8(L"Spherical 360\u00BA \u4E16 \U0001F600"),
              "Spherical 360\xC2\xBA \xE4\xB8\x96 \xF0\x9F\x98\x80");
    // The bytes of a file name that are not UTF-8, as the platform carries them.
    EXPECT_EQ(WideToUtf8(L"bad\xDCFF\xDCFE.mp4"), "bad\xFF\xFE.mp4");
}

// Zero and an unknown code both give an empty string, while a system code gives its message with
// the trailing CRLF kept.
TEST(GetLastErrorString, EmptyWithoutErrorElseSystemText) {
    SetLastError(0);
    EXPECT_EQ(GetLastErrorString(), "");
    SetLastError(ERROR_FILE_NOT_FOUND);
    std::string text = GetLastErrorString();
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    SetLastError(0x7FFF);
    EXPECT_EQ(GetLastErrorString(), "");
}
