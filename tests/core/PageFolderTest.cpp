#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "TempFolder.h"
#include "core/PageFolder.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(PageFolder, AFolderWhosePathIsNotUtf8IsReachedThroughALinkWhileItLives) {
    TempFolder root("lumaview-pages");
    const fs::path runtime = root / "run";
    fs::create_directory(runtime);
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.string());
    const struct {
        const char* name;
        bool linked;
    } cases[] = {
        {"Vid\xE9os", true},     // a Latin-1 byte
        {"\xED\xA0\x80", true},  // a surrogate's code, which UTF-8 excludes
        {"Vid\xC3\xA9os", false},
        {"a b", false},
        {"#1", false},
        {"50%", false},
        {"why?", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = (root / c.name / "bin").string() + "/";
        fs::create_directories(folder);
        std::ofstream(folder + "page.html") << "the page";
        std::string path;
        {
            PageFolder pages(folder);
            path = pages.Path();
            EXPECT_EQ(ReadFile(path + "page.html"), "the page");
            if (!c.linked) {
                EXPECT_EQ(path, folder);
                continue;
            }
            // In a private folder of the runtime folder, under the folder's own name.
            EXPECT_EQ(path.rfind(runtime.string() + "/lumaview-pages-", 0), 0u) << path;
            EXPECT_EQ(path.substr(path.size() - 5), "/bin/") << path;
            EXPECT_EQ(fs::status(fs::path(path).parent_path().parent_path()).permissions(),
                      fs::perms::owner_all);
        }
        EXPECT_TRUE(fs::is_empty(runtime));
        EXPECT_EQ(ReadFile(folder + "page.html"), "the page");
    }

    // A runtime folder that is not UTF-8 itself is passed over for the temporary folder.
    ScopedEnv oddRuntimeEnv("XDG_RUNTIME_DIR", (root / "run\xE9").string());
    fs::create_directory(root / "run\xE9");
    PageFolder pages((root / "Vid\xE9os" / "bin").string() + "/");
    EXPECT_EQ(pages.Path().find('\xE9'), std::string::npos) << pages.Path();
    EXPECT_EQ(ReadFile(pages.Path() + "page.html"), "the page");
}

// A shutdown signal that ends the program by its default action, as one does before the
// window watches them, takes the link with it; one that is ignored stays ignored. Each
// case runs in a child that reports once its link is made and is then sent the signal
// (the ignored one raises it itself first).
TEST(PageFolder, TheLinkGoesWithAProcessThatAShutdownSignalEnds) {
    TempFolder root("lumaview-pages-signal");
    const fs::path runtime = root / "run";
    fs::create_directory(runtime);
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.string());
    const std::string folder = (root / "Vid\xE9os" / "bin").string() + "/";
    fs::create_directories(folder);
    const struct {
        int signal;
        bool ignored;
    } cases[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGINT, false}, {SIGHUP, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "signal " << c.signal << (c.ignored ? ", ignored" : ""));
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(report[0]);
            // Set either way: the child inherits what the test runner was started with.
            signal(c.signal, c.ignored ? SIG_IGN : SIG_DFL);
            PageFolder pages(folder);
            // An ignored signal is raised here, where it is taken before raise returns:
            // one sent from the parent could still be pending at its checks below.
            if (c.ignored) raise(c.signal);
            const char linked = pages.Path() != folder ? 'L' : '-';
            if (write(report[1], &linked, 1) != 1) _exit(3);
            pause();  // until the signal ends it, or another one when it is ignored
            _exit(2);
        }
        close(report[1]);
        char linked = 0;
        EXPECT_EQ(read(report[0], &linked, 1), 1);
        close(report[0]);
        EXPECT_EQ(linked, 'L');
        EXPECT_FALSE(fs::is_empty(runtime));
        if (c.ignored) {
            // Still running, and its link with it, until something else ends it.
            int status = 0;
            EXPECT_EQ(waitpid(child, &status, WNOHANG), 0);
            EXPECT_FALSE(fs::is_empty(runtime));
            kill(child, SIGKILL);
            for (const auto& entry : fs::directory_iterator(runtime)) fs::remove_all(entry);
        } else {
            kill(child, c.signal);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), c.ignored ? SIGKILL : c.signal);
        EXPECT_TRUE(fs::is_empty(runtime));
    }
}
