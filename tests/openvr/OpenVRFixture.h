#pragma once
// The loader's tests start from an environment of their own: no runtime named, empty
// configuration folders in a temporary folder (so a runtime registered on the machine
// is never found), the simulated headset unpaced and without a mirror, and OpenVR shut
// down after each test. The config and log folders that another loader would need
// beside VR_OVERRIDE are set to folders of the build tree.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "TempFolder.h"
#include "openvr/OpenVR.h"

class OpenVRTest : public testing::Test {
public:
    static constexpr const char* kSimRuntime = LUMAVIEW_SIM_STEAMVR_DIR;

    void SetUp() override {
        for (const char* name :
             {"VR_OVERRIDE", "VR_PATHREG_OVERRIDE", "XDG_CONFIG_HOME", "HOME", "VR_CONFIG_PATH",
              "VR_LOG_PATH", "LUMAVIEW_SIM_SCRIPT", "LUMAVIEW_SIM_EYES", "LUMAVIEW_SIM_EYE_EVERY",
              "LUMAVIEW_SIM_PACING", "LUMAVIEW_SIM_MIRROR", "LUMAVIEW_TEST_CORE"}) {
            const char* value = getenv(name);
            m_saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
            unsetenv(name);
        }
        Set("XDG_CONFIG_HOME", Make("xdg"));
        Set("HOME", Make("home"));
        std::filesystem::create_directories(OPENVR_TEST_STATE "/config");
        std::filesystem::create_directories(OPENVR_TEST_STATE "/log");
        Set("VR_CONFIG_PATH", OPENVR_TEST_STATE "/config");
        Set("VR_LOG_PATH", OPENVR_TEST_STATE "/log");
        Set("LUMAVIEW_SIM_PACING", "0");
        Set("LUMAVIEW_SIM_MIRROR", "0");
    }

    void TearDown() override {
        vr::VR_Shutdown();
        for (const auto& [name, value] : m_saved) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

    static void Set(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

    // A folder under the test's temporary folder, made if missing.
    std::string Make(const std::string& relative) {
        const auto path = m_folder / relative;
        std::filesystem::create_directories(path);
        return path.string();
    }

    // Writes a file under the test's temporary folder, making its folders.
    std::string Write(const std::string& relative, const std::string& text) {
        const auto path = m_folder / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    std::string Path(const std::string& relative) const { return (m_folder / relative).string(); }

    TempFolder m_folder{"lumaview-openvr"};

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};
