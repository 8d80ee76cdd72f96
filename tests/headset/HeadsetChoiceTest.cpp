// Which headset the renderer's start-up chooses: the USB probe, the Oculus device
// when its headset is plugged in and its runtime starts, SteamVR otherwise, and the
// end of the process when neither is there.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "HeadsetRig.h"
#include "RuntimeFixture.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(UsbProbe, FindsTheOculusVendorIdOnly) {
    struct Case {
        const char* vendor;
        bool found;
    } cases[] = {{"2833", true}, {"28de", false}, {"", false}};
    for (const Case& c : cases) {
        FakeUsbBus bus(c.vendor);
        testing::internal::CaptureStdout();
        EXPECT_EQ(IsOculusHeadsetConnected(), c.found) << "vendor " << c.vendor;
        const std::string log = testing::internal::GetCapturedStdout();
        if (*c.vendor) {
            // The device's path, then the interface class's first three fields.
            EXPECT_NE(log.find(std::string("\\\\?\\usb#vid_") + c.vendor + "&pid_0031#"),
                      std::string::npos)
                << log;
            EXPECT_NE(log.find("\n2782707472.25904.4562.\n"), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, "");
        }
    }
}

class HeadsetChoice : public HeadsetRig {
protected:
    void SetUp() override {
        simheadsets::UseSteamVR();
        unsetenv("LUMAVIEW_SIM_OCULUS_NO_HMD");
    }
    // The Oculus library out of the loader's and the probe's reach.
    static void HideOculusLibrary() {
        unsetenv("LIBOVR_DLL_DIR");
        unsetenv("LD_LIBRARY_PATH");
    }

    TempFolder m_folder{"lumaview-choice"};
};

struct ChoiceCase {
    const char* name;
    const char* vendor;
    bool library;  // the runtime library can be found
    bool headset;  // the runtime finds a headset
    bool oculusTried, oculusChosen;
};
void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class HeadsetChoices : public HeadsetChoice, public testing::WithParamInterface<ChoiceCase> {};

TEST_P(HeadsetChoices, FallBackToSteamVR) {
    const ChoiceCase& c = GetParam();
    FakeUsbBus bus(c.vendor);
    if (c.library) {
        simheadsets::UseOculus();
    } else {
        HideOculusLibrary();
    }
    std::optional<ScopedEnv> noHmd;
    if (!c.headset) noHmd.emplace("LUMAVIEW_SIM_OCULUS_NO_HMD", "1");

    testing::internal::CaptureStderr();
    Start();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(renderer.m_oculus.m_initialized, c.oculusChosen);
    EXPECT_EQ(renderer.m_steamVR.m_vrSystem != nullptr, !c.oculusChosen);
    EXPECT_EQ(startLog.find("Oculus Runtime Version: ") != std::string::npos, c.oculusTried)
        << startLog;
    EXPECT_EQ(startLog.find("HMD: ") != std::string::npos, c.oculusChosen) << startLog;
    EXPECT_EQ(errors.find("Failed to create HMD handle") != std::string::npos,
              c.oculusTried && !c.oculusChosen)
        << errors;
}

INSTANTIATE_TEST_SUITE_P(
    Start, HeadsetChoices,
    testing::Values(ChoiceCase{"OculusHeadset", "2833", true, true, true, true},
                    ChoiceCase{"OculusRuntimeWithoutSession", "2833", true, false, true, false},
                    ChoiceCase{"OculusHeadsetWithoutLibrary", "2833", false, true, false, false},
                    ChoiceCase{"OtherVendor", "28de", true, true, false, false}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

// Each case ends the process with -1 after exactly the message box given; the box is
// recorded in a file instead of shown.
struct FailureCase {
    const char* name;
    const char* vendor;
    const char* steamVR;  // the runtime folder, or "" for none at all
    bool trusted;         // the Oculus library's signer is trusted
    const char* messages;
    const char* output;  // a line on the standard output, or ""
};
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class HeadsetFailures : public HeadsetChoice, public testing::WithParamInterface<FailureCase> {};

TEST_P(HeadsetFailures, EndTheProcessAfterOneMessageBox) {
    const FailureCase& c = GetParam();
    FakeUsbBus bus(c.vendor);
    simheadsets::UseOculus();
    if (!c.trusted) unsetenv("LUMAVIEW_TRUSTED_CA");
    const std::string folder = *c.steamVR ? c.steamVR : (m_folder / "nowhere").string();
    ScopedEnv steamVR("VR_OVERRIDE", folder);
    const std::filesystem::path messages = m_folder / "messages.txt";
    const std::filesystem::path output = m_folder / "out.txt";
    ScopedEnv boxes("LUMAVIEW_MESSAGEBOX_LOG", messages.string());

    EXPECT_EXIT(
        {
            std::freopen(output.c_str(), "w", stdout);
            Start(false);
        },
        testing::ExitedWithCode(255), "");
    EXPECT_EQ(ReadFile(messages), c.messages);
    if (*c.output) {
        const std::string text = ReadFile(output);
        EXPECT_NE(text.find(c.output), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Start, HeadsetFailures,
    testing::Values(
        FailureCase{"NeitherHeadset", "", "", true, "Error: Failed to connect to any HMD\n", ""},
        FailureCase{"SteamVRWithoutCompositor", "", LUMAVIEW_NO_COMPOSITOR_RUNTIME, true,
                    "Error: Failed to connect to any HMD\n",
                    "Compositor initialization failed. See log file for details\n"},
        // An unverified runtime ends the start-up before SteamVR is tried.
        FailureCase{"OculusRuntimeNotTrusted", "2833", LUMAVIEW_SIM_STEAMVR_DIR, false,
                    "Error: Failed to initialize Oculus Runtime\n", ""}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// The start-up's probe for the Oculus runtime runs none of the library's code: a
// library whose constructor leaves a mark is mapped only once its signature passed.
struct SignatureCase {
    const char* name;
    enum { Trusted, Missing, Untrusted, OtherBytes } signature;
};
void PrintTo(const SignatureCase& c, std::ostream* out) { *out << c.name; }

class ProbeRunsNoCode : public HeadsetChoice, public testing::WithParamInterface<SignatureCase> {};

TEST_P(ProbeRunsNoCode, BeforeTheSignatureIsChecked) {
    const SignatureCase& c = GetParam();
    FakeUsbBus bus("2833");
    HideOculusLibrary();
    const fs::path folder = m_folder / "runtime";
    const testsigning::SigningChain untrusted(testsigning::StandardNames());
    const fs::path library =
        c.signature == SignatureCase::Missing
            ? InstallRuntime(FAKE_RUNTIME_A, folder, {})
            : InstallRuntime(
                  FAKE_RUNTIME_A, folder,
                  {c.signature == SignatureCase::Untrusted ? &untrusted : &StandardChain()});
    if (c.signature == SignatureCase::OtherBytes) std::ofstream(library, std::ios::app) << "!";
    const TrustedRoots trusted(m_folder / "roots.pem");
    ScopedEnv searchPath("LD_LIBRARY_PATH", folder.string());
    const fs::path mark = m_folder / "mark";
    ScopedEnv marker("FAKE_OVR_MARK", mark.string());
    ScopedEnv boxes("LUMAVIEW_MESSAGEBOX_LOG", (m_folder / "messages.txt").string());

    if (c.signature == SignatureCase::Trusted) {
        // Loaded by the runtime loader, which finds no session in it: on to SteamVR.
        Start();
        EXPECT_NE(startLog.find("Oculus Runtime Version: runtime A"), std::string::npos)
            << startLog;
        EXPECT_EQ(ReadFile(mark), "loaded\n");
        return;
    }
    EXPECT_EXIT(Start(false), testing::ExitedWithCode(255), "");
    EXPECT_EQ(ReadFile(m_folder / "messages.txt"), "Error: Failed to initialize Oculus Runtime\n");
    EXPECT_FALSE(fs::exists(mark)) << "the library's code ran";
}

INSTANTIATE_TEST_SUITE_P(Start, ProbeRunsNoCode,
                         testing::Values(SignatureCase{"Trusted", SignatureCase::Trusted},
                                         SignatureCase{"Missing", SignatureCase::Missing},
                                         SignatureCase{"Untrusted", SignatureCase::Untrusted},
                                         SignatureCase{"OtherBytes", SignatureCase::OtherBytes}),
                         [](const testing::TestParamInfo<SignatureCase>& info) {
                             return info.param.name;
                         });

}  // namespace
