/*
 * Builds EC P-256 certificate chains and detached CMS signatures with OpenSSL. MakeCertificate is
 * the one place a certificate is made. SigningChain's constructor calls it root first, handing
 * each new certificate and key down as the issuer of the next, and keeps only the leaf's key. Save
 * and Load carry a chain through PEM files in a folder, and SignDetached adds one CMS signer per
 * chain before hashing the file. Each OpenSSL failure becomes a std::runtime_error through Check,
 * which also empties OpenSSL's error queue.
 */
#include "TestSigning.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <stdexcept>

#include "wintrust/WinTrust.h"

namespace testsigning {

namespace {

using BignumPtr = std::unique_ptr<BIGNUM, OpenSslDeleter<BN_free>>;
using ExtensionPtr = std::unique_ptr<X509_EXTENSION, OpenSslDeleter<X509_EXTENSION_free>>;

// Clearing the queue after taking its earliest reason keeps a stale error from being reported by a
// later Check.
void Check(bool ok, const char* what) {
    if (ok) return;
    char reason[256] = "";
    ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
    ERR_clear_error();
    throw std::runtime_error(std::string(what) + ": " + reason);
}

// Throws rather than returning null, so callers can write OpenFile(...).get() inline; the BIO is
// closed when the returned pointer is destroyed.
BioPtr OpenFile(const std::filesystem::path& path, const char* mode) {
    BioPtr bio(BIO_new_file(path.c_str(), mode));
    if (!bio) {
        ERR_clear_error();
        throw std::runtime_error("cannot open " + path.string());
    }
    return bio;
}

// value uses OpenSSL's configuration syntax, such as "critical,CA:TRUE"; context supplies the
// issuer and subject from which "hash" and "keyid" values are computed.
void AddExtension(X509* cert, X509V3_CTX* context, int nid, const std::string& value) {
    ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, context, nid, value.c_str()));
    Check(extension && X509_add_ext(cert, extension.get(), -1), "certificate extension");
}

// If the push fails, policy is not yet owned by policies and must be freed here; once pushed,
// freeing policies frees it too.
void AddTestPolicy(X509* cert) {
    PoliciesPtr policies(CERTIFICATEPOLICIES_new());
    POLICYINFO* policy = POLICYINFO_new();
    if (!policies || !policy || !sk_POLICYINFO_push(policies.get(), policy)) {
        POLICYINFO_free(policy);
        Check(false, "policy");
    }
    // The id that POLICYINFO_new made is replaced; the flag 1 makes OBJ_txt2obj accept only the
    // numeric dotted form.
    ASN1_OBJECT_free(policy->policyid);
    policy->policyid = OBJ_txt2obj(LUMAVIEW_TEST_SIGNING_POLICY, 1);
    // X509_add1_ext_i2d encodes policies into the certificate, so the unique pointer still owns
    // and frees them afterwards.
    Check(policy->policyid && X509_add1_ext_i2d(cert, NID_certificate_policies, policies.get(), 0,
                                                X509V3_ADD_DEFAULT) == 1,
          "policy");
}

// A certificate for spec's name and key, issued by issuer (itself when null).
X509Ptr MakeCertificate(const CertSpec& spec, EVP_PKEY* key, bool authority, X509* issuer,
                        EVP_PKEY* issuerKey) {
    X509Ptr cert(X509_new());
    Check(cert && X509_set_version(cert.get(), X509_VERSION_3), "certificate");
    BignumPtr serial(BN_new());
    // 63 random bits with the top bit forced on give a positive serial of exactly 63 bits, which
    // fits a signed 64-bit value.
    Check(serial && BN_rand(serial.get(), 63, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY) &&
              BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())),
          "serial number");
    // Valid from one day back, so a small clock difference cannot make a fresh certificate not yet
    // valid, and for ten years ahead.
    Check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600) &&
              X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600),
          "validity");
    X509_NAME* name = X509_get_subject_name(cert.get());
    Check(X509_NAME_add_entry_by_txt(
              name, "CN", MBSTRING_UTF8,
              reinterpret_cast<const unsigned char*>(spec.commonName.c_str()), -1, -1, 0),
          "subject name");
    // With no issuer, the certificate's own subject name is also its issuer name, which makes it
    // self-signed.
    Check(X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name) &&
              X509_set_pubkey(cert.get(), key),
          "issuer and key");

    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // For a self-signed certificate, cert is its own issuer context.
    X509V3_set_ctx(&context, issuer ? issuer : cert.get(), cert.get(), nullptr, nullptr, 0);
    AddExtension(cert.get(), &context, NID_basic_constraints,
                 authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
    AddExtension(cert.get(), &context, NID_key_usage,
                 authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
    // Key identifiers tell apart issuers of the same name (ours and a real one in the
    // system's store, or the roots of two chains).
    AddExtension(cert.get(), &context, NID_subject_key_identifier, "hash");
    // Added after the subject key identifier, so that for a self-signed certificate, where the
    // issuer is cert itself, the identifier can come from the one just added.
    AddExtension(cert.get(), &context, NID_authority_key_identifier, "keyid:always");
    // Only leaves get an extended key usage; authorities are limited by key usage alone.
    if (!authority) {
        AddExtension(cert.get(), &context, NID_ext_key_usage,
                     spec.codeSigning ? "codeSigning" : "serverAuth");
    }
    if (spec.testPolicy) AddTestPolicy(cert.get());
    // Signed with the issuer's key, or with its own key when self-signed.
    Check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signature");
    return cert;
}

void WritePem(BIO* bio, X509* cert) { Check(PEM_write_bio_X509(bio, cert), "writing"); }

}  // namespace

// Only common names are set, so each entry keeps testPolicy off and codeSigning on.
std::vector<CertSpec> StandardNames() {
    return {{"Oculus VR, LLC"},
            {"DigiCert SHA2 Assured ID Code Signing CA"},
            {"DigiCert Assured ID Root CA"}};
}

SigningChain::SigningChain(const std::vector<CertSpec>& leafToRoot) {
    if (leafToRoot.empty()) throw std::invalid_argument("a chain needs a certificate");
    m_certs.resize(leafToRoot.size());
    X509* issuer = nullptr;
    EvpPkeyPtr issuerKey;
    // Built root first, since each certificate needs its issuer's certificate and key. The test
    // comes before the decrement, so i never wraps. For three names: i = 2 is the self-signed root
    // authority, 1 is the intermediate authority, 0 is the leaf, the only one not an authority.
    for (std::size_t i = leafToRoot.size(); i-- > 0;) {
        // A fresh key for each certificate; moving it into issuerKey frees the previous issuer's
        // key.
        EvpPkeyPtr key(EVP_EC_gen("P-256"));
        Check(key != nullptr, "key");
        m_certs[i] = MakeCertificate(leafToRoot[i], key.get(), i > 0, issuer, issuerKey.get());
        issuer = m_certs[i].get();
        issuerKey = std::move(key);
    }
    // After the loop issuerKey holds the leaf's key, the only key kept.
    m_key = std::move(issuerKey);
}

SigningChain SigningChain::Load(const std::filesystem::path& folder) {
    SigningChain chain;
    BioPtr certs = OpenFile(folder / "chain.pem", "r");
    // Reads certificates in file order, leaf first as Save writes them, until a read fails.
    while (X509* cert = PEM_read_bio_X509(certs.get(), nullptr, nullptr, nullptr)) {
        chain.m_certs.emplace_back(cert);
    }
    ERR_clear_error();  // the end of the file
    BioPtr key = OpenFile(folder / "signer-key.pem", "r");
    chain.m_key.reset(PEM_read_bio_PrivateKey(key.get(), nullptr, nullptr, nullptr));
    // Throws on an empty chain or a missing key, so a loaded chain, like a constructed one, is
    // never empty.
    Check(!chain.m_certs.empty() && chain.m_key, "reading the chain");
    return chain;
}

void SigningChain::Save(const std::filesystem::path& folder) const {
    BioPtr certs = OpenFile(folder / "chain.pem", "w");
    for (const X509Ptr& cert : m_certs) WritePem(certs.get(), cert.get());
    BioPtr key = OpenFile(folder / "signer-key.pem", "w");
    Check(PEM_write_bio_PrivateKey(key.get(), m_key.get(), nullptr, nullptr, 0, nullptr, nullptr),
          "writing the key");
    // The temporary BIO closes at the end of this statement, so root.pem is complete on return;
    // back() is the root because chains are stored leaf to root.
    WritePem(OpenFile(folder / "root.pem", "w").get(), m_certs.back().get());
}

void SigningChain::AppendRootTo(const std::filesystem::path& pemFile) const {
    // Chains are never empty, since the constructor and Load both reject that, so size - 1 is
    // always the root's index.
    AppendCertificateTo(pemFile, m_certs.size() - 1);
}

void SigningChain::AppendCertificateTo(const std::filesystem::path& pemFile,
                                       std::size_t index) const {
    // at() throws std::out_of_range for a bad index; mode "a" lets several certificates collect in
    // one file.
    WritePem(OpenFile(pemFile, "a").get(), m_certs.at(index).get());
}

void SignDetached(const std::filesystem::path& file, const std::filesystem::path& signature,
                  std::initializer_list<const SigningChain*> signers, Embed embed) {
    // CMS_DETACHED keeps the file's bytes out of the signature; CMS_BINARY signs them as they are,
    // with no text line-ending conversion.
    constexpr unsigned kFlags = CMS_BINARY | CMS_DETACHED;
    // CMS_PARTIAL makes an empty structure, so signers can be added before CMS_final computes the
    // signatures.
    CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, kFlags | CMS_PARTIAL));
    Check(cms != nullptr, "signature");
    for (const SigningChain* chain : signers) {
        // Certificate(0) is the chain's leaf and Key() its key; CMS_add1_signer also embeds the
        // leaf certificate.
        Check(CMS_add1_signer(cms.get(), chain->Certificate(0), chain->Key(), EVP_sha256(),
                              kFlags) != nullptr,
              "signer");
        // With WholeChain the intermediates and root follow the leaf; with LeafOnly only the
        // signer's own certificate is carried.
        for (std::size_t i = 1; embed == Embed::WholeChain && i < chain->Size(); ++i) {
            Check(CMS_add1_cert(cms.get(), chain->Certificate(i)), "chain certificate");
        }
    }
    BioPtr content = OpenFile(file, "rb");
    // Reads the whole file through the BIO and computes every signer's signature over it at once.
    Check(CMS_final(cms.get(), content.get(), nullptr, kFlags), "signing");
    // The output file is opened only after signing succeeds, so a failed signing leaves no
    // signature file.
    Check(i2d_CMS_bio(OpenFile(signature, "wb").get(), cms.get()), "writing the signature");
}

}  // namespace testsigning
