/*
 * Feeds OBJ text to ReadObjModel and checks the two lists it fills. positions counts every vertex
 * line read. triangleVertices holds three points per accepted face in reverse order, so "f 1 2 3"
 * yields vertex 3, then 2, then 1. The table cases cover ignored lines, normals, bad or non-finite
 * faces and line endings. Two further tests check the single error line for bad faces, and the
 * message LoadObjModel gives when its file is absent from the working folder.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "drawing/ObjModel.h"

namespace {

using DirectX::XMFLOAT3;

// Turns points into arrays so EXPECT_EQ can compare whole lists and print them on failure.
std::vector<std::array<float, 3>> Flatten(const std::vector<XMFLOAT3>& list) {
    std::vector<std::array<float, 3>> result;
    for (const XMFLOAT3& p : list) result.push_back({p.x, p.y, p.z});
    return result;
}

struct ObjCase {
    const char* name;
    const char* text;
    std::vector<std::array<float, 3>> triangleVertices;
    // The number of lines counted as vertices, normal lines included.
    size_t positions;
};
// Names the case in test listings (and so in ctest's test names).
void PrintTo(const ObjCase& c, std::ostream* out) { *out << c.name; }

class ObjModelCases : public testing::TestWithParam<ObjCase> {};

TEST_P(ObjModelCases, ReadsFacesInReverseOrder) {
    std::istringstream input(GetParam().text);
    ObjModel model;
    ReadObjModel(input, model);
    EXPECT_EQ(Flatten(model.triangleVertices), GetParam().triangleVertices);
    EXPECT_EQ(model.positions.size(), GetParam().positions);
}

// The last argument names each instance after its case, so a failing case shows up by name rather
// than by index.
INSTANTIATE_TEST_SUITE_P(
    Examples, ObjModelCases,
    testing::Values(
        ObjCase{"OneFace",
                "v 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\n",
                {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
                3},
        ObjCase{"NoFaces", "v 1 0 0\nv 0 1 0\nv 0 0 1\n", {}, 3},
        // A normal line counts as a vertex line: index 1 is the normal.
        ObjCase{"NormalShiftsIndices",
                "vn 9 9 9\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 2 3 4\n",
                {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
                4},
        ObjCase{"OtherLinesIgnored",
                "# comment\no sphere\ng group\ns 1\nusemtl none\n\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
                "f 1 2 3\n",
                {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
                3},
        // Indices past the vertices read so far (also later ones), zero, negative or
        // slash forms are dropped; the good face after them still counts.
        ObjCase{"BadFacesSkipped",
                "v 1 0 0\nv 0 1 0\nf 1 2 3\nv 0 0 1\nf 0 1 2\nf -1 1 2\nf 1/1 2/2 3/3\nf 1 2 3\n",
                {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
                3},
        // Faces on a vertex that is no finite number are dropped; that vertex still
        // counts, so the last face finds vertices 2, 4 and 5.
        ObjCase{"NonFiniteVertexSkipsItsFaces",
                "v nan 0 0\nv 1 0 0\nv 1 inf 0\nv 0 1 0\nv 0 0 1\nv 0 0 -inf\nv 1e999 0 0\n"
                "f 1 2 4\nf 2 3 4\nf 2 4 6\nf 2 4 7\nf 2 4 5\n",
                {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
                7},
        ObjCase{"CarriageReturnLineEnds",
                "v 1 0 0\rv 0 1 0\rv 0 0 1\rf 1 2 3\r",
                {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
                3},
        ObjCase{"MixedLineEnds",
                "v 1 0 0\r\n\r\nv 0 1 0\rv 0 0 1\nf 1 2 3",
                {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
                3}),
    [](const testing::TestParamInfo<ObjCase>& info) { return info.param.name; });

// Both texts hold two bad faces: the first has no vertex 4 to 6, and in the second vertex 1 is
// NaN. The log still holds one line, for the first bad face, and with CRLF input the logged face
// text carries no carriage return.
TEST(ObjModel, BadFaceIsReportedOnce) {
    for (const char* text : {"v 1 0 0\nf 1 2 3\nf 4 5 6\n",
                             "v nan 0 0\r\nv 0 1 0\r\nv 0 0 1\r\nf 1 2 3\r\nf 3 2 1\r\n"}) {
        SCOPED_TRACE(text);
        std::istringstream input(text);
        ObjModel model;
        testing::internal::CaptureStderr();
        ReadObjModel(input, model);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log, "Skipping face with an invalid vertex index: f 1 2 3\n");
        EXPECT_TRUE(model.triangleVertices.empty());
    }
}

TEST(ObjModel, MissingFileLeavesListsEmpty) {
    auto previous = std::filesystem::current_path();
    // The folder is named per process id, so parallel runs don't share it; being empty, it has no
    // model file for LoadObjModel to open.
    auto empty = std::filesystem::temp_directory_path() / ("objmodel-" + std::to_string(getpid()));
    std::filesystem::create_directories(empty);
    std::filesystem::current_path(empty);
    ObjModel model;
    testing::internal::CaptureStderr();
    LoadObjModel(model);
    std::string log = testing::internal::GetCapturedStderr();
    // The working folder is restored before the temporary one is removed and before any
    // expectation is checked.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(empty);
    // The message carries no trailing newline.
    EXPECT_EQ(log, "Unable to open file");
    EXPECT_TRUE(model.positions.empty());
    EXPECT_TRUE(model.triangleVertices.empty());
}

}  // namespace
