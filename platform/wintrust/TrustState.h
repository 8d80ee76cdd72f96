#pragma once
// What a successful verification leaves between VERIFY and CLOSE: the provider data,
// its signers, their chains and the certificates' encodings, owned together.

#include <openssl/x509.h>

#include <vector>

#include "wintrust/WinTrust.h"

class TrustState {
public:
    // chains: one per signer, leaf to root as OpenSSL built it, the last being the
    // trusted root that ended it. A certificate's fTestCert is set when it or any
    // certificate after it in its chain names LUMAVIEW_TEST_SIGNING_POLICY among its
    // certificate policies.
    TrustState(const std::vector<std::vector<X509*>>& chains, WINTRUST_DATA* request);
    TrustState(const TrustState&) = delete;
    TrustState& operator=(const TrustState&) = delete;

    HANDLE Handle() { return this; }
    static TrustState* FromHandle(HANDLE handle) { return static_cast<TrustState*>(handle); }
    CRYPT_PROVIDER_DATA* ProviderData() { return &m_data; }

private:
    CRYPT_PROVIDER_DATA m_data{};
    std::vector<CRYPT_PROVIDER_SGNR> m_signers;
    std::vector<std::vector<CRYPT_PROVIDER_CERT>> m_chains;
    std::vector<std::vector<CERT_CONTEXT>> m_certs;
    std::vector<std::vector<std::vector<BYTE>>> m_encodings;
};
