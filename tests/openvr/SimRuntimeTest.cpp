// The simulated SteamVR runtime through the loader: the headset's size, projections
// and scripted poses, pacing, OpenGL textures only, the program's Direct3D textures
// reaching it the right way up through the loader's compositor, and an application's
// own GL textures taken in a context of either profile.

#include <dlfcn.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>

#include "GlContext.h"
#include "OpenVRFixture.h"
#include "PngRead.h"
#include "d3d11/D3D11.h"
#include "win32/ComPtr.h"

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES
#endif
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

namespace {

using Microsoft::WRL::ComPtr;
using Vec4 = std::array<float, 4>;

// Multiplies a row-major matrix (m[r][c]) by a column vector, giving clip coordinates; the callers
// divide by the fourth component themselves.
Vec4 Apply(const vr::HmdMatrix44_t& m, const Vec4& v) {
    Vec4 out{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out[r] += m.m[r][c] * v[c];
    }
    return out;
}

// Start points VR_OVERRIDE at the simulated runtime before VR_Init; it checks the error with
// EXPECT rather than ASSERT, so each caller must still check the returned pointer.
class SimSteamVR : public OpenVRTest {
protected:
    vr::IVRSystem* Start() {
        Set("VR_OVERRIDE", kSimRuntime);
        vr::EVRInitError error = vr::VRInitError_Unknown;
        vr::IVRSystem* system = vr::VR_Init(&error, vr::VRApplication_Scene);
        EXPECT_EQ(vr::VRInitError_None, error);
        return system;
    }
};

TEST_F(SimSteamVR, EyeSizeAndProjections) {
    vr::IVRSystem* system = Start();
    ASSERT_NE(nullptr, system);
    std::uint32_t width = 0, height = 0;
    system->GetRecommendedRenderTargetSize(&width, &height);
    // The simulated headset's size for one eye.
    EXPECT_EQ(1080u, width);
    EXPECT_EQ(1200u, height);

    const float nearZ = 0.1f, farZ = 100.0f;
    // tan(50°) ≈ 1.192, the tangent of the half-angle that the projections must show above the
    // axis.
    const float tanHalf = float(std::tan(50.0 * std::numbers::pi / 180.0));
    // Direct3D maps the near plane to depth 0 and OpenGL maps it to -1; both map the far plane to
    // 1.
    for (auto [convention, nearDepth] :
         {std::pair{vr::API_DirectX, 0.0f}, {vr::API_OpenGL, -1.0f}}) {
        SCOPED_TRACE(convention);
        for (vr::EVREye eye : {vr::Eye_Left, vr::Eye_Right}) {
            const vr::HmdMatrix44_t p = system->GetProjectionMatrix(eye, nearZ, farZ, convention);
            // The view looks down -z, so these points lie on the axis at the near and far
            // distances.
            const Vec4 n = Apply(p, {0, 0, -nearZ, 1});
            const Vec4 f = Apply(p, {0, 0, -farZ, 1});
            EXPECT_NEAR(nearDepth, n[2] / n[3], 1e-5);
            EXPECT_NEAR(1.0f, f[2] / f[3], 1e-5);
            // At distance 2 the top edge of a 50 degree view is 2 × 1.192 = 2.384 up, so y/w must
            // come to 1.
            const Vec4 top = Apply(p, {0, 2 * tanHalf, -2, 1});  // 50 degrees up
            EXPECT_NEAR(1.0f, top[1] / top[3], 1e-5);
        }
        // Each eye's view reaches further outwards, the two alike.
        const vr::HmdMatrix44_t left =
            system->GetProjectionMatrix(vr::Eye_Left, nearZ, farZ, convention);
        const vr::HmdMatrix44_t right =
            system->GetProjectionMatrix(vr::Eye_Right, nearZ, farZ, convention);
        // m[0][2] is the horizontal offset of the frustum, so a negative value for the left eye
        // means its view reaches further left; the right eye mirrors it.
        EXPECT_LT(left.m[0][2], 0.0f);
        EXPECT_FLOAT_EQ(-left.m[0][2], right.m[0][2]);
    }
}

TEST_F(SimSteamVR, PosesFollowTheScript) {
    struct Case {
        const char* script;
        std::array<float, 3> forward, up;
        bool tracked;
    };
    const float s30 = 0.5f, c30 = float(std::sqrt(3.0) / 2);
    // Forward and up are the expected columns of the head's rotation. The second case turns
    // forward from -z to -x. The third tilts forward by 30 degrees to (0, 0.5, -0.866) and up to
    // (0, 0.866, 0.5). The fourth rolls up to -x. The last turns as the second does, then loses
    // tracking.
    const Case cases[] = {
        {"", {0, 0, -1}, {0, 1, 0}, true},
        {"0 look 90 0\n", {-1, 0, 0}, {0, 1, 0}, true},
        {"0 look 0 30\n", {0, s30, -c30}, {0, c30, s30}, true},
        {"0 look 0 0 90\n", {0, 0, -1}, {-1, 0, 0}, true},
        {"0 look 90 0\n0 lost\n", {-1, 0, 0}, {0, 1, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Ends the previous case's session so that this case's script applies from the next
        // VR_Init on; TearDown ends the last one.
        vr::VR_Shutdown();
        // Each case overwrites the same head.txt with its own script.
        Set("LUMAVIEW_SIM_SCRIPT", Write("head.txt", c.script));
        ASSERT_NE(nullptr, Start());
        vr::TrackedDevicePose_t poses[vr::k_unMaxTrackedDeviceCount];
        ASSERT_EQ(
            vr::VRCompositorError_None,
            vr::VRCompositor()->WaitGetPoses(poses, vr::k_unMaxTrackedDeviceCount, nullptr, 0));
        // Index 0 is the headset; the loop at the end checks that no other device shows up.
        const vr::TrackedDevicePose_t& head = poses[0];
        const auto& m = head.mDeviceToAbsoluteTracking.m;
        for (int i = 0; i < 3; ++i) {
            // Column 2 of the rotation is the head's backward axis, so forward is its negation;
            // column 1 is up.
            EXPECT_NEAR(c.forward[i], -m[i][2], 1e-5) << "forward " << i;
            EXPECT_NEAR(c.up[i], m[i][1], 1e-5) << "up " << i;
        }
        // The height holds in every case, even when the pose is lost.
        EXPECT_NEAR(1.7f, m[1][3], 1e-6);  // standing: the eyes' height above the floor
        EXPECT_EQ(c.tracked, head.bPoseIsValid);
        // A lost headset reports Uninitialized and an invalid pose, yet stays connected.
        EXPECT_EQ(c.tracked ? vr::TrackingResult_Running_OK : vr::TrackingResult_Uninitialized,
                  head.eTrackingResult);
        EXPECT_TRUE(head.bDeviceIsConnected);
        for (std::uint32_t i = 1; i < vr::k_unMaxTrackedDeviceCount; ++i) {
            EXPECT_FALSE(poses[i].bPoseIsValid || poses[i].bDeviceIsConnected) << i;
        }
    }
}

TEST_F(SimSteamVR, WaitGetPosesPacesAtTheRefreshRate) {
    // The fixture sets pacing to "0"; unsetting the variable restores the runtime's own pacing.
    unsetenv("LUMAVIEW_SIM_PACING");
    ASSERT_NE(nullptr, Start());
    vr::TrackedDevicePose_t poses[vr::k_unMaxTrackedDeviceCount];
    const auto start = std::chrono::steady_clock::now();
    // Asks for 16 poses rather than the maximum; only the time is measured.
    for (int i = 0; i < 10; ++i) vr::VRCompositor()->WaitGetPoses(poses, 16, nullptr, 0);
    // Ten waits at 90 Hz span at least nine frame intervals, 9 / 90 = 0.1 s, even if the first
    // wait returns at once.
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              9.0 / 90.0);
}

TEST_F(SimSteamVR, TheRuntimeTakesOpenGLTexturesOnly) {
    // Loads the runtime's client library directly, without the loader, to see what the runtime
    // itself accepts.
    const std::string library = std::string(kSimRuntime) + "/bin/linux64/vrclient.so";
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, handle) << dlerror();
    auto factory =
        reinterpret_cast<vr::VRClientCoreFactoryFn>(dlsym(handle, "VRClientCoreFactory"));
    ASSERT_NE(nullptr, factory);
    int code = -1;
    auto core = static_cast<vr::IVRClientCore*>(factory(vr::IVRClientCore_Version, &code));
    ASSERT_NE(nullptr, core);
    // Starts the core as a scene application with no startup info.
    ASSERT_EQ(vr::VRInitError_None, core->Init(vr::VRApplication_Scene, nullptr));
    vr::EVRInitError error = vr::VRInitError_Unknown;
    auto compositor = static_cast<vr::IVRCompositor*>(
        core->GetGenericInterface(vr::IVRCompositor_Version, &error));
    ASSERT_NE(nullptr, compositor);

    int object = 0;
    // A Direct3D record pointing at a plain int: the runtime refuses it for its API alone.
    const vr::Texture_t direct3d{&object, vr::API_DirectX, vr::ColorSpace_Gamma};
    EXPECT_EQ(vr::VRCompositorError_InvalidTexture,
              compositor->Submit(vr::Eye_Left, &direct3d, nullptr, vr::Submit_Default));
    // No texture 7 here: not even a GL context is current.
    const vr::Texture_t noTexture{reinterpret_cast<void*>(7), vr::API_OpenGL, vr::ColorSpace_Gamma};
    EXPECT_EQ(vr::VRCompositorError_InvalidTexture,
              compositor->Submit(vr::Eye_Left, &noTexture, nullptr, vr::Submit_Default));
    // Cleanup runs before dlclose, so none of the library's code is called after it is unloaded.
    core->Cleanup();
    dlclose(handle);
}

// Four bytes a texel, top row first: quadrants red (top left), green (top right), blue
// (bottom left) and white.
std::vector<std::uint8_t> QuadrantTexels(UINT size, bool bgra) {
    // For size 8, rows 0 to 3 are red in columns 0 to 3 and green in columns 4 to 7, and rows 4 to
    // 7 are blue and then white.
    std::vector<std::uint8_t> texels;
    for (UINT y = 0; y < size; ++y) {
        for (UINT x = 0; x < size; ++x) {
            const bool right = x >= size / 2, bottom = y >= size / 2;
            std::uint8_t r = 0, g = 0, b = 0;
            if (!bottom) (right ? g : r) = 255;
            if (bottom) {
                b = 255;
                if (right) r = g = 255;
            }
            // With bgra set, bytes 0 and 2 change places, so both formats show the same colours.
            texels.insert(texels.end(), {bgra ? b : r, g, bgra ? r : b, 255});
        }
    }
    return texels;
}

// A Direct3D texture of the program's layer with those quadrants.
ComPtr<ID3D11Texture2D> Quadrants(ID3D11Device* device, DXGI_FORMAT format, UINT size) {
    // A BGRA format gets its texels in BGRA byte order, so the texture looks the same in either
    // format.
    const std::vector<std::uint8_t> texels =
        QuadrantTexels(size, format == DXGI_FORMAT_B8G8R8A8_UNORM);
    // One mip level, one array slice, single-sampled, readable by shaders, no CPU access.
    const D3D11_TEXTURE2D_DESC desc = {
        size, size, 1, 1, format, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    // Each row is size × 4 bytes, with no padding.
    const D3D11_SUBRESOURCE_DATA data = {texels.data(), size * 4, 0};
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_EQ(S_OK, device->CreateTexture2D(&desc, &data, texture.GetAddressOf()));
    return texture;
}

// The first three bytes of the pixel as lower-case hex, e.g. "ff0000" for red.
std::string Rgb(const RgbImage& image, int x, int y) {
    const std::uint8_t* p = image.At(x, y);
    char text[16];
    std::snprintf(text, sizeof text, "%02x%02x%02x", p[0], p[1], p[2]);
    return text;
}

// The left eye's image of that frame shows the quadrants of an 8 x 8 texture upright.
void ExpectLeftEyeQuadrants(const std::string& eyes, int frame) {
    char name[32];
    // Frame 1 gives "/left-000001.png".
    std::snprintf(name, sizeof name, "/left-%06d.png", frame);  // the frame: the waits before
    const RgbImage left = ReadPng(eyes + name);
    ASSERT_EQ(8, left.width);
    ASSERT_EQ(8, left.height);
    // The sampled pixels lie inside each 4 × 4 quadrant, away from the boundaries, so filtering at
    // the edges cannot change them.
    EXPECT_EQ("ff0000", Rgb(left, 1, 1));
    EXPECT_EQ("00ff00", Rgb(left, 6, 1));
    EXPECT_EQ("0000ff", Rgb(left, 1, 6));
    EXPECT_EQ("ffffff", Rgb(left, 6, 6));
}

// The runtime started with every frame's eye images written to the folder "eyes".
class SimSteamVREyes : public SimSteamVR {
protected:
    vr::IVRCompositor* StartWritingEyes() {
        // EYE_EVERY "1" writes the eyes of every frame, so the images for frames 0 and 1 both
        // exist.
        Set("LUMAVIEW_SIM_EYES", m_eyes);
        Set("LUMAVIEW_SIM_EYE_EVERY", "1");
        // Returns null if the runtime did not start.
        return Start() ? vr::VRCompositor() : nullptr;
    }

    // The base class's m_folder is built before this member, so Make can already use it here.
    const std::string m_eyes = Make("eyes");
};

TEST_F(SimSteamVREyes, Direct3DTexturesReachTheRuntimeTheRightWayUp) {
    vr::IVRCompositor* compositor = StartWritingEyes();
    ASSERT_NE(nullptr, compositor);
    ComPtr<ID3D11Device> device;
    ASSERT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                      D3D11_SDK_VERSION, device.GetAddressOf(), nullptr, nullptr));

    // Frame 0 submits RGBA and frame 1 submits BGRA.
    const DXGI_FORMAT formats[] = {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM};
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        const ComPtr<ID3D11Texture2D> texture = Quadrants(device.Get(), formats[frame], 8);
        const vr::Texture_t record{texture.Get(), vr::API_DirectX, vr::ColorSpace_Gamma};
        EXPECT_EQ(vr::VRCompositorError_None,
                  compositor->Submit(vr::Eye_Left, &record, nullptr, vr::Submit_Default));
        // The caller's bounds are the texture's own, v = 0 at the top: the bottom right.
        const vr::VRTextureBounds_t bottomRight{0.5f, 0.5f, 1.0f, 1.0f};
        EXPECT_EQ(vr::VRCompositorError_None,
                  compositor->Submit(vr::Eye_Right, &record, &bottomRight, vr::Submit_Default));

        ExpectLeftEyeQuadrants(m_eyes, frame);
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "-%06d.png", frame);
        const RgbImage right = ReadPng(m_eyes + "/right" + suffix);
        ASSERT_EQ(4, right.width);
        ASSERT_EQ(4, right.height);
        EXPECT_EQ("ffffff", Rgb(right, 0, 0));
        EXPECT_EQ("ffffff", Rgb(right, 3, 3));

        vr::TrackedDevicePose_t poses[vr::k_unMaxTrackedDeviceCount];
        // Ends the frame, so the next submits go to the next frame's images; the result is not
        // checked.
        compositor->WaitGetPoses(poses, vr::k_unMaxTrackedDeviceCount, nullptr, 0);
    }

    // What is no texture of the layer is refused before the runtime sees it.
    D3D11_BUFFER_DESC bufferDesc = {16, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    ComPtr<ID3D11Buffer> buffer;
    ASSERT_EQ(S_OK, device->CreateBuffer(&bufferDesc, nullptr, buffer.GetAddressOf()));
    for (void* handle : {static_cast<void*>(buffer.Get()), static_cast<void*>(nullptr)}) {
        const vr::Texture_t record{handle, vr::API_DirectX, vr::ColorSpace_Gamma};
        EXPECT_EQ(vr::VRCompositorError_InvalidTexture,
                  compositor->Submit(vr::Eye_Left, &record, nullptr, vr::Submit_Default));
    }
}

TEST_F(SimSteamVREyes, AnApplicationsTexturesAreTakenInAContextOfEitherProfile) {
    vr::IVRCompositor* compositor = StartWritingEyes();
    ASSERT_NE(nullptr, compositor);

    // Frame 0 uses a core-profile context and frame 1 a compatibility one; each context lives only
    // for its iteration.
    const std::pair<const char*, bool> profiles[] = {{"core", true}, {"compatibility", false}};
    for (int frame = 0; frame < 2; ++frame) {
        const auto [profile, core] = profiles[frame];
        SCOPED_TRACE(profile);
        GlContext context(core);
        ASSERT_TRUE(context.HasProfile());
        enum { kPicture, kOwnBinding, kCube, kMultisample, kCount };
        GLuint textures[kCount];
        glGenTextures(kCount, textures);
        // GL's first row in memory is the picture's bottom row.
        const std::vector<std::uint8_t> topFirst = QuadrantTexels(8, false);
        std::vector<std::uint8_t> bottomFirst;
        // Each row is 8 texels × 4 bytes = 32 bytes; row 7 is copied first.
        for (int row = 7; row >= 0; --row) {
            bottomFirst.insert(bottomFirst.end(), topFirst.begin() + row * 32,
                               topFirst.begin() + (row + 1) * 32);
        }
        glBindTexture(GL_TEXTURE_2D, textures[kPicture]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     bottomFirst.data());
        glBindTexture(GL_TEXTURE_CUBE_MAP, textures[kCube]);
        glTexStorage2D(GL_TEXTURE_CUBE_MAP, 1, GL_RGBA8, 8, 8);
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, textures[kMultisample]);
        glTexStorage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 4, GL_RGBA8, 8, 8, GL_TRUE);
        // The application's own binding is made last; the check after the submits shows that
        // submitting leaves it bound.
        glBindTexture(GL_TEXTURE_2D, textures[kOwnBinding]);
        ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());

        auto submit = [&](GLuint name) {
            // The GL texture name travels in the handle as an integer turned into a pointer.
            const vr::Texture_t record{reinterpret_cast<void*>(std::uintptr_t(name)),
                                       vr::API_OpenGL, vr::ColorSpace_Gamma};
            return compositor->Submit(vr::Eye_Left, &record, nullptr, vr::Submit_Default);
        };
        EXPECT_EQ(vr::VRCompositorError_None, submit(textures[kPicture]));
        // Textures of other kinds, and names the context does not know, are refused.
        for (GLuint name : {textures[kCube], textures[kMultisample], GLuint(1000)}) {
            EXPECT_EQ(vr::VRCompositorError_InvalidTexture, submit(name)) << name;
        }
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(GLint(textures[kOwnBinding]), bound);

        ExpectLeftEyeQuadrants(m_eyes, frame);

        // The textures are deleted while their context is still current, before it goes at the end
        // of the iteration.
        glDeleteTextures(kCount, textures);
        vr::TrackedDevicePose_t poses[vr::k_unMaxTrackedDeviceCount];
        // Ends the frame, so the next profile's submit fills frame 1.
        compositor->WaitGetPoses(poses, vr::k_unMaxTrackedDeviceCount, nullptr, 0);
    }
}

}  // namespace
