/*
 * Checks the layer's WinVerifyTrust against detached signatures. Each test writes a small file in
 * a fresh temporary folder, signs it with a test chain into a .p7s beside it, puts roots in the
 * PEM file the trusted-CA environment variable names, and verifies. Verification opens the state
 * when built and closes it when destroyed, and Chain turns a signer's certificates into CertFacts
 * that whole chains can be compared by. Two chains are built for the suite; cases needing other
 * names or flags build their own. The failure cases run as parameterised tests, preparing the
 * fixture through its public helpers.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "NonRegularFiles.h"
#include "TempFolder.h"
#include "TestSigning.h"
#include "win32/Kernel.h"
#include "wintrust/WinTrust.h"

namespace fs = std::filesystem;
using testsigning::CertSpec;
using testsigning::Embed;
using testsigning::SignDetached;
using testsigning::SigningChain;
using testsigning::StandardNames;

namespace {

// The names the standard chain's certificates are expected to carry, signer first; StandardChain
// builds the expected facts from them.
const std::wstring kSigner = L"Oculus VR, LLC";
const std::wstring kIntermediate = L"DigiCert SHA2 Assured ID Code Signing CA";
const std::wstring kRoot = L"DigiCert Assured ID Root CA";

// One verification of a file, closed at the end of its scope as the loader closes it.
class Verification {
public:
    // Runs with no UI, no revocation checks and WTD_STATEACTION_VERIFY, so the state is kept for
    // ProviderData. m_file points into m_path and m_data into m_file, and the members' declaration
    // order initialises them in that order.
    explicit Verification(const fs::path& file, HANDLE handle = nullptr)
        : m_path(file.wstring()),
          m_file{sizeof(WINTRUST_FILE_INFO), m_path.c_str(), handle, nullptr},
          m_data{sizeof(WINTRUST_DATA),
                 nullptr,
                 nullptr,
                 WTD_UI_NONE,
                 WTD_REVOKE_NONE,
                 WTD_CHOICE_FILE,
                 &m_file,
                 WTD_STATEACTION_VERIFY,
                 nullptr,
                 nullptr,
                 WTD_REVOCATION_CHECK_NONE,
                 0} {
        // Assigned here, not in the list, because it needs m_data complete.
        m_result = WinVerifyTrust(nullptr, &m_action, &m_data);
    }
    ~Verification() {
        // Closing with the same action must succeed and clear hWVTStateData even after a failed
        // verification; doing it in the destructor makes every test check the close.
        m_data.dwStateAction = WTD_STATEACTION_CLOSE;
        EXPECT_EQ(WinVerifyTrust(nullptr, &m_action, &m_data), 0);
        EXPECT_EQ(m_data.hWVTStateData, nullptr);
    }
    // Copies are deleted because m_data points at this object's own m_file, and a second
    // destructor would close the same state again.
    Verification(const Verification&) = delete;
    Verification& operator=(const Verification&) = delete;

    LONG Result() const { return m_result; }
    HANDLE State() const { return m_data.hWVTStateData; }
    // Use it before this object goes out of scope: the destructor closes the state it comes from.
    CRYPT_PROVIDER_DATA* ProviderData() const { return WTHelperProvDataFromStateData(State()); }

private:
    // Non-const because WinVerifyTrust takes a non-const GUID pointer.
    GUID m_action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    std::wstring m_path;
    WINTRUST_FILE_INFO m_file;
    WINTRUST_DATA m_data;
    LONG m_result;
};

// Names longer than the 400-character buffer are cut; with the issuer flag and a null attribute,
// the issuer's name is read.
std::wstring Name(PCCERT_CONTEXT cert, DWORD flags, const char* attribute) {
    wchar_t name[400] = {};
    CertGetNameStringW(cert, CERT_NAME_ATTR_TYPE, flags, const_cast<char*>(attribute), name, 400);
    return name;
}

// What the loader reads of one certificate of a chain.
struct CertFacts {
    std::wstring subject;
    std::wstring issuer;
    bool selfSigned;
    bool trustedRoot;
    bool testCert;
    // The defaulted == compares all five fields, so whole chains compare with EXPECT_EQ, and
    // operator<< prints them on failure.
    bool operator==(const CertFacts&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const CertFacts& f) {
        // Narrows by truncating each wide character, which keeps only ASCII names readable in
        // failure output.
        auto narrow = [](const std::wstring& s) { return std::string(s.begin(), s.end()); };
        return out << "{" << narrow(f.subject) << " / " << narrow(f.issuer)
                   << (f.selfSigned ? ", self-signed" : "") << (f.trustedRoot ? ", trusted" : "")
                   << (f.testCert ? ", test" : "") << "}";
    }
};

std::vector<CertFacts> Chain(const CRYPT_PROVIDER_SGNR* signer) {
    std::vector<CertFacts> facts;
    // A null signer gives an empty chain, so a missing signer fails the comparison rather than
    // crashing.
    for (DWORD i = 0; signer && i < signer->csCertChain; ++i) {
        const CRYPT_PROVIDER_CERT& cert = signer->pasCertChain[i];
        facts.push_back({Name(cert.pCert, 0, szOID_COMMON_NAME),
                         Name(cert.pCert, CERT_NAME_ISSUER_FLAG, nullptr), cert.fSelfSigned != 0,
                         cert.fTrustedRoot != 0, cert.fTestCert != 0});
    }
    return facts;
}

// Leaf, intermediate, root, in that order; only the root is self-signed and trusted, and the flags
// mark certificates carrying a test policy.
std::vector<CertFacts> StandardChain(bool leafTest = false, bool intermediateTest = false,
                                     bool rootTest = false) {
    return {{kSigner, kIntermediate, false, false, leafTest},
            {kIntermediate, kRoot, false, false, intermediateTest},
            {kRoot, kRoot, true, true, rootTest}};
}

// The helpers are public so that the failure cases' preparations can use them.
class WinTrustTest : public ::testing::Test {
public:
    // The two chains have the same names but are separate chains, as EverySignerIsGiven checks.
    static void SetUpTestSuite() {
        s_standard = new SigningChain(StandardNames());
        s_other = new SigningChain(StandardNames());
    }
    static void TearDownTestSuite() {
        delete s_standard;
        delete s_other;
    }

    // Each test gets a fresh folder and file, and the variable is cleared so nothing is trusted
    // until a test calls Trust.
    void SetUp() override {
        ASSERT_FALSE(m_temp.Path().empty());
        m_folder = m_temp.Path();
        m_file = m_folder / "LibOVRRT64_1.so";
        WriteFile(m_file, "the runtime's bytes\n");
        unsetenv("LUMAVIEW_TRUSTED_CA");
    }
    void TearDown() override { unsetenv("LUMAVIEW_TRUSTED_CA"); }

    static void WriteFile(const fs::path& path, const std::string& text,
                          std::ios::openmode mode = std::ios::trunc) {
        std::ofstream(path, std::ios::binary | std::ios::out | mode) << text;
    }
    // The signature's path is the file's full name with .p7s appended; the missing-signature case
    // shows verification looks there.
    fs::path Signature() const { return m_file.string() + ".p7s"; }
    // WholeChain puts every certificate in the signature; LeafOnly, used by IntermediateMissing,
    // leaves the intermediate out.
    void Sign(std::initializer_list<const SigningChain*> signers, Embed embed = Embed::WholeChain) {
        SignDetached(m_file, Signature(), signers, embed);
    }
    // Adds the chain's root to the PEM file LUMAVIEW_TRUSTED_CA names.
    void Trust(const SigningChain& chain) {
        // Appending lets several chains be trusted at once, as EverySignerIsGiven does; tests that
        // rebuild trust remove the file first.
        fs::path roots = m_folder / "roots.pem";
        chain.AppendRootTo(roots);
        setenv("LUMAVIEW_TRUSTED_CA", roots.c_str(), 1);
    }

    static SigningChain* s_standard;
    static SigningChain* s_other;
    TempFolder m_temp{"wintrust-test"};
    fs::path m_folder;
    fs::path m_file;
};

SigningChain* WinTrustTest::s_standard = nullptr;
SigningChain* WinTrustTest::s_other = nullptr;

TEST_F(WinTrustTest, TrustedChainGivesTheSignerLeafToRoot) {
    Trust(*s_standard);
    Sign({s_standard});
    Verification v(m_file);
    ASSERT_EQ(v.Result(), 0);
    ASSERT_NE(v.State(), nullptr);
    CRYPT_PROVIDER_DATA* data = v.ProviderData();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->csSigners, 1u);
    EXPECT_EQ(Chain(WTHelperGetProvSignerFromChain(data, 0, FALSE, 0)), StandardChain());
    // Index 1 is past the only signer, and TRUE asks for a counter-signer, of which there is none.
    EXPECT_EQ(WTHelperGetProvSignerFromChain(data, 1, FALSE, 0), nullptr);
    EXPECT_EQ(WTHelperGetProvSignerFromChain(data, 0, TRUE, 0), nullptr);
}

TEST_F(WinTrustTest, TestPolicyMarksItsCertificateAndThoseBelow) {
    struct Case {
        int holder;  // position in the chain of the certificate naming the policy
        std::vector<CertFacts> expected;
    };
    // The holder and every certificate below it toward the leaf are marked; those above are not.
    const Case cases[] = {{0, StandardChain(true, false, false)},
                          {1, StandardChain(true, true, false)},
                          {2, StandardChain(true, true, true)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.holder);
        std::vector<CertSpec> names = StandardNames();
        names[c.holder].testPolicy = true;
        SigningChain chain(names);
        // Removed so each case trusts only its own new chain's root.
        fs::remove(m_folder / "roots.pem");
        Trust(chain);
        Sign({&chain});
        Verification v(m_file);
        ASSERT_EQ(v.Result(), 0);
        EXPECT_EQ(Chain(WTHelperGetProvSignerFromChain(v.ProviderData(), 0, FALSE, 0)), c.expected);
    }
}

TEST_F(WinTrustTest, EverySignerIsGiven) {
    Trust(*s_standard);
    Trust(*s_other);
    Sign({s_standard, s_other});
    Verification v(m_file);
    ASSERT_EQ(v.Result(), 0);
    CRYPT_PROVIDER_DATA* data = v.ProviderData();
    ASSERT_EQ(data->csSigners, 2u);
    CRYPT_PROVIDER_SGNR* first = WTHelperGetProvSignerFromChain(data, 0, FALSE, 0);
    CRYPT_PROVIDER_SGNR* second = WTHelperGetProvSignerFromChain(data, 1, FALSE, 0);
    EXPECT_EQ(Chain(first), StandardChain());
    EXPECT_EQ(Chain(second), StandardChain());
    // Two chains of the same names: each signer's own, built through its own root.
    for (DWORD i = 0; i < 3; ++i) {
        const CERT_CONTEXT* a = first->pasCertChain[i].pCert;
        const CERT_CONTEXT* b = second->pasCertChain[i].pCert;
        EXPECT_FALSE(
            a->cbCertEncoded == b->cbCertEncoded &&
            std::equal(a->pbCertEncoded, a->pbCertEncoded + a->cbCertEncoded, b->pbCertEncoded))
            << i;
    }
}

// Whatever else the trusted certificates hold, a chain ends at the self-signed root; it
// never stops short at another certificate of the store.
TEST_F(WinTrustTest, AChainEndsAtATrustedSelfSignedRoot) {
    struct Case {
        const char* what;
        std::vector<std::size_t> trusted;  // positions in the chain, 0 the signer
        LONG result;
    } cases[] = {
        {"the root and the intermediate", {2, 1}, 0},
        {"the intermediate and the root", {1, 2}, 0},
        {"the intermediate alone", {1}, CERT_E_CHAINING},
        {"the signing certificate alone", {0}, CERT_E_UNTRUSTEDROOT},
    };
    Sign({s_standard});
    const fs::path trusted = m_folder / "trusted.pem";
    setenv("LUMAVIEW_TRUSTED_CA", trusted.c_str(), 1);
    // Each case starts from an empty file holding just the listed certificates: both orders of
    // root and intermediate verify, the intermediate alone stops with CERT_E_CHAINING, and the
    // leaf alone gives an untrusted root.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(trusted);
        for (std::size_t position : c.trusted) s_standard->AppendCertificateTo(trusted, position);
        Verification v(m_file);
        EXPECT_EQ(v.Result(), c.result);
        if (c.result == 0) {
            EXPECT_EQ(Chain(WTHelperGetProvSignerFromChain(v.ProviderData(), 0, FALSE, 0)),
                      StandardChain());
        }
    }
}

// The file, its signature and the trusted certificates are read only when they are
// regular files: anything else in their place is refused at once, with the reason, and
// a FIFO is never waited on.
TEST_F(WinTrustTest, ReadsOnlyRegularFiles) {
    Trust(*s_standard);
    Sign({s_standard});
    struct Case {
        const char* what;
        fs::path path;
        LONG result;  // 0: the refusal's own code
    } cases[] = {
        {"the file", m_file, 0},
        {"its signature", Signature(), TRUST_E_NOSIGNATURE},
        {"the trusted certificates", m_folder / "roots.pem", CERT_E_UNTRUSTEDROOT},
    };
    for (const Case& c : cases) {
        // The real file is moved aside while the kinds are tried, then restored so the next case
        // sees it intact.
        const fs::path kept = c.path.string() + ".kept";
        fs::rename(c.path, kept);
        for (NonRegular kind : kNonRegularKinds) {
            SCOPED_TRACE(std::string(c.what) + " is " + Describe(kind));
            MakeNonRegular(kind, c.path);
            FifoRelease release({c.path});
            // Cleared first, so the value read afterwards is the one set during verification.
            SetLastError(ERROR_SUCCESS);
            Verification v(m_file);
            const DWORD error = GetLastError();
            // A refused file gives the refusal's own error as an HRESULT; a refused signature or
            // root file reads as a missing signature or an untrusted root.
            EXPECT_EQ(v.Result(), c.result ? c.result : HRESULT_FROM_WIN32(RefusalError(kind)));
            if (c.result == TRUST_E_NOSIGNATURE) {
                EXPECT_EQ(error, RefusalError(kind));
            }
        }
        // remove_all takes away whatever kind was made in the path's place before the real one
        // returns.
        fs::remove_all(c.path);
        fs::rename(kept, c.path);
    }
}

// name labels the instance and PrintTo prints it; prepare sets up the fixture before verification
// runs.
struct FailureCase {
    const char* name;
    std::function<void(WinTrustTest&)> prepare;
    LONG expected;
    friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

class WinTrustFailureTest : public WinTrustTest,
                            public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WinTrustFailureTest, IsRejectedWithoutState) {
    GetParam().prepare(*this);
    Verification v(m_file);
    EXPECT_EQ(v.Result(), GetParam().expected);
    // On failure the state must be null, so the destructor's close has nothing to free.
    EXPECT_EQ(v.State(), nullptr);
}

const FailureCase kFailures[] = {
    {"UntrustedRoot", [](WinTrustTest& t) { t.Sign({t.s_standard}); }, CERT_E_UNTRUSTEDROOT},
    {"ModifiedFile",
     [](WinTrustTest& t) {
         t.Trust(*t.s_standard);
         t.Sign({t.s_standard});
         // One byte appended after signing makes the file's digest differ from the signed one.
         t.WriteFile(t.m_file, "!", std::ios::app);
     },
     TRUST_E_BAD_DIGEST},
    {"NoSignatureFile", [](WinTrustTest& t) { t.Trust(*t.s_standard); }, TRUST_E_NOSIGNATURE},
    {"SignatureNotCms",
     [](WinTrustTest& t) {
         t.Trust(*t.s_standard);
         t.WriteFile(t.Signature(), "not a signature");
     },
     TRUST_E_NOSIGNATURE},
    {"IntermediateMissing",
     [](WinTrustTest& t) {
         t.Trust(*t.s_standard);
         t.Sign({t.s_standard}, Embed::LeafOnly);
     },
     CERT_E_CHAINING},
    {"SecondSignerUntrusted",
     [](WinTrustTest& t) {
         t.Trust(*t.s_standard);
         // One untrusted signer rejects the file even though the other is trusted.
         t.Sign({t.s_standard, t.s_other});
     },
     CERT_E_UNTRUSTEDROOT},
    {"NotForCodeSigning",
     [](WinTrustTest& t) {
         std::vector<CertSpec> names = StandardNames();
         // The leaf is made without the code-signing usage.
         names[0].codeSigning = false;
         SigningChain chain(names);
         t.Trust(chain);
         t.Sign({&chain});
     },
     CERT_E_WRONG_USAGE},
};

// Each instance is named by its case's name.
INSTANTIATE_TEST_SUITE_P(Cases, WinTrustFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WinTrustTest, RejectsRequestsItDoesNotServe) {
    Trust(*s_standard);
    Sign({s_standard});
    std::wstring path = m_file.wstring();
    WINTRUST_FILE_INFO file{sizeof file, path.c_str(), nullptr, nullptr};
    WINTRUST_DATA data{sizeof data,
                       nullptr,
                       nullptr,
                       WTD_UI_NONE,
                       WTD_REVOKE_NONE,
                       WTD_CHOICE_FILE,
                       &file,
                       WTD_STATEACTION_VERIFY,
                       nullptr,
                       nullptr,
                       WTD_REVOCATION_CHECK_NONE,
                       0};
    // Flipping one bit of the GUID's last byte gives an action the layer does not know.
    GUID otherAction = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    otherAction.Data4[7] ^= 1;
    EXPECT_EQ(WinVerifyTrust(nullptr, &otherAction, &data), TRUST_E_PROVIDER_UNKNOWN);
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // A size one short of the structure is refused as an invalid argument.
    data.cbStruct = sizeof data - 1;
    EXPECT_EQ(WinVerifyTrust(nullptr, &action, &data), E_INVALIDARG);
    data.cbStruct = sizeof data;
    // A union choice other than WTD_CHOICE_FILE is refused as an unknown subject form, and no
    // state is left.
    data.dwUnionChoice = 2;
    EXPECT_EQ(WinVerifyTrust(nullptr, &action, &data), TRUST_E_SUBJECT_FORM_UNKNOWN);
    EXPECT_EQ(data.hWVTStateData, nullptr);
}

TEST_F(WinTrustTest, CertificateNamesFollowWindowsConventions) {
    SigningChain chain({{"Zoë Ω Signer"}, {"Issuing CA"}});
    X509* leaf = chain.Certificate(0);
    unsigned char* der = nullptr;
    // Given a null pointer, i2d_X509 allocates the DER buffer; OPENSSL_free releases it at the
    // end.
    int length = i2d_X509(leaf, &der);
    ASSERT_GT(length, 0);
    // A CERT_CONTEXT with only the encoding type and the DER bytes is enough for the name lookups.
    CERT_CONTEXT cert{X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, der, static_cast<DWORD>(length)};
    // Dotted OIDs for common name and organisation, in writable arrays because the call takes a
    // non-const char*.
    char commonName[] = "2.5.4.3";
    char organisation[] = "2.5.4.10";

    EXPECT_EQ(Name(&cert, 0, szOID_COMMON_NAME), L"Zoë Ω Signer");
    EXPECT_EQ(Name(&cert, CERT_NAME_ISSUER_FLAG, nullptr), L"Issuing CA");
    EXPECT_EQ(Name(&cert, CERT_NAME_ISSUER_FLAG, szOID_COMMON_NAME), L"Issuing CA");
    // The size needed, including the terminator.
    EXPECT_EQ(CertGetNameStringW(&cert, CERT_NAME_ATTR_TYPE, 0, commonName, nullptr, 0), 13u);
    // Cut to the buffer, terminator included.
    wchar_t small[5] = {L'x', L'x', L'x', L'x', L'x'};
    EXPECT_EQ(CertGetNameStringW(&cert, CERT_NAME_ATTR_TYPE, 0, commonName, small, 5), 5u);
    // Four characters fit ahead of the terminator in five slots.
    EXPECT_EQ(std::wstring(small), L"Zoë ");
    // Absent: an empty string and 1.
    wchar_t absent[8] = {L'x'};
    EXPECT_EQ(CertGetNameStringW(&cert, CERT_NAME_ATTR_TYPE, 0, organisation, absent, 8), 1u);
    EXPECT_EQ(absent[0], L'\0');
    // A null certificate also gives an empty string and 1.
    EXPECT_EQ(CertGetNameStringW(nullptr, CERT_NAME_ATTR_TYPE, 0, commonName, absent, 8), 1u);
    OPENSSL_free(der);
}

TEST(WinTrustExports, TheLibrariesByNameGiveTheFunctions) {
    // Each function must be reachable by library name through LoadLibraryW and GetProcAddress, and
    // be the same function the test links against.
    const std::pair<const wchar_t*, std::vector<std::pair<const char*, void*>>> libraries[] = {
        {L"wintrust",
         {{"WinVerifyTrust", reinterpret_cast<void*>(&WinVerifyTrust)},
          {"WTHelperProvDataFromStateData",
           reinterpret_cast<void*>(&WTHelperProvDataFromStateData)},
          {"WTHelperGetProvSignerFromChain",
           reinterpret_cast<void*>(&WTHelperGetProvSignerFromChain)}}},
        {L"crypt32", {{"CertGetNameStringW", reinterpret_cast<void*>(&CertGetNameStringW)}}},
    };
    for (const auto& [library, functions] : libraries) {
        HMODULE module = LoadLibraryW(library);
        ASSERT_NE(module, nullptr);
        for (const auto& [name, function] : functions) {
            EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, name)), function) << name;
        }
        FreeLibrary(module);
    }
}

TEST_F(WinTrustTest, ReadsTheFileThroughItsHandle) {
    Trust(*s_standard);
    Sign({s_standard});
    std::wstring path = m_file.wstring();
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_READONLY, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    // Rewritten on disk after the handle took its copy: the handle's bytes are checked.
    WriteFile(m_file, "other bytes\n");
    {
        // Through the handle the original bytes are checked and pass; by path the new bytes are
        // read, whose digest no longer matches.
        Verification throughHandle(m_file, handle);
        EXPECT_EQ(throughHandle.Result(), 0);
        Verification byPath(m_file);
        EXPECT_EQ(byPath.Result(), TRUST_E_BAD_DIGEST);
    }
    CloseHandle(handle);
}

TEST_F(WinTrustTest, SigningToolMakesItsChainOnceAndSigns) {
    fs::path chain = m_folder / "chain";
    std::string command = std::string(LUMAVIEW_SIGN) + " --chain " + chain.string() + " --out " +
                          Signature().string() + " " + m_file.string();
    // The first run makes the chain folder and signs; the second must reuse the same root, so both
    // reads of root.pem match.
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream firstRoot(chain / "root.pem");
    std::string root((std::istreambuf_iterator<char>(firstRoot)), {});
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream secondRoot(chain / "root.pem");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(secondRoot)), {}), root);

    // Trusting the tool's root alone is enough for the whole chain to verify with the standard
    // names.
    setenv("LUMAVIEW_TRUSTED_CA", (chain / "root.pem").c_str(), 1);
    Verification v(m_file);
    ASSERT_EQ(v.Result(), 0);
    EXPECT_EQ(Chain(WTHelperGetProvSignerFromChain(v.ProviderData(), 0, FALSE, 0)),
              StandardChain());
}

}  // namespace
