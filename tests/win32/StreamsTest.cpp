// The wide streams reach the same files as the narrow ones, in order, as UTF-8.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "win32/Streams.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes, so the comparison sees exactly the UTF-8 bytes written, with
// no newline translation.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(Streams, NarrowAndWideTextShareOneFileInOrder) {
    // The pid in the folder name keeps concurrent runs of this test from writing to the same
    // files.
    fs::path dir = fs::temp_directory_path() / ("win32-streams-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path out = dir / "out.log";
    fs::path err = dir / "err.log";
    // The child does the reopening and installing, so the test runner's own stdout and stderr are
    // never redirected.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // What the entry point does: reopen both streams, keep the stream objects in
        // step with them, then install the bridge.
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) {
            _exit(3);
        }
        std::ios::sync_with_stdio(true);
        InstallWideStreamBridge();
        std::cout << "pwd: ";
        std::wcout << L"/home/\u00FCser/\u4E16\u754C" << L"\n";
        std::cout << "file @";
        std::wcout << L"/opt/\U0001F3A5" << std::endl;
        std::printf("printf line\n");
        std::wcout << 42 << L" frames" << std::endl;
        std::cerr << "VudozuvIV Desktop Player 1.2.0.1\n";
        std::wcerr << L"Dropped \u00BA";
        std::cerr << " then narrow\n";
        std::wcerr << L"wide again\n";
        // Exit code 5 means the wide error stream was left without unitbuf, so its writes would
        // not be flushed at once.
        if (!(std::wcerr.flags() & std::ios_base::unitbuf)) _exit(5);
        std::fflush(nullptr);
        // _exit skips static destructors and atexit handlers, so the explicit fflush above is what
        // puts buffered text in the files; exit 4 means a wide stream reported failure.
        _exit(std::wcout.good() && std::wcerr.good() ? 0 : 4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Each expected string is the UTF-8 form of the wide literals, interleaved with the narrow and
    // printf text in the order written.
    EXPECT_EQ(Read(out),
              "pwd: /home/\xC3\xBCser/\xE4\xB8\x96\xE7\x95\x8C\nfile @/opt/\xF0\x9F\x8E\xA5\n"
              "printf line\n42 frames\n");
    EXPECT_EQ(Read(err),
              "VudozuvIV Desktop Player 1.2.0.1\nDropped \xC2\xBA then narrow\nwide again\n");
    fs::remove_all(dir);
}
