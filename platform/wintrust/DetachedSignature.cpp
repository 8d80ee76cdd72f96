#include "wintrust/DetachedSignature.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <vector>

#include "win32/Kernel.h"
#include "wintrust/OpenSsl.h"

namespace {

// A memory BIO over bytes, which must outlive it; null for more than a BIO can hold.
BioPtr MemoryBio(std::span<const BYTE> bytes) {
    static const BYTE kNothing = 0;
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return nullptr;
    return BioPtr(
        BIO_new_mem_buf(bytes.empty() ? &kNothing : bytes.data(), static_cast<int>(bytes.size())));
}

// Adds the certificates of a PEM file; one that cannot be read adds nothing.
void AddPemCertificates(X509_STORE* store, const char* path) {
    std::vector<BYTE> pem;
    if (!ReadRegularFile(path, pem)) return;
    BioPtr bio = MemoryBio(pem);
    if (!bio) return;
    X509InfoStackPtr items(PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr));
    for (int i = 0; i < sk_X509_INFO_num(items.get()); ++i) {
        if (X509* cert = sk_X509_INFO_value(items.get(), i)->x509) X509_STORE_add_cert(store, cert);
    }
}

// The system's roots and those of LUMAVIEW_TRUSTED_CA. A chain ends only at a
// self-signed certificate of the store: any other certificate the store holds (an
// intermediate, say) is a link on the way there, never the end of a shorter chain.
X509StorePtr MakeTrustStore() {
    X509StorePtr store(X509_STORE_new());
    if (!store) return nullptr;
    X509_STORE_set_default_paths(store.get());
    const char* extra = std::getenv("LUMAVIEW_TRUSTED_CA");
    if (extra && *extra) AddPemCertificates(store.get(), extra);
    ERR_clear_error();
    return store;
}

LONG ChainError(int error) {
    switch (error) {
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
            return CERT_E_UNTRUSTEDROOT;
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            return CERT_E_CHAINING;
        case X509_V_ERR_CERT_NOT_YET_VALID:
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return CERT_E_EXPIRED;
        case X509_V_ERR_CERT_SIGNATURE_FAILURE:
            return TRUST_E_CERT_SIGNATURE;
        default:
            return TRUST_E_SUBJECT_NOT_TRUSTED;
    }
}

// A signing certificate limited to other extended key usages cannot sign code.
bool MaySignCode(X509* cert) {
    return !(X509_get_extension_flags(cert) & EXFLAG_XKUSAGE) ||
           (X509_get_extended_key_usage(cert) & XKU_CODE_SIGN);
}

// The signer's chain leaf to root, or the reason there is none.
LONG BuildChain(X509* signer, X509_STORE* store, STACK_OF(X509) * untrusted, X509StackPtr& chain) {
    X509StoreCtxPtr context(X509_STORE_CTX_new());
    if (!context || !X509_STORE_CTX_init(context.get(), store, signer, untrusted)) {
        return TRUST_E_SUBJECT_NOT_TRUSTED;
    }
    if (X509_verify_cert(context.get()) != 1) {
        return ChainError(X509_STORE_CTX_get_error(context.get()));
    }
    if (!MaySignCode(signer)) return CERT_E_WRONG_USAGE;
    chain.reset(X509_STORE_CTX_get1_chain(context.get()));
    return chain ? ERROR_SUCCESS : TRUST_E_SUBJECT_NOT_TRUSTED;
}

LONG Verify(std::span<const BYTE> content, const std::string& signaturePath, WINTRUST_DATA* request,
            std::unique_ptr<TrustState>& state) {
    // A signature that cannot be read leaves the reason as the last error.
    std::vector<BYTE> signature;
    if (!ReadRegularFile(signaturePath, signature)) return TRUST_E_NOSIGNATURE;
    BioPtr signatureBytes = MemoryBio(signature);
    if (!signatureBytes) return TRUST_E_NOSIGNATURE;
    CmsPtr cms(d2i_CMS_bio(signatureBytes.get(), nullptr));
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
        return TRUST_E_NOSIGNATURE;
    }
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
    const int signerCount = sk_CMS_SignerInfo_num(signers);
    if (signerCount <= 0) return TRUST_E_NOSIGNATURE;

    // Each signer's certificate must travel in the signature.
    CMS_set1_signers_certs(cms.get(), nullptr, 0);
    std::vector<X509*> signerCerts;
    for (int i = 0; i < signerCount; ++i) {
        X509* cert = nullptr;
        CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(signers, i), nullptr, &cert, nullptr,
                                 nullptr);
        if (!cert) return TRUST_E_NO_SIGNER_CERT;
        signerCerts.push_back(cert);
    }

    // The signatures over the bytes; the chains are built below, one per signer.
    BioPtr data = MemoryBio(content);
    if (!data || CMS_verify(cms.get(), nullptr, nullptr, data.get(), nullptr,
                            CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1) {
        return TRUST_E_BAD_DIGEST;
    }

    X509StorePtr store = MakeTrustStore();
    if (!store) return TRUST_E_SUBJECT_NOT_TRUSTED;
    X509StackPtr untrusted(CMS_get1_certs(cms.get()));
    std::vector<X509StackPtr> chains(signerCount);
    std::vector<std::vector<X509*>> chainViews;
    for (int i = 0; i < signerCount; ++i) {
        LONG result = BuildChain(signerCerts[i], store.get(), untrusted.get(), chains[i]);
        if (result != ERROR_SUCCESS) return result;
        std::vector<X509*>& view = chainViews.emplace_back();
        for (int c = 0; c < sk_X509_num(chains[i].get()); ++c) {
            view.push_back(sk_X509_value(chains[i].get(), c));
        }
    }
    state = std::make_unique<TrustState>(chainViews, request);
    return ERROR_SUCCESS;
}

}  // namespace

LONG VerifyDetachedSignature(std::span<const BYTE> content, const std::string& signaturePath,
                             WINTRUST_DATA* request, std::unique_ptr<TrustState>& state) {
    LONG result = Verify(content, signaturePath, request, state);
    // Failures leave their reasons on the thread's OpenSSL error queue; nobody reads them.
    ERR_clear_error();
    return result;
}
