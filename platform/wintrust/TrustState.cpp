/*
 * Turns the chains OpenSSL built into the provider, signer and certificate records of the WinTrust
 * layout. Every record points into vectors held by the same TrustState: provider data to signers,
 * signers to chains, chains to certificate contexts, contexts to DER bytes. Every vector is sized
 * before any pointer into it is taken, so those pointers stay valid until the object is deleted.
 */
#include "wintrust/TrustState.h"

#include "wintrust/OpenSsl.h"

namespace {

// Decodes the certificate policies extension; a certificate without it, or one that does not
// decode, is not a test certificate.
bool NamesTestPolicy(X509* cert, const ASN1_OBJECT* testPolicy) {
    PoliciesPtr policies(static_cast<CERTIFICATEPOLICIES*>(
        X509_get_ext_d2i(cert, NID_certificate_policies, nullptr, nullptr)));
    if (!policies) return false;
    for (int i = 0; i < sk_POLICYINFO_num(policies.get()); ++i) {
        if (OBJ_cmp(sk_POLICYINFO_value(policies.get(), i)->policyid, testPolicy) == 0) {
            return true;
        }
    }
    return false;
}

// Returns an empty vector when the certificate cannot be encoded.
std::vector<BYTE> Encoding(X509* cert) {
    unsigned char* der = nullptr;
    int length = i2d_X509(cert, &der);
    if (length <= 0) return {};
    std::vector<BYTE> bytes(der, der + length);
    OPENSSL_free(der);
    return bytes;
}

}  // namespace

TrustState::TrustState(const std::vector<std::vector<X509*>>& chains, WINTRUST_DATA* request) {
    ObjectPtr testPolicy(OBJ_txt2obj(LUMAVIEW_TEST_SIGNING_POLICY, 1));
    // Sized up front because later steps keep data() and element addresses; growing these vectors
    // afterwards would leave those pointers dangling.
    m_signers.resize(chains.size());
    m_chains.resize(chains.size());
    m_certs.resize(chains.size());
    m_encodings.resize(chains.size());
    for (std::size_t s = 0; s < chains.size(); ++s) {
        const std::vector<X509*>& chain = chains[s];
        m_chains[s].resize(chain.size());
        m_certs[s].resize(chain.size());
        m_encodings[s].resize(chain.size());
        bool test = false;
        // Root first, so that a test certificate marks everything below it.
        for (std::size_t i = chain.size(); i-- > 0;) {
            // The flag is sticky while walking from root to leaf. For a chain of 3 (leaf 0,
            // intermediate 1, root 2) whose root names the policy, i = 2 sets it and indexes 1 and
            // 0 inherit it.
            test = test || NamesTestPolicy(chain[i], testPolicy.get());
            std::vector<BYTE>& encoding = m_encodings[s][i];
            encoding = Encoding(chain[i]);
            // The context borrows the bytes held in m_encodings[s][i], which is never resized
            // again.
            m_certs[s][i] = CERT_CONTEXT{X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, encoding.data(),
                                         static_cast<DWORD>(encoding.size())};
            // Only the last certificate is marked as the trusted root. X509_self_signed with 1
            // also checks the signature, not just that issuer and subject match.
            m_chains[s][i] = CRYPT_PROVIDER_CERT{
                sizeof(CRYPT_PROVIDER_CERT),        &m_certs[s][i], i + 1 == chain.size(),
                X509_self_signed(chain[i], 1) == 1, test,
            };
        }
        m_signers[s] = CRYPT_PROVIDER_SGNR{sizeof(CRYPT_PROVIDER_SGNR),
                                           static_cast<DWORD>(chain.size()), m_chains[s].data()};
    }
    m_data = CRYPT_PROVIDER_DATA{sizeof(CRYPT_PROVIDER_DATA), request,
                                 static_cast<DWORD>(m_signers.size()), m_signers.data()};
}
