// Finding and loading a runtime: the errors on the way with their texts, the path
// registry and VR_OVERRIDE, a registry that cannot be read, unloading, and the
// interfaces handed out.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "OpenVRFixture.h"

namespace {

namespace fs = std::filesystem;

// RTLD_NOLOAD only finds a library that is already mapped and never loads it. A successful find
// raises its reference count, so the dlclose is needed, or this check would itself keep the
// library loaded and later checks would see it loaded.
bool Loaded(const std::string& library) {
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

// A registry file's text naming these runtime folders, as a runtime writes it.
std::string Registry(const std::vector<std::string>& runtimes) {
    // Joins the names, each in quotes, with ", " between them: {"/a", "/b"} gives "/a", "/b" with
    // both names quoted. The names go in unescaped, so a caller that needs JSON escapes passes
    // them already escaped.
    std::string list;
    for (const std::string& runtime : runtimes)
        list += (list.empty() ? "\"" : ", \"") + runtime + "\"";
    // The text spans eight lines, ending with the closing brace, which fixes where a parser
    // reports text appended after it.
    return "{\n\t\"config\" : [ \"/somewhere/config\" ],\n\t\"external_drivers\" : null,\n"
           "\t\"jsonid\" : \"vrpathreg\",\n\t\"log\" : [ \"/somewhere/logs\" ],\n"
           "\t\"runtime\" : [ " +
           list + " ],\n\t\"version\" : 1\n}\n";
}

// The fixture for loader tests that need their own runtime folder, holding one dlopen handle to
// its client library.
class OpenVRLoader : public OpenVRTest {
public:
    // A runtime folder whose client library is a copy of `library`, held loaded by
    // the test so that its counters outlive the loader's unloading.
    std::string RuntimeWith(const std::string& library) {
        // fs::copy_file without options throws when the target exists, so callers that make a
        // runtime more than once clear the runtime folder first.
        const std::string client = Make("runtime/bin/linux64") + "/vrclient.so";
        fs::copy_file(library, client);
        // Opening the copy by its path keeps it mapped after the loader closes its own handle, so
        // the test core's static counters can still be read after a failed init or VR_Shutdown.
        m_held = dlopen(client.c_str(), RTLD_NOW);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function that returns
        // void.
        EXPECT_NE(nullptr, m_held) << dlerror();
        return Path("runtime");
    }
    // Gives -1 when no copy is held or the held library has no TestCoreCleanups export, the same
    // value the cases use for a count they do not check.
    int Cleanups() {
        auto count =
            m_held ? reinterpret_cast<int (*)()>(dlsym(m_held, "TestCoreCleanups")) : nullptr;
        return count ? count() : -1;
    }
    // Nulling the handle makes a second Release do nothing, which matters because the case loops
    // run TearDown many times.
    void Release() {
        if (m_held) dlclose(m_held);
        m_held = nullptr;
    }
    // The held copy is closed only after OpenVRTest's own tear-down has run, so it stays mapped
    // through it.
    void TearDown() override {
        OpenVRTest::TearDown();
        Release();
    }

    void* m_held = nullptr;
};

// The cases follow the loader's path in order: registry, runtime folder, bin/linux64, client
// library, factory, the IVRSystem interface, then the headset. Each expects its own code, shown in
// brackets at the end of the text.
TEST_F(OpenVRLoader, EachFailureOnTheWayHasItsCodeAndText) {
    struct Case {
        const char* what;
        std::function<void(OpenVRLoader&)> setUp;
        vr::EVRInitError error;
        const char* text;
        int cleanups;  // of the test core, -1 when there is none
    };
    const Case cases[] = {
        {"nothing registered", [](OpenVRLoader&) {}, vr::VRInitError_Init_PathRegistryNotFound,
         "OpenVR path registry not found: no runtime is registered (110)", -1},
        {"no runtime folder", [](OpenVRLoader& t) { Set("VR_OVERRIDE", t.Path("missing")); },
         vr::VRInitError_Init_InstallationNotFound, "Runtime installation not found (100)", -1},
        {"no bin/linux64",
         [](OpenVRLoader& t) {
             t.Make("runtime/bin");
             Set("VR_OVERRIDE", t.Path("runtime"));
         },
         vr::VRInitError_Init_InstallationCorrupt,
         "Runtime installation corrupt: no bin/linux64 folder (101)", -1},
        {"no client library",
         [](OpenVRLoader& t) {
             t.Make("runtime/bin/linux64");
             Set("VR_OVERRIDE", t.Path("runtime"));
         },
         vr::VRInitError_Init_VRClientDLLNotFound,
         "Runtime client library vrclient.so not found or not loadable (102)", -1},
        {"a client library that is no library",
         [](OpenVRLoader& t) {
             // A text file under the library's name fails to load and gets the same code and text
             // as a missing library.
             t.Write("runtime/bin/linux64/vrclient.so", "not a library\n");
             Set("VR_OVERRIDE", t.Path("runtime"));
         },
         vr::VRInitError_Init_VRClientDLLNotFound,
         "Runtime client library vrclient.so not found or not loadable (102)", -1},
        {"no factory",
         [](OpenVRLoader& t) { Set("VR_OVERRIDE", t.RuntimeWith(NO_FACTORY_LIBRARY)); },
         vr::VRInitError_Init_FactoryNotFound,
         "Runtime client library has no VRClientCoreFactory (104)", -1},
        {"a core that refuses IVRSystem_012",
         [](OpenVRLoader& t) {
             Set("VR_OVERRIDE", t.RuntimeWith(TEST_CORE_LIBRARY));
             // The variable picks the test core's failure; the expected count of 1 requires the
             // loader to clean up the core it created before reporting the refusal.
             Set("LUMAVIEW_TEST_CORE", "refuse-system");
         },
         vr::VRInitError_Init_InterfaceNotFound, "Interface not found in the runtime (105)", 1},
        {"a core without a headset",
         [](OpenVRLoader& t) {
             Set("VR_OVERRIDE", t.RuntimeWith(TEST_CORE_LIBRARY));
             Set("LUMAVIEW_TEST_CORE", "no-headset");
         },
         vr::VRInitError_Init_HmdNotFound, "Headset not found (108)", 1},
    };
    // Each case runs a fresh tear-down and set-up, which also releases the copy held by the
    // previous case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // Clears a runtime folder left over from an earlier case, so Make, Write and RuntimeWith's
        // copy_file start from nothing.
        fs::remove_all(Path("runtime"));
        c.setUp(*this);
        // Starting from None checks that a failing VR_Init writes its error.
        vr::EVRInitError error = vr::VRInitError_None;
        EXPECT_EQ(nullptr, vr::VR_Init(&error, vr::VRApplication_Scene));
        EXPECT_EQ(c.error, error);
        EXPECT_STREQ(c.text, vr::VR_GetVRInitErrorAsEnglishDescription(error));
        EXPECT_EQ(nullptr, vr::VRSystem());
        // Only cases with a test core check the cleanup count.
        if (c.cleanups >= 0) {
            EXPECT_EQ(c.cleanups, Cleanups());
        }
    }
}

// Every case that must pick one source over another makes the losing source name the "missing"
// folder, so a wrong choice fails with InstallationNotFound instead of passing.
TEST_F(OpenVRLoader, TheRegistryAndTheOverrideNameTheRuntime) {
    const std::string sim = kSimRuntime;
    // A folder name that needs JSON's escapes, a surrogate pair among them.
    const std::string odd = "odd \"name\" \xC3\xA9 \xF0\x9F\x98\x80";
    const std::string oddEscaped = "odd \\\"name\\\" \\u00e9 \\ud83d\\ude00";
    // Writes each '/' as the JSON escape "\/"; i moves two places to step over the inserted pair,
    // so "/a/b" becomes "\/a\/b" and no slash is escaped twice.
    auto escapeSlashes = [](std::string s) {
        for (size_t i = 0; (i = s.find('/', i)) != std::string::npos; i += 2)
            s.replace(i, 1, "\\/");
        return s;
    };
    struct Case {
        const char* what;
        std::function<void(OpenVRLoader&)> setUp;
        vr::EVRInitError error;
    };
    // The cases expect XDG_CONFIG_HOME and HOME to name the test's xdg and home folders; the unset
    // and empty cases fall back to HOME.
    const std::string xdgFile = "xdg/openvr/openvrpaths.vrpath";
    const std::string homeFile = "home/.config/openvr/openvrpaths.vrpath";
    const Case cases[] = {
        {"under XDG_CONFIG_HOME", [&](OpenVRLoader& t) { t.Write(xdgFile, Registry({sim})); },
         vr::VRInitError_None},
        {"under HOME without XDG_CONFIG_HOME",
         [&](OpenVRLoader& t) {
             unsetenv("XDG_CONFIG_HOME");
             t.Write(homeFile, Registry({sim}));
         },
         vr::VRInitError_None},
        {"under HOME with an empty XDG_CONFIG_HOME",
         [&](OpenVRLoader& t) {
             Set("XDG_CONFIG_HOME", "");
             t.Write(homeFile, Registry({sim}));
         },
         vr::VRInitError_None},
        {"XDG_CONFIG_HOME before HOME",
         [&](OpenVRLoader& t) {
             t.Write(xdgFile, Registry({sim}));
             t.Write(homeFile, Registry({t.Path("missing")}));
         },
         vr::VRInitError_None},
        {"VR_PATHREG_OVERRIDE before XDG_CONFIG_HOME",
         [&](OpenVRLoader& t) {
             // Write returns the path of the file it wrote, which becomes the override's value.
             Set("VR_PATHREG_OVERRIDE", t.Write("elsewhere/paths.json", Registry({sim})));
             t.Write(xdgFile, Registry({t.Path("missing")}));
         },
         vr::VRInitError_None},
        {"VR_OVERRIDE before the registry",
         [&](OpenVRLoader& t) {
             Set("VR_OVERRIDE", sim);
             t.Write(xdgFile, Registry({t.Path("missing")}));
         },
         vr::VRInitError_None},
        {"VR_OVERRIDE naming a missing folder before the registry",
         [&](OpenVRLoader& t) {
             // An override naming a missing folder fails rather than falling back to a valid
             // registry.
             Set("VR_OVERRIDE", t.Path("missing"));
             t.Write(xdgFile, Registry({sim}));
         },
         vr::VRInitError_Init_InstallationNotFound},
        {"an empty VR_OVERRIDE is no override",
         [&](OpenVRLoader& t) {
             // An empty override is skipped, so the registry decides.
             Set("VR_OVERRIDE", "");
             t.Write(xdgFile, Registry({sim}));
         },
         vr::VRInitError_None},
        {"the first runtime entry",
         [&](OpenVRLoader& t) {
             // Only the first runtime entry is tried: a missing first folder fails even though a
             // good one follows.
             t.Write(xdgFile, Registry({t.Path("missing"), sim}));
         },
         vr::VRInitError_Init_InstallationNotFound},
        {"escapes in the runtime's path",
         [&](OpenVRLoader& t) {
             // A symlink under the escaped name makes the decoded path lead to the simulated
             // runtime.
             fs::create_directory_symlink(sim, t.Path(odd));
             t.Write(xdgFile, Registry({escapeSlashes(t.Path("")) + oddEscaped}));
         },
         vr::VRInitError_None},
        {"no runtime entry",
         [&](OpenVRLoader& t) {
             // A runtime named only under "config" is not used.
             t.Write(xdgFile, "{\"config\": [\"" + sim + "\"], \"runtime\": []}");
         },
         vr::VRInitError_Init_PathRegistryNotFound},
        {"a registry that is not JSON",
         [&](OpenVRLoader& t) { t.Write(xdgFile, "{\"runtime\": [\"" + sim + "\"]"); },
         vr::VRInitError_Init_PathRegistryNotFound},
        {"a first runtime entry that is no string",
         [&](OpenVRLoader& t) { t.Write(xdgFile, "{\"runtime\": [7, \"" + sim + "\"]}"); },
         vr::VRInitError_Init_PathRegistryNotFound},
        {"a byte-order mark before the text",
         [&](OpenVRLoader& t) { t.Write(xdgFile, "\xEF\xBB\xBF" + Registry({sim})); },
         vr::VRInitError_None},
        {"of a repeated key the last",
         [&](OpenVRLoader& t) {
             // With a repeated key the last value wins, so the good runtime here is found.
             t.Write(xdgFile, "{\"runtime\": [\"" + t.Path("missing") + "\"], \"runtime\": [\"" +
                                  sim + "\"]}");
         },
         vr::VRInitError_None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.setUp(*this);
        // Starting from Unknown makes the success cases prove that VR_Init wrote None.
        vr::EVRInitError error = vr::VRInitError_Unknown;
        vr::IVRSystem* system = vr::VR_Init(&error, vr::VRApplication_Scene);
        EXPECT_EQ(c.error, error);
        EXPECT_EQ(c.error == vr::VRInitError_None, system != nullptr);
    }
}

// A registry that is there but gives no runtime says so, and why; a FIFO in its place is
// never opened, so it cannot hold the program up.
TEST_F(OpenVRLoader, ARegistryThatGivesNoRuntimeSaysWhy) {
    const std::string file = "xdg/openvr/openvrpaths.vrpath";
    const std::string unreadable = "OpenVR path registry " + Path(file) + " could not be read: ";
    struct Case {
        const char* what;
        std::function<void(OpenVRLoader&)> setUp;
        std::string text;  // ending in "...": the text's start
    };
    const Case cases[] = {
        {"truncated", [&](OpenVRLoader& t) { t.Write(file, "{\"runtime\": [\"/vr\"]"); },
         unreadable + "not JSON: parse error at line 1, column 20: ..."},
        {"not JSON", [&](OpenVRLoader& t) { t.Write(file, "runtime=/vr\n"); },
         unreadable + "not JSON: parse error at line 1, column 1: ..."},
        {"trailing garbage", [&](OpenVRLoader& t) { t.Write(file, Registry({"/vr"}) + "}\n"); },
         unreadable + "not JSON: parse error at line 9, column 1: ..."},
        {"empty", [&](OpenVRLoader& t) { t.Write(file, ""); },
         unreadable + "not JSON: parse error at line 1, column 1: ..."},
        {"ill-formed UTF-8 shown as text",
         [&](OpenVRLoader& t) { t.Write(file, "{\"runtime\": [\"/v\xFF\x01\"]}"); },
         unreadable + "not JSON: parse error at line 1, column 17: syntax error while parsing "
                      "value - invalid string: ill-formed UTF-8 byte; last read: '\"/v?' (110)"},
        {"an array at the top", [&](OpenVRLoader& t) { t.Write(file, "[\"/vr\"]"); },
         unreadable + "its top level is not a JSON object (110)"},
        {"a runtime entry that is no array",
         [&](OpenVRLoader& t) { t.Write(file, "{\"runtime\": \"/vr\"}"); },
         unreadable + "its \"runtime\" entry is not an array (110)"},
        {"a first runtime entry that is no string",
         [&](OpenVRLoader& t) { t.Write(file, "{\"runtime\": [null, \"/vr\"]}"); },
         unreadable + "the first element of its \"runtime\" array is not a string (110)"},
        {"a folder", [&](OpenVRLoader& t) { t.Make(file); },
         unreadable + "it is a folder, not a regular file (110)"},
        {"a FIFO",
         [&](OpenVRLoader& t) {
             // The parent folder has to exist before mkfifo can make the FIFO.
             t.Make("xdg/openvr");
             ASSERT_EQ(0, mkfifo(t.Path(file).c_str(), 0600));
         },
         unreadable + "it is a FIFO, not a regular file (110)"},
        {"no runtime entry", [&](OpenVRLoader& t) { t.Write(file, "{\"runtime\": []}"); },
         "OpenVR path registry " + Path(file) + " registers no runtime (110)"},
        {"an empty runtime entry", [&](OpenVRLoader& t) { t.Write(file, "{\"runtime\": [\"\"]}"); },
         "OpenVR path registry " + Path(file) + " registers no runtime (110)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // Removes a folder or FIFO left by an earlier case, which would otherwise make Write or
        // mkfifo fail.
        fs::remove_all(Path("xdg"));
        c.setUp(*this);
        // A writer that keeps knocking on a FIFO: it gets in only if the loader opened the
        // FIFO, which also frees a loader that waits there.
        std::atomic<bool> done = !fs::is_fifo(Path(file)), opened = false;
        std::thread knocker([&] {
            while (!done) {
                // A non-blocking write-only open of a FIFO fails while no reader has it open, so
                // success proves the loader opened it. The open also ends the wait of a loader
                // blocked opening it for reading, so a faulty loader fails the test instead of
                // hanging it.
                const int pipe = open(Path(file).c_str(), O_WRONLY | O_NONBLOCK);
                if (pipe >= 0) {
                    opened = true;
                    close(pipe);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        vr::EVRInitError error = vr::VRInitError_None;
        EXPECT_EQ(nullptr, vr::VR_Init(&error, vr::VRApplication_Scene));
        // Set only after VR_Init has returned, so the knocker keeps trying for the whole call.
        done = true;
        knocker.join();
        EXPECT_FALSE(opened);
        EXPECT_EQ(vr::VRInitError_Init_PathRegistryNotFound, error);
        const std::string text = vr::VR_GetVRInitErrorAsEnglishDescription(error);
        // Texts ending in "..." are compared only up to that point, and the full text must still
        // end with the code.
        if (c.text.ends_with("...")) {
            EXPECT_EQ(c.text.substr(0, c.text.size() - 3), text.substr(0, c.text.size() - 3));
            EXPECT_TRUE(text.ends_with(" (110)")) << text;
        } else {
            EXPECT_EQ(c.text, text);
        }
    }
}

TEST_F(OpenVRLoader, ShutdownUnloadsAndASecondInitWorks) {
    Set("VR_OVERRIDE", kSimRuntime);
    const std::string library = std::string(kSimRuntime) + "/bin/linux64/vrclient.so";
    vr::EVRInitError error = vr::VRInitError_Unknown;
    vr::IVRSystem* system = vr::VR_Init(&error, vr::VRApplication_Scene);
    ASSERT_NE(nullptr, system);
    EXPECT_EQ(vr::VRInitError_None, error);
    EXPECT_EQ(system, vr::VRSystem());
    EXPECT_EQ(system, vr::VR_GetGenericInterface(vr::IVRSystem_Version, &error));
    EXPECT_NE(nullptr, vr::VRCompositor());
    // The loaded check has to come while the runtime is initialised, because VR_Shutdown must
    // leave the client library unmapped.
    EXPECT_TRUE(Loaded(library));

    vr::VR_Shutdown();
    EXPECT_FALSE(Loaded(library));
    EXPECT_EQ(nullptr, vr::VRSystem());
    EXPECT_EQ(nullptr, vr::VRCompositor());

    // A second init after unloading loads the runtime again; the size is the simulated runtime's,
    // 1080 by 1200.
    system = vr::VR_Init(&error, vr::VRApplication_Scene);
    ASSERT_NE(nullptr, system);
    std::uint32_t width = 0, height = 0;
    system->GetRecommendedRenderTargetSize(&width, &height);
    EXPECT_EQ(1080u, width);
    EXPECT_EQ(1200u, height);
}

TEST_F(OpenVRLoader, InterfacesAskedForBeforeInit) {
    vr::EVRInitError error = vr::VRInitError_None;
    EXPECT_EQ(nullptr, vr::VR_GetGenericInterface(vr::IVRCompositor_Version, &error));
    // Asking for an interface before VR_Init gives null and NotInitialized (109).
    EXPECT_EQ(vr::VRInitError_Init_NotInitialized, error);
    EXPECT_STREQ("OpenVR not initialised (109)", vr::VR_GetVRInitErrorAsEnglishDescription(error));
    EXPECT_EQ(nullptr, vr::VRCompositor());
}

TEST_F(OpenVRLoader, ALoadedCoreGivesTheTextsAndMayLackACompositor) {
    Set("VR_OVERRIDE", RuntimeWith(TEST_CORE_LIBRARY));
    Set("LUMAVIEW_TEST_CORE", "no-compositor");
    vr::EVRInitError error = vr::VRInitError_Unknown;
    ASSERT_NE(nullptr, vr::VR_Init(&error, vr::VRApplication_Scene));
    // While a core is loaded, error texts come from it; after VR_Shutdown the loader's own texts
    // return.
    EXPECT_STREQ("test core text",
                 vr::VR_GetVRInitErrorAsEnglishDescription(vr::VRInitError_Init_HmdNotFound));
    EXPECT_EQ(nullptr, vr::VR_GetGenericInterface(vr::IVRCompositor_Version, &error));
    // A core without a compositor gives null and InterfaceNotFound rather than failing the init.
    EXPECT_EQ(vr::VRInitError_Init_InterfaceNotFound, error);
    EXPECT_EQ(nullptr, vr::VRCompositor());

    vr::VR_Shutdown();
    // Read from the held copy, which stays mapped after the loader unloads it.
    EXPECT_EQ(1, Cleanups());
    EXPECT_STREQ("Headset not found (108)",
                 vr::VR_GetVRInitErrorAsEnglishDescription(vr::VRInitError_Init_HmdNotFound));
}

TEST_F(OpenVRLoader, TheCompositorForwardsToTheRuntimes) {
    Set("VR_OVERRIDE", kSimRuntime);
    vr::EVRInitError error = vr::VRInitError_Unknown;
    ASSERT_NE(nullptr, vr::VR_Init(&error, vr::VRApplication_Scene));
    auto compositor = static_cast<vr::IVRCompositor*>(
        vr::VR_GetGenericInterface(vr::IVRCompositor_Version, &error));
    ASSERT_NE(nullptr, compositor);
    // Asking again and VRCompositor both return the same pointer.
    EXPECT_EQ(compositor, vr::VR_GetGenericInterface(vr::IVRCompositor_Version, &error));
    EXPECT_EQ(compositor, vr::VRCompositor());

    EXPECT_EQ(vr::TrackingUniverseStanding, compositor->GetTrackingSpace());
    compositor->SetTrackingSpace(vr::TrackingUniverseSeated);
    EXPECT_EQ(vr::TrackingUniverseSeated, compositor->GetTrackingSpace());
    vr::TrackedDevicePose_t poses[vr::k_unMaxTrackedDeviceCount];
    EXPECT_EQ(vr::VRCompositorError_None,
              compositor->WaitGetPoses(poses, vr::k_unMaxTrackedDeviceCount, nullptr, 0));
    EXPECT_TRUE(poses[0].bPoseIsValid);
    // After switching to seated tracking, the pose's height row holds no eye height.
    EXPECT_EQ(0.0f, poses[0].mDeviceToAbsoluteTracking.m[1][3]);  // seated: no eye height
    // k_unMaxTrackedDeviceCount is one past the last valid index; with null outputs, the index
    // alone must decide the result.
    EXPECT_EQ(vr::VRCompositorError_IndexOutOfRange,
              compositor->GetLastPoseForTrackedDeviceIndex(vr::k_unMaxTrackedDeviceCount, nullptr,
                                                           nullptr));
}

}  // namespace
