// The file-name tags that choose the display format, and the panel's progress script.
#include <gtest/gtest.h>

#include <string>

#include "app/DisplayFormats.h"
#include "app/KivApp.h"

namespace {

TEST(DisplayFormatsTest, TheFileNameTagChoosesTheFormat) {
    const struct {
        const char* path;
        int format;
    } cases[] = {
        {"/videos/stage_3dh_LR.mp4", 3},
        {"/videos/reef_3d_LR.mkv", 1},
        {"/videos/canyon_3dv.mp4", 2},
        {"/videos/canyon_3d_OU.avi", 2},
        {"/videos/plain.mp4", 0},
        {"/videos/reef_3d_lr.mp4", 0},               // the search is case-sensitive
        {"/videos/_3d_OU./clip.mp4", 2},             // a tag in a folder name counts
        {"/videos/both_3d_OU._3dh_LR.mp4", 3},       // side by side is searched first
        {"/videos/both_3d_LR._3d_OU.mp4", 1},        // then the 3D tags
        {"/videos/_3d_LR", 0},                       // the tag includes the dot
    };
    for (const auto& c : cases) EXPECT_EQ(DisplayFormatOfPath(c.path), c.format) << c.path;
}

TEST(DisplayFormatsTest, EachFormatHasItsMenuItemAndItsTags) {
    for (int format : {0, 1, 2, 3}) {
        EXPECT_EQ(DisplayFormatOfMenuItem(DisplayFormatMenuItem(format)), format);
    }
    EXPECT_EQ(DisplayFormatMenuItem(5), 0u);
    EXPECT_EQ(DisplayFormatTags(0).front(), "");
    EXPECT_EQ(DisplayFormatTags(2).front(), "_3d_OU.");
    EXPECT_EQ(DisplayFormatTags(5).front(), "");
}

TEST(DisplayFormatsTest, TheProgressScriptWritesTheFractionWithSixDigits) {
    const struct {
        std::int64_t clock;
        std::int64_t duration;
        const char* script;
    } cases[] = {
        {5000000, 0, "setProgress(0);"},
        {0, 0, "setProgress(0);"},
        {65000000, 7200000000, "setProgress(0.00902778);"},
        {1000000, 3000000, "setProgress(0.333333);"},
        {1500000, 3000000, "setProgress(0.5);"},
        {3000000, 3000000, "setProgress(1);"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgressScript(c.clock, c.duration), c.script) << c.clock << "/" << c.duration;
    }
}

}  // namespace
