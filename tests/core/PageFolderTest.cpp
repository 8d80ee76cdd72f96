#include <gtest/gtest.h>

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
