// The run-time files the renderer reads by name (the mesh, the shader sources, the cursor
// images, the background picture) are read only when they are regular files: anything
// else in a file's place is a file that cannot be read, found so at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "D3DTestDevice.h"
#include "NonRegularFiles.h"
#include "TempFolder.h"
#include "d3d11/D3DCompiler.h"
#include "drawing/ObjModel.h"
#include "drawing/Texture.h"

namespace {

namespace fs = std::filesystem;

class RunTimeFilesTest : public D3DTestDevice {
protected:
    void SetUp() override {
        D3DTestDevice::SetUp();
        m_previous = fs::current_path();
        fs::current_path(m_folder.Path());
    }
    void TearDown() override { fs::current_path(m_previous); }

    TempFolder m_folder{"render-files"};
    fs::path m_previous;
};

TEST_F(RunTimeFilesTest, OnlyRegularFilesAreRead) {
    const std::vector<fs::path> files = {"vidozor.obj", "Shaders.shader", "cursor_normal.png",
                                         "torvanebg.yuv"};
    for (NonRegular kind : kNonRegularKinds) {
        SCOPED_TRACE(Describe(kind));
        for (const fs::path& file : files) MakeNonRegular(kind, m_folder.Path() / file);
        FifoRelease release({files.begin(), files.end()});

        ObjModel model;
        testing::internal::CaptureStderr();
        LoadObjModel(model);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open file");
        EXPECT_TRUE(model.positions.empty());

        Microsoft::WRL::ComPtr<ID3DBlob> code, errors;
        EXPECT_EQ(D3DCompileFromFile(L"Shaders.shader", nullptr, nullptr, "PShader", "ps_5_0", 0, 0,
                                     code.GetAddressOf(), errors.GetAddressOf()),
                  HRESULT_FROM_WIN32(RefusalError(kind)));

        CTexture cursor;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(cursor.LoadFromFile(device.Get(), L"cursor_normal.png"));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("Cursor texture"), std::string::npos);

        // A background that cannot be read is black, as a missing one is.
        CWin7Surface background;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(background.CreateFromFile(device.Get(), L"torvanebg.yuv", 64, 4));
        testing::internal::GetCapturedStdout();
        const std::vector<uint8_t> luma = ReadBack(background.m_texture.Get(), 1);
        EXPECT_TRUE(std::all_of(luma.begin(), luma.end(), [](uint8_t y) { return y == 0; }));
    }
}

}  // namespace
