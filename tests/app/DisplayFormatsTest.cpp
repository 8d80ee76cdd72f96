// The file-name tags that choose the display format, and the panel's progress script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The panel's time, progress and length, in that order: the fraction with six digits,
// and never a time beyond the length or before the start, whatever the clock says.
TEST(DisplayFormatsTest, TheProgressScriptsKeepTheTimeWithinTheLength) {
    const struct {
        std::int64_t clock;
        std::int64_t duration;
        const char* time;
        const char* progress;
        const char* total;
    } cases[] = {
        {5000000, 0, "00:05", "setProgress(0);", "00:00"},
        {0, 0, "00:00", "setProgress(0);", "00:00"},
        {65000000, 7200000000, "01:05", "setProgress(0.00902778);", "120:00"},
        {1000000, 3000000, "00:01", "setProgress(0.333333);", "00:03"},
        {1500000, 3000000, "00:01", "setProgress(0.5);", "00:03"},
        {3000000, 3000000, "00:03", "setProgress(1);", "00:03"},
        {207000000, 180000000, "03:00", "setProgress(1);", "03:00"},
        {-5000000, 180000000, "00:00", "setProgress(0);", "03:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.clock) + "/" + std::to_string(c.duration));
        const std::vector<std::string> scripts = ProgressScripts(c.clock, c.duration);
        ASSERT_EQ(scripts.size(), 3u);
        EXPECT_EQ(scripts[0], std::string("setCurrentTime(\"") + c.time + "\");");
        EXPECT_EQ(scripts[1], c.progress);
        EXPECT_EQ(scripts[2], std::string("setTotalTime(\"") + c.total + "\");");
    }
}

}  // namespace
