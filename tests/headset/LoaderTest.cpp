#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "NonRegularFiles.h"
#include "RuntimeFixture.h"
#include "headset/ovrloader/Loader.h"
#include "ovr/OVRTypes.h"
#include "wintrust/WinTrust.h"

namespace {
// Runs once, just before the next library file is mapped into the process: the moment
// after every check the loader makes.
std::function<void()> g_beforeMapping;
}  // namespace

// The program's loads reach the dynamic loader through this definition: the executable's
// own takes precedence over the C library's.
extern "C" void* dlopen(const char* file, int mode) noexcept {
    using Dlopen = void* (*)(const char*, int);
    static const auto next = reinterpret_cast<Dlopen>(dlsym(RTLD_NEXT, "dlopen"));
    if (file && !(mode & RTLD_NOLOAD)) {
        if (auto before = std::exchange(g_beforeMapping, nullptr)) before();
    }
    return next(file, mode);
}

namespace {

using testsigning::CertSpec;
using testsigning::SigningChain;

// What the platform's verifier alone says of the file's signature.
bool SignatureVerifies(const fs::path& library) {
    const std::wstring path = library.wstring();
    WINTRUST_FILE_INFO file{sizeof(WINTRUST_FILE_INFO), path.c_str(), nullptr, nullptr};
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG result = WinVerifyTrust(nullptr, &action, &data);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(nullptr, &action, &data);
    return result == 0;
}

std::size_t BoundCount() {
    return std::count_if(std::begin(g_RuntimeEntryPoints), std::end(g_RuntimeEntryPoints),
                         [](FARPROC entry) { return entry != nullptr; });
}

FARPROC Entry(RuntimeEntry entry) { return g_RuntimeEntryPoints[static_cast<std::size_t>(entry)]; }

// A folder path of exactly `length` characters under `base`, made on disk.
fs::path FolderOfLength(const fs::path& base, std::size_t length) {
    std::string path = base.string();
    while (path.size() < length) {
        // Names of at most 200 characters; never a last one of none, which would leave
        // a final separator.
        const std::size_t left = length - path.size() - 1;
        const std::size_t part = left > 200 ? 150 : left;
        path += '/' + std::string(part, 'd');
    }
    fs::create_directories(path);
    return path;
}

using LoaderTest = RuntimeTest;

TEST_F(LoaderTest, BindsEveryExportOfTheBuildsSignedRuntime) {
    ScopedEnv trust("LUMAVIEW_TRUSTED_CA",
                    (fs::path(SIM_OCULUS_DIR) / "trust" / "root.pem").string());
    ScopedEnv folder("LIBOVR_DLL_DIR", SIM_OCULUS_DIR);
    ASSERT_EQ(0, LoadRuntime(1, 1));
    ASSERT_NE(nullptr, g_RuntimeModule);
    for (std::size_t i = 0; i < kRuntimeEntryPointCount; ++i) {
        EXPECT_EQ(GetProcAddress(g_RuntimeModule, kRuntimeEntryPointNames[i]),
                  g_RuntimeEntryPoints[i])
            << kRuntimeEntryPointNames[i];
        EXPECT_NE(nullptr, g_RuntimeEntryPoints[i]) << kRuntimeEntryPointNames[i];
    }
}

// Runtime A in the folder the variable may name, runtime B on the library search path.
TEST_F(LoaderTest, TakesTheFolderOfLIBOVR_DLL_DIRFirstAndTheSearchPathNext) {
    const fs::path folder = m_temp / "ovr";
    InstallRuntime(FAKE_RUNTIME_A, folder);
    InstallRuntime(FAKE_RUNTIME_B, m_searchFolder);
    const fs::path unsignedFolder = m_temp / "unsigned";
    InstallRuntime(FAKE_RUNTIME_A, unsignedFolder, {});
    const fs::path missingFolder = m_temp / "empty";
    fs::create_directories(missingFolder);
    const fs::path of259 = FolderOfLength(m_temp.Path(), 259);
    const fs::path of300 = FolderOfLength(m_temp.Path(), 300);
    for (const fs::path& longFolder : {of259, of300}) InstallRuntime(FAKE_RUNTIME_A, longFolder);

    const std::string A = "runtime A";
    const std::string B = "runtime B 012345678901234567890";  // cut to 31 characters
    struct Case {
        const char* what;
        const char* value;  // null: unset
        std::string expected;
    };
    const std::string folderText = folder.string();
    const std::string withSeparator = folderText + "/";
    const Case cases[] = {
        {"a folder", folderText.c_str(), A},
        {"a folder with a final separator", withSeparator.c_str(), A},
        {"a folder without the library", missingFolder.c_str(), B},
        {"a folder whose library is not signed", unsignedFolder.c_str(), B},
        {"259 characters without a separator", of259.c_str(), B},
        {"300 characters", of300.c_str(), B},
        {"empty", "", B},
        {"unset", nullptr, B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.value) {
            setenv("LIBOVR_DLL_DIR", c.value, 1);
        } else {
            unsetenv("LIBOVR_DLL_DIR");
        }
        ASSERT_EQ(0, LoadRuntime(1, 1));
        EXPECT_EQ(c.expected, ovr_GetVersionString());
        UnloadRuntime();
    }

    // Nothing anywhere.
    fs::remove(m_searchFolder / "LibOVRRT64_1.so");
    setenv("LIBOVR_DLL_DIR", missingFolder.c_str(), 1);
    EXPECT_EQ(-3001, LoadRuntime(1, 1));
    EXPECT_EQ(nullptr, g_RuntimeModule);
    EXPECT_EQ(0u, BoundCount());
}

// Each library is signed so that the verifier accepts its signature; only the chain
// keeps it from being loaded.
TEST_F(LoaderTest, RefusesEveryChainButTheExpectedOne) {
    const std::string leaf = "Oculus VR, LLC";
    const std::string intermediate = "DigiCert SHA2 Assured ID Code Signing CA";
    const std::string root = "DigiCert Assured ID Root CA";
    struct Case {
        const char* what;
        std::vector<std::vector<CertSpec>> signers;
    };
    const Case cases[] = {
        {"two certificates", {{{leaf}, {root}}}},
        {"four certificates", {{{leaf}, {intermediate}, {"DigiCert Assured ID CA-2"}, {root}}}},
        {"a test root", {{{leaf}, {intermediate}, {root, true}}}},
        {"a test signing certificate", {{{leaf, true}, {intermediate}, {root}}}},
        {"a second signer", {testsigning::StandardNames(), testsigning::StandardNames()}},
        {"the signer's name in another case", {{{"Oculus VR, Llc"}, {intermediate}, {root}}}},
        {"the root's name in another case",
         {{{leaf}, {intermediate}, {"Digicert Assured ID Root CA"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = m_temp / c.what;
        std::vector<SigningChain> chains;
        for (const auto& names : c.signers) chains.emplace_back(names);
        for (const SigningChain& chain : chains) m_trusted.Add(chain);
        if (chains.size() == 1) {
            InstallRuntime(FAKE_RUNTIME_A, folder, {&chains[0]});
        } else {
            InstallRuntime(FAKE_RUNTIME_A, folder, {&chains[0], &chains[1]});
        }
        ASSERT_TRUE(SignatureVerifies(folder / "LibOVRRT64_1.so"));
        ScopedEnv dir("LIBOVR_DLL_DIR", folder.string());
        EXPECT_EQ(-3001, LoadRuntime(1, 1));
        EXPECT_EQ(nullptr, g_RuntimeModule);
    }
}

TEST_F(LoaderTest, BindsOnlyWhatTheLibraryExportsAndOnlyOnce) {
    const fs::path folderA = m_temp / "a";
    const fs::path folderB = m_temp / "b";
    InstallRuntime(FAKE_RUNTIME_A, folderA);
    InstallRuntime(FAKE_RUNTIME_B, folderB);

    setenv("LIBOVR_DLL_DIR", folderA.c_str(), 1);
    ASSERT_EQ(0, LoadRuntime(1, 1));
    // A exports ovr_GetVersionString, ovr_Initialize and ovr_Shutdown of the 58 names.
    EXPECT_EQ(3u, BoundCount());
    EXPECT_NE(nullptr, Entry(RuntimeEntry::ovr_Initialize));
    EXPECT_EQ(nullptr, Entry(RuntimeEntry::ovr_GetTimeInSeconds));
    EXPECT_EQ(-1004, ovr_Create(nullptr, nullptr));

    // Loaded already: nothing is looked for or rebound, whatever the variable says now.
    const HMODULE module = g_RuntimeModule;
    std::vector<FARPROC> before(std::begin(g_RuntimeEntryPoints), std::end(g_RuntimeEntryPoints));
    setenv("LIBOVR_DLL_DIR", folderB.c_str(), 1);
    EXPECT_EQ(0, LoadRuntime(1, 1));
    EXPECT_EQ(module, g_RuntimeModule);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), std::begin(g_RuntimeEntryPoints)));
    EXPECT_STREQ("runtime A", ovr_GetVersionString());

    UnloadRuntime();
    EXPECT_EQ(nullptr, g_RuntimeModule);
    EXPECT_EQ(0u, BoundCount());

    // A fresh load binds from the new library, including what A lacked.
    ASSERT_EQ(0, LoadRuntime(1, 1));
    EXPECT_EQ(4u, BoundCount());
    EXPECT_EQ(42.5, ovr_GetTimeInSeconds());
    EXPECT_STREQ("runtime B 012345678901234567890", ovr_GetVersionString());
}

// The moment between the signature check and the load: the file on disk is overwritten
// with another library just before the loader maps what it checked, which must still
// be the library whose bytes were checked.
TEST_F(LoaderTest, LoadsTheBytesItCheckedThoughTheFileIsOverwrittenMeanwhile) {
    const fs::path folder = m_temp / "ovr";
    const fs::path library = InstallRuntime(FAKE_RUNTIME_A, folder);
    g_beforeMapping = [&] {
        fs::copy_file(FAKE_RUNTIME_B, library, fs::copy_options::overwrite_existing);
    };
    ScopedEnv dir("LIBOVR_DLL_DIR", folder.string());
    const int result = LoadRuntime(1, 1);
    ASSERT_FALSE(g_beforeMapping) << "nothing was mapped";
    ASSERT_EQ(0, result);
    EXPECT_STREQ("runtime A", ovr_GetVersionString());
}

// A chain ends at its self-signed root, also when the trusted certificates hold the
// intermediate as well, as system stores and PEM bundles often do.
TEST_F(LoaderTest, LoadsWhenTheTrustedCertificatesAlsoHoldTheIntermediate) {
    StandardChain().AppendCertificateTo(m_trusted.path, 1);
    ScopedEnv dir("LIBOVR_DLL_DIR",
                  InstallRuntime(FAKE_RUNTIME_A, m_temp / "ovr").parent_path().string());
    ASSERT_EQ(0, LoadRuntime(1, 1));
    EXPECT_STREQ("runtime A", ovr_GetVersionString());
}

// Neither a signature nor a library that is no regular file holds the start-up: the
// candidate is refused at once and the search goes on (runtime B on the search path).
TEST_F(LoaderTest, ARuntimeOrSignatureThatIsNoRegularFileIsRefusedWithoutWaiting) {
    const fs::path folder = m_temp / "ovr";
    InstallRuntime(FAKE_RUNTIME_B, m_searchFolder);
    ScopedEnv dir("LIBOVR_DLL_DIR", folder.string());
    for (const bool signature : {true, false}) {
        for (NonRegular kind : kNonRegularKinds) {
            SCOPED_TRACE(std::string(signature ? "the signature" : "the library") + " is " +
                         Describe(kind));
            const fs::path library = InstallRuntime(FAKE_RUNTIME_A, folder);
            const fs::path odd = signature ? SignatureOf(library) : library;
            MakeNonRegular(kind, odd);
            int result = 0;
            {
                FifoRelease release({odd});
                result = LoadRuntime(1, 1);
            }
            EXPECT_EQ(0, result);
            EXPECT_STREQ("runtime B 012345678901234567890", ovr_GetVersionString());
            UnloadRuntime();
            fs::remove_all(folder);
        }
    }
}

}  // namespace
