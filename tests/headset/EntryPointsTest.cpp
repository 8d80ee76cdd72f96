/*
 * Tests the loader's exported ovr_ functions. With no runtime loaded, they give fixed results
 * without touching a session. With the simulated runtime, they check how ovr_Initialize completes
 * the parameters it passes on, what client information it reports, and where eye poses are placed
 * around the tracked head. With the fake runtimes, they cover a refused start-up, a library
 * without ovr_Initialize, and a long version string. State shared across the tests is
 * g_RuntimeModule, set by a successful ovr_Initialize and cleared by ovr_Shutdown, and environment
 * variables choose the runtime folder.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "RuntimeFixture.h"
#include "headset/ovrloader/Loader.h"
#include "headset/ovrloader/OVRMath.h"
#include "ovr/OVRTypes.h"
#include "sim/oculus/SimOculus.h"

namespace {

// Compares every byte of the record, padding included, so a field left holding earlier bytes
// fails.
template <typename Record>
bool AllZero(const Record& record) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    return std::all_of(bytes, bytes + sizeof(Record), [](unsigned char b) { return b == 0; });
}

TEST(EntryPoints, WithoutARuntimeGiveTheirNotLoadedResults) {
    // Precondition: no earlier test left a runtime loaded.
    ASSERT_EQ(nullptr, g_RuntimeModule);
    EXPECT_STREQ("(Unable to load LibOVR)", ovr_GetVersionString());
    EXPECT_EQ(-1004, ovr_SubmitFrame(nullptr, 0, nullptr, nullptr, 0));
    EXPECT_EQ(0.0, ovr_GetTimeInSeconds());
    EXPECT_EQ(0, ovr_GetHmdDesc(nullptr).Type);
    EXPECT_TRUE(AllZero(ovr_GetTrackingState(nullptr, 1.0, 1)));
    ovrInputState input;
    // Filling with 0x5a first means the expectation below only passes if the call actively zeroes
    // the state.
    std::memset(&input, 0x5a, sizeof(input));
    EXPECT_EQ(-1004, ovr_GetInputState(nullptr, ovrControllerType_Remote, &input));
    EXPECT_TRUE(AllZero(input));
    ovr_Shutdown();  // nothing to shut down
    EXPECT_EQ(nullptr, g_RuntimeModule);
}

// The simulated runtime of the build, signed by the build.
class SimulatedRuntimeTest : public RuntimeTest {
protected:
    // Looks up an export of the currently loaded runtime by name, so it needs g_RuntimeModule set
    // by ovr_Initialize first.
    template <typename Function>
    static Function Hook(const char* name) {
        return reinterpret_cast<Function>(GetProcAddress(g_RuntimeModule, name));
    }

    // These variables are set in declaration order when each test's fixture is built, before the
    // test body runs.
    ScopedEnv m_simTrust{"LUMAVIEW_TRUSTED_CA",
                         (fs::path(SIM_OCULUS_DIR) / "trust" / "root.pem").string()};
    ScopedEnv m_simFolder{"LIBOVR_DLL_DIR", SIM_OCULUS_DIR};
    ScopedEnv m_unpaced{"LUMAVIEW_SIM_PACING", "0"};
    ScopedEnv m_noMirror{"LUMAVIEW_SIM_MIRROR", "0"};
};

TEST_F(SimulatedRuntimeTest, InitializeCompletesTheParametersAndReportsTheClient) {
    struct Case {
        const char* what;
        bool given;
        std::uint32_t flags, minor;
        std::uint32_t passedFlags, passedMinor;
    };
    // In the middle case, masking 0xFF000001 to its low 24 bits leaves 0x1, the expected flags add
    // 0x4 to give 0x5, and the asked minor 7 is replaced by 3.
    const Case cases[] = {
        {"no parameters", false, 0, 0, 0x4, 3},
        {"no version asked, bits above 23 set", true, 0xFF000001, 7, 0x5, 3},
        {"version 7 asked", true, 0x4, 7, 0x4, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ovrInitParams params{};
        params.Flags = c.flags;
        params.RequestedMinorVersion = c.minor;
        // UserData and the timeout only reach the runtime when the parameters are passed at all;
        // with none passed, they are expected to be zero.
        params.UserData = 0x1234;
        params.ConnectionTimeoutMS = 250;
        ASSERT_EQ(0, ovr_Initialize(c.given ? &params : nullptr));

        ovrInitParams passed;
        // Reads back, from the simulated runtime, the parameters it actually received.
        ASSERT_EQ(1, Hook<sim_GetInitParamsFn>("sim_GetInitParams")(&passed));
        EXPECT_EQ(c.passedFlags, passed.Flags);
        EXPECT_EQ(c.passedMinor, passed.RequestedMinorVersion);
        EXPECT_EQ(c.given ? 0x1234u : 0u, passed.UserData);
        EXPECT_EQ(c.given ? 250u : 0u, passed.ConnectionTimeoutMS);

        SimClientInfo info;
        ASSERT_EQ(1, Hook<sim_GetReportedClientInfoFn>("sim_GetReportedClientInfo")(&info));
        // The reported client information is the same in every case, whatever the parameters.
        EXPECT_EQ(190023506u, info.compilerVersion);
        EXPECT_EQ(1, info.productVersion);
        EXPECT_EQ(1, info.majorVersion);
        EXPECT_EQ(3, info.minorVersion);
        EXPECT_EQ(0, info.patchVersion);
        EXPECT_EQ(0, info.buildNumber);

        // Shutting down inside the loop makes each case load the runtime afresh.
        ovr_Shutdown();
        EXPECT_EQ(nullptr, g_RuntimeModule);
        EXPECT_STREQ("(Unable to load LibOVR)", ovr_GetVersionString());
    }
}

// The script turns the head 90 degrees to the left; the runtime tracks its orientation
// only, so the head stays at the origin.
TEST_F(SimulatedRuntimeTest, PredictEyePosesPlacesTheEyesAroundTheTrackedHead) {
    const fs::path script = m_temp / "script.txt";
    std::ofstream(script) << "0 look 90 0\n";
    ScopedEnv scriptVariable("LUMAVIEW_SIM_SCRIPT", script.string());
    ASSERT_EQ(0, ovr_Initialize(nullptr));
    ovrSession session = nullptr;
    ovrGraphicsLuid luid;
    ASSERT_EQ(0, ovr_Create(&session, &luid));

    const ovrVector3f offsets[2] = {{-0.032f, 0.0f, 0.0f}, {0.032f, 0.0f, 0.0f}};
    ovrPosef eyes[2];
    // Starting at -1 shows the call wrote the time, which must fall between the readings taken
    // before and after it.
    double sampleTime = -1.0;
    const double before = ovr_GetTimeInSeconds();
    PredictEyePoses(session, 0, 1, offsets, eyes, &sampleTime);
    EXPECT_GE(sampleTime, before);
    EXPECT_LE(sampleTime, ovr_GetTimeInSeconds());
    // A 90-degree turn about y is the quaternion (0, sin 45°, 0, cos 45°), so both y and w are
    // √0.5.
    const float half = std::sqrt(0.5f);
    for (int eye = 0; eye < 2; ++eye) {
        EXPECT_NEAR(0.0f, eyes[eye].Orientation.x, 1e-5f);
        EXPECT_NEAR(half, eyes[eye].Orientation.y, 1e-5f);
        EXPECT_NEAR(half, eyes[eye].Orientation.w, 1e-5f);
        EXPECT_NEAR(0.0f, eyes[eye].Position.x, 1e-5f);
        EXPECT_NEAR(0.0f, eyes[eye].Position.y, 1e-5f);
    }
    // Facing -x, the left eye is towards +z.
    EXPECT_NEAR(0.032f, eyes[0].Position.z, 1e-5f);
    EXPECT_NEAR(-0.032f, eyes[1].Position.z, 1e-5f);
    ovr_Destroy(session);
}

TEST_F(RuntimeTest, InitializeUnloadsARuntimeThatRefusesToStartAndReportsNothing) {
    const fs::path folder = m_temp / "ovr";
    InstallRuntime(FAKE_RUNTIME_A, folder);
    ScopedEnv dir("LIBOVR_DLL_DIR", folder.string());
    // The variable survives the library, so a value left by an earlier test is cleared before the
    // refusal is checked.
    unsetenv("FAKE_OVR_REPORTED");
    {
        ScopedEnv refuse("FAKE_OVR_INIT_RESULT", "-3000");
        EXPECT_EQ(-3000, ovr_Initialize(nullptr));
        EXPECT_EQ(nullptr, g_RuntimeModule);
        EXPECT_EQ(nullptr, getenv("FAKE_OVR_REPORTED"));
    }
    // Outside the block, the fake falls back to returning 0, so the same folder now loads and
    // reports the client.
    EXPECT_EQ(0, ovr_Initialize(nullptr));
    EXPECT_NE(nullptr, g_RuntimeModule);
    EXPECT_STREQ("1", getenv("FAKE_OVR_REPORTED"));
    unsetenv("FAKE_OVR_REPORTED");
}

TEST_F(RuntimeTest, InitializeTreatsARuntimeWithoutItsStartUpAsNotLoaded) {
    const fs::path folder = m_temp / "ovr";
    InstallRuntime(FAKE_RUNTIME_NOINIT, folder);
    ScopedEnv dir("LIBOVR_DLL_DIR", folder.string());
    EXPECT_EQ(-3001, ovr_Initialize(nullptr));
    EXPECT_EQ(nullptr, g_RuntimeModule);
    EXPECT_STREQ("(Unable to load LibOVR)", ovr_GetVersionString());
}

TEST_F(RuntimeTest, VersionStringKeepsTheFirst31Characters) {
    const fs::path folder = m_temp / "ovr";
    InstallRuntime(FAKE_RUNTIME_B, folder);
    ScopedEnv dir("LIBOVR_DLL_DIR", folder.string());
    ASSERT_EQ(0, ovr_Initialize(nullptr));
    // The fake returns 40 characters; "runtime B " is 10 characters and the 21 digits after it
    // make up the 31 that are kept.
    EXPECT_STREQ("runtime B 012345678901234567890", ovr_GetVersionString());
}

}  // namespace
