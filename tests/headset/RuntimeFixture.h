#pragma once
// Runtime libraries installed as a user would have them: a folder with
// LibOVRRT64_1.so and its detached signature, the signers' roots trusted through
// LUMAVIEW_TRUSTED_CA. The test's target defines where the libraries were built:
//   FAKE_RUNTIME_A, FAKE_RUNTIME_B, FAKE_RUNTIME_NOINIT  tiny libraries (FakeRuntime.cpp)
//   SIM_OCULUS_DIR  the simulated runtime, signed by the build (trust/root.pem its root)

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <initializer_list>
#include <utility>

#include "TempFolder.h"
#include "TestSigning.h"
#include "headset/ovrloader/Loader.h"

namespace fs = std::filesystem;

// The chain the loader accepts, made once per test process.
inline const testsigning::SigningChain& StandardChain() {
    static const testsigning::SigningChain chain(testsigning::StandardNames());
    return chain;
}

inline fs::path SignatureOf(fs::path library) { return library += ".p7s"; }

// Copies `library` into `folder` as the runtime's file, signed by each of `signers`
// (unsigned with none), and returns its path.
inline fs::path InstallRuntime(const fs::path& library, const fs::path& folder,
                               std::initializer_list<const testsigning::SigningChain*> signers = {
                                   &StandardChain()}) {
    fs::create_directories(folder);
    const fs::path target = folder / "LibOVRRT64_1.so";
    fs::copy_file(library, target, fs::copy_options::overwrite_existing);
    if (signers.size() > 0) testsigning::SignDetached(target, SignatureOf(target), signers);
    return target;
}

// The roots the loader trusts while the object lives, in the file at `path`: the
// standard chain's and those added.
class TrustedRoots {
public:
    explicit TrustedRoots(fs::path file) : path(std::move(file)) {
        StandardChain().AppendRootTo(path);
    }
    void Add(const testsigning::SigningChain& chain) const { chain.AppendRootTo(path); }

    const fs::path path;

private:
    ScopedEnv m_env{"LUMAVIEW_TRUSTED_CA", path.string()};
};

class RuntimeTest : public ::testing::Test {
protected:
    RuntimeTest() { unsetenv("LIBOVR_DLL_DIR"); }
    ~RuntimeTest() override { UnloadRuntime(); }

    TempFolder m_temp;
    TrustedRoots m_trusted{m_temp / "roots.pem"};
    // The library search path past the test's own folder: empty unless a test installs there.
    const fs::path m_searchFolder = m_temp / "search";
    ScopedEnv m_searchPath{"LD_LIBRARY_PATH", m_searchFolder.string()};
};
