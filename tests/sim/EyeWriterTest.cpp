// Eye images: which frames, the file names, the pictures, and files replaced whole.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "PngRead.h"
#include "TempFolder.h"
#include "common/SimHeadset.h"

namespace {

namespace fs = std::filesystem;

// width x height, red rising to the right, green downwards, blue 7, alpha 0 (dropped).
sim::EyeImage Gradient(int width, int height) {
    // Rows are appended top to bottom, four bytes a pixel, so pixel (x, y) starts at byte (y *
    // width + x) * 4.
    sim::EyeImage image{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.rgba.insert(image.rgba.end(), {std::uint8_t(x * 10), std::uint8_t(y * 10), 7, 0});
        }
    }
    return image;
}

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(SimEyeWriter, FramesWanted) {
    TempFolder folder;
    {
        ScopedEnv eyes("LUMAVIEW_SIM_EYES", folder.Path().string());
        ScopedEnv every("LUMAVIEW_SIM_EYE_EVERY", "3");
        const sim::CEyeWriter writer;
        for (auto [frame, wanted] :
             {std::pair{0, true}, {1, false}, {2, false}, {3, true}, {9, true}}) {
            // A frame is wanted when its number is a multiple of the period: 0, 3 and 9 with a
            // period of 3.
            EXPECT_EQ(wanted, writer.Wants(frame)) << frame;
        }
    }
    {
        ScopedEnv eyes("LUMAVIEW_SIM_EYES", folder.Path().string());
        ScopedEnv every("LUMAVIEW_SIM_EYE_EVERY", "often");
        testing::internal::CaptureStderr();
        const sim::CEyeWriter writer;  // the default, every 30th
        // The unreadable period is reported on stderr, with the text that was given.
        EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("often"));
        EXPECT_TRUE(writer.Wants(0));
        EXPECT_FALSE(writer.Wants(29));
        EXPECT_TRUE(writer.Wants(60));
    }
    unsetenv("LUMAVIEW_SIM_EYES");
    // With no eyes folder set, no frame is wanted, not even frame 0.
    EXPECT_FALSE(sim::CEyeWriter().Wants(0));
}

TEST(SimEyeWriter, WritesEachEyeUnderItsNameAsAWholeNewFile) {
    TempFolder folder;
    const fs::path eyesFolder = folder / "eyes";  // made by the writer
    ScopedEnv eyes("LUMAVIEW_SIM_EYES", eyesFolder.string());
    const sim::CEyeWriter writer;

    writer.Write(42, 1, Gradient(5, 4));
    // Eye 1 is the right eye; the frame number is padded to six digits, while 1234567 below keeps
    // all seven.
    const RgbImage right = ReadPng((eyesFolder / "right-000042.png").string());
    ASSERT_EQ(5, right.width);
    ASSERT_EQ(4, right.height);
    // Red at column 4 is 4 * 10 = 40 and green at row 3 is 30; blue is 7 everywhere.
    EXPECT_EQ(40, right.At(4, 0)[0]);
    EXPECT_EQ(30, right.At(4, 3)[1]);
    EXPECT_EQ(7, right.At(2, 2)[2]);

    // A reader that has the old file open keeps reading the old file: the new one
    // replaces it by name instead of being written into it.
    const fs::path left = eyesFolder / "left-1234567.png";
    writer.Write(1234567, 0, Gradient(3, 3));
    const fs::path reader = folder / "held-by-a-reader.png";
    // The hard link keeps the first file's contents reachable under a second name.
    fs::create_hard_link(left, reader);
    const std::string before = Contents(reader);
    writer.Write(1234567, 0, Gradient(6, 2));
    // The link still holds the 3x3 image, so the writer swapped the name over to a new file.
    EXPECT_EQ(before, Contents(reader));
    EXPECT_EQ(6, ReadPng(left.string()).width);

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(eyesFolder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // Only the two images are left: the replacement leaves no temporary file behind.
    EXPECT_EQ((std::vector<std::string>{"left-1234567.png", "right-000042.png"}), names);
}

TEST(SimEyeWriter, AFolderThatCannotBeWrittenIsReported) {
    TempFolder folder;
    // A regular file sits where the folder should be, so nothing can be created under it.
    std::ofstream(folder / "file") << "not a folder";
    ScopedEnv eyes("LUMAVIEW_SIM_EYES", (folder / "file").string());
    testing::internal::CaptureStderr();
    sim::CEyeWriter().Write(0, 0, Gradient(2, 2));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("cannot write"));
}

}  // namespace
