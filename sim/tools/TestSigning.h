#pragma once
// Certificate chains and detached signatures made with OpenSSL at test or build time,
// for files the code-signing verifier checks. Keys are made fresh (EC P-256) and live
// only in memory, or in a chain folder under the build tree.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "wintrust/OpenSsl.h"

namespace testsigning {

struct CertSpec {
    std::string commonName;
    bool testPolicy = false;  // names LUMAVIEW_TEST_SIGNING_POLICY
    bool codeSigning = true;  // the signing certificate's extended key usage: code
                              // signing, or else server authentication only
};

// The names of a signed runtime library's chain, leaf to root: "Oculus VR, LLC",
// "DigiCert SHA2 Assured ID Code Signing CA", "DigiCert Assured ID Root CA".
std::vector<CertSpec> StandardNames();

// A chain leaf to root: the last certificate is self-signed, each other one is issued
// by the next. Only the leaf's key is kept, for signing.
class SigningChain {
public:
    explicit SigningChain(const std::vector<CertSpec>& leafToRoot);
    // Reads a chain saved by Save; throws std::runtime_error when a file is missing or
    // unreadable.
    static SigningChain Load(const std::filesystem::path& folder);

    // Writes chain.pem (leaf to root), signer-key.pem and root.pem (the root alone,
    // for LUMAVIEW_TRUSTED_CA) into folder, which must exist.
    void Save(const std::filesystem::path& folder) const;
    // Appends the root certificate, or the certificate at index (0 the leaf), to a PEM file.
    void AppendRootTo(const std::filesystem::path& pemFile) const;
    void AppendCertificateTo(const std::filesystem::path& pemFile, std::size_t index) const;

    std::size_t Size() const { return m_certs.size(); }
    X509* Certificate(std::size_t index) const { return m_certs[index].get(); }
    EVP_PKEY* Key() const { return m_key.get(); }

private:
    SigningChain() = default;
    std::vector<X509Ptr> m_certs;
    EvpPkeyPtr m_key;
};

enum class Embed { WholeChain, LeafOnly };

// Writes the detached DER CMS signature of file's bytes to signature: one signer per
// chain, each signing with SHA-256 and carrying its chain's certificates (all of them,
// or only its own).
void SignDetached(const std::filesystem::path& file, const std::filesystem::path& signature,
                  std::initializer_list<const SigningChain*> signers,
                  Embed embed = Embed::WholeChain);

}  // namespace testsigning
