#pragma once
// A renderer started headless against a simulated headset runtime, owned by an
// application that records the devices' up-calls; and reading GPU objects back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "CountOf.h"
#include "SimulatedHeadsets.h"
#include "TempFolder.h"
#include "TestApplication.h"
#include "TextureReadBack.h"
#include "core/Globals.h"
#include "headset/EyePasses.h"
#include "render/Renderer.h"

// The application as the devices see it, with a renderer of its own.
class CRecordingApp : public CTestApplication {
public:
    CRenderer renderer{this};
};

// An empty USB bus, or one with a single device of the given vendor id.
class FakeUsbBus {
public:
    explicit FakeUsbBus(const std::string& vendorId = "")
        : m_env("LUMAVIEW_USB_ROOT", m_folder.Path().string()) {
        simheadsets::MakeUsbBus(m_folder.Path(), vendorId);
    }

private:
    TempFolder m_folder{"lumaview-usb"};
    ScopedEnv m_env;
};

class HeadsetRig : public testing::Test {
protected:
    void TearDown() override {
        if (!m_previous.empty()) std::filesystem::current_path(m_previous);
    }

    // Starts the renderer from the executables' folder (programs, mesh, images), with a
    // 640 x 480 desktop; the standard output of the start-up is kept in startLog unless
    // the caller keeps it elsewhere.
    void Start(bool keepLog = true) {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(LUMAVIEW_BIN_DIR);
        g_WindowWidth = 640;
        g_WindowHeight = 480;
        if (keepLog) testing::internal::CaptureStdout();
        renderer.Init(nullptr);
        if (keepLog) startLog = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(renderer.m_device && renderer.m_context);
    }

    // Start with a script for the simulated head, or none (straight ahead, tracked).
    void StartScripted(const std::string& script) {
        if (!script.empty()) {
            std::ofstream(m_folder / "script.txt") << script;
            m_script.emplace("LUMAVIEW_SIM_SCRIPT", (m_folder / "script.txt").string());
        }
        Start();
    }

    // Frames with the error log kept.
    std::string Frames(int count) {
        testing::internal::CaptureStderr();
        for (int i = 0; i < count; ++i) renderer.Render();
        return testing::internal::GetCapturedStderr();
    }

    // The texture's rows, RGBA, through a staging copy.
    std::vector<std::uint8_t> ReadBack(ID3D11Texture2D* texture) {
        return ReadTexture(renderer.m_device.Get(), renderer.m_context.Get(), texture, 4);
    }

    // What a constant buffer holds now.
    template <typename T>
    T ReadConstants(ID3D11Buffer* buffer) {
        T value{};
        D3D11_BUFFER_DESC desc{};
        buffer->GetDesc(&desc);
        desc.Usage = D3D11_USAGE_STAGING;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        Microsoft::WRL::ComPtr<ID3D11Buffer> staging;
        if (FAILED(renderer.m_device->CreateBuffer(&desc, nullptr, staging.GetAddressOf()))) {
            ADD_FAILURE() << "no staging buffer";
            return value;
        }
        renderer.m_context->CopyResource(staging.Get(), buffer);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        if (SUCCEEDED(renderer.m_context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) {
            std::memcpy(&value, mapped.pData, sizeof(T));
            renderer.m_context->Unmap(staging.Get(), 0);
        } else {
            ADD_FAILURE() << "staging buffer not mapped";
        }
        return value;
    }

    CRecordingApp app;
    CRenderer& renderer = app.renderer;
    std::string startLog;
    TempFolder m_folder{"lumaview-headset"};
    std::optional<ScopedEnv> m_script;

private:
    std::filesystem::path m_previous;
};

// A picture whose left half is red and right half blue, as NV12 in limited-range
// BT.709, the player's conversion.
inline std::vector<std::uint8_t> RedBlueNv12(int width, int height) {
    std::vector<std::uint8_t> picture(static_cast<size_t>(width) * height * 3 / 2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool left = x < width / 2;
            const double r = left ? 255 : 0, g = 0, b = left ? 0 : 255;
            const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
            picture[static_cast<size_t>(y) * width + x] =
                static_cast<std::uint8_t>(std::lround(16 + luma * 219.0 / 255.0));
            if (x % 2 == 0 && y % 2 == 0) {
                std::uint8_t* uv = &picture[static_cast<size_t>(width) * height +
                                            static_cast<size_t>(y / 2) * width + x];
                uv[0] = static_cast<std::uint8_t>(std::lround(128 + (b - luma) / 1.8556 * 224 / 255));
                uv[1] = static_cast<std::uint8_t>(std::lround(128 + (r - luma) / 1.5748 * 224 / 255));
            }
        }
    }
    return picture;
}

enum class Colour { Red, Blue, Black, Other };

inline Colour Classify(const std::uint8_t* rgba) {
    const int r = rgba[0], g = rgba[1], b = rgba[2];
    if (r > 200 && g < 50 && b < 50) return Colour::Red;
    if (b > 200 && r < 50 && g < 50) return Colour::Blue;
    if (r < 20 && g < 20 && b < 20) return Colour::Black;
    return Colour::Other;
}

inline const char* Name(Colour colour) {
    switch (colour) {
        case Colour::Red:
            return "red";
        case Colour::Blue:
            return "blue";
        case Colour::Black:
            return "black";
        default:
            return "other";
    }
}
