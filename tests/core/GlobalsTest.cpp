#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/Globals.h"

TEST(FolderFileUrl, EscapesWhatAUrlCannotCarryAndKeepsTheRest) {
    struct Case {
        const char* folder;
        const char* url;
    } cases[] = {
        {"/", "file:///"},
        {"/opt/lumaview/bin/", "file:///opt/lumaview/bin/"},
        {"/home/a b/", "file:///home/a%20b/"},
        {"/m\xC3\xA9" "dia/\xE4\xB8\x96/", "file:///m%C3%A9dia/%E4%B8%96/"},
        // '#' and '%' would start a fragment and an escape; quotes and '<' cannot stand
        // in a page's attribute or text.
        {"/a#b%c/", "file:///a%23b%25c/"},
        {"/\"q\"'s<x>/", "file:///%22q%22's%3Cx%3E/"},
        {"/r&d/-._~!$()*+,=:@/", "file:///r&d/-._~!$()*+,=:@/"},
        // Escaped too: a file URL reads "%3B" as the same name.
        {"/a;b/", "file:///a%3Bb/"},
        {"relative/", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FolderFileUrl(c.folder), c.url) << c.folder;
}

TEST(FolderFileUrl, ThePrefixIsTheExecutablesFolder) {
    const std::filesystem::path folder = std::filesystem::canonical("/proc/self/exe").parent_path();
    EXPECT_EQ(g_FileUrlPrefix, FolderFileUrl(folder.string() + "/"));
    EXPECT_EQ(g_UiPages[4], g_FileUrlPrefix + "index.html");
}
