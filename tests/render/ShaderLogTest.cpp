// What the renderer logs when a shader file does not compile: the failure text with the
// compiler's message, as text (the message's terminating NUL stays out of the log).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "SimulatedHeadsets.h"
#include "core/Globals.h"
#include "render/Renderer.h"

namespace {

TEST(ShaderLogTest, CompilerMessagesReachTheLogAsText) {
    // The run-time files of the build, with a cursor program that does not compile.
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "lumaview-shader-log-test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (const auto& entry : std::filesystem::directory_iterator(LUMAVIEW_BIN_DIR)) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".shader" || extension == ".png" || extension == ".obj") {
            std::filesystem::copy_file(entry.path(), dir / entry.path().filename());
        }
    }
    std::ofstream(dir / "Cursor.shader", std::ios::trunc)
        << "float4 VShader() : SV_Position { return 0 }\n"
           "float4 PShader() : SV_Target { return 0 }\n";

    std::filesystem::current_path(dir);
    simheadsets::UseSteamVR();  // start-up ends the process without a headset
    g_WindowWidth = 64;
    g_WindowHeight = 64;
    std::string log;
    {
        CRenderer renderer{nullptr};
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        renderer.Init(nullptr);
        log = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
    }
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);

    EXPECT_NE(log.find("Cursor VS shat itself with "), std::string::npos) << log;
    EXPECT_NE(log.find("Cursor.shader"), std::string::npos) << log;
    EXPECT_EQ(log.find('\0'), std::string::npos) << "a NUL byte in the log";
}

}  // namespace
