#pragma once
// The code-signing verifier: checks the signature of a file and hands out the chain of
// each signer. A file's signature is a detached CMS (PKCS #7, DER) file beside it,
// "<path>.p7s", made over the file's bytes. It is verified with OpenSSL against the
// system's trusted roots (/etc/ssl/certs) plus every certificate in the PEM file named
// by LUMAVIEW_TRUSTED_CA; each chain ends at a self-signed one of them, and
// revocation is never checked. The file, its signature and the PEM file are read only
// when they are regular files. The records keep Windows'
// names and member order, with only the members the program uses.
//
// Callers that find these functions by name (LoadLibraryW("wintrust") or
// LoadLibraryW("crypt32"), then GetProcAddress) get them from the program itself:
// the kernel layer's LoadLibraryW gives the program's own module for those two names,
// and linking this library exports the four functions from the executable (see
// CMakeLists.txt), so GetProcAddress finds them there.

#include "win32/WinTypes.h"
#include "wintrust/WinCrypt.h"

// The action: verify a file's signature and its signers' chains.
inline constexpr GUID WINTRUST_ACTION_GENERIC_VERIFY_V2{
    0x00AAC56B, 0xCD44, 0x11D0, {0x8C, 0xC2, 0x00, 0xC0, 0x4F, 0xC2, 0x95, 0xEE}};

constexpr DWORD WTD_UI_NONE = 2;
constexpr DWORD WTD_REVOKE_NONE = 0;
constexpr DWORD WTD_CHOICE_FILE = 1;
constexpr DWORD WTD_STATEACTION_VERIFY = 1;
constexpr DWORD WTD_STATEACTION_CLOSE = 2;
constexpr DWORD WTD_REVOCATION_CHECK_NONE = 0x10;

// The verifier's answers besides ERROR_SUCCESS (0).
constexpr HRESULT TRUST_E_PROVIDER_UNKNOWN = static_cast<HRESULT>(0x800B0001u);
constexpr HRESULT TRUST_E_SUBJECT_FORM_UNKNOWN = static_cast<HRESULT>(0x800B0003u);
constexpr HRESULT TRUST_E_SUBJECT_NOT_TRUSTED = static_cast<HRESULT>(0x800B0004u);
constexpr HRESULT TRUST_E_NOSIGNATURE = static_cast<HRESULT>(0x800B0100u);
constexpr HRESULT CERT_E_EXPIRED = static_cast<HRESULT>(0x800B0101u);
constexpr HRESULT CERT_E_UNTRUSTEDROOT = static_cast<HRESULT>(0x800B0109u);
constexpr HRESULT CERT_E_CHAINING = static_cast<HRESULT>(0x800B010Au);
constexpr HRESULT CERT_E_WRONG_USAGE = static_cast<HRESULT>(0x800B0110u);
constexpr HRESULT TRUST_E_NO_SIGNER_CERT = static_cast<HRESULT>(0x80096002u);
constexpr HRESULT TRUST_E_CERT_SIGNATURE = static_cast<HRESULT>(0x80096004u);
constexpr HRESULT TRUST_E_BAD_DIGEST = static_cast<HRESULT>(0x80096010u);

struct WINTRUST_FILE_INFO {
    DWORD cbStruct;
    LPCWSTR pcwszFilePath;  // the signature is "<pcwszFilePath>.p7s"
    HANDLE hFile;           // a CreateFileW handle: when given, the bytes are read through it
    GUID* pgKnownSubject;   // not read
};

struct WINTRUST_DATA {
    DWORD cbStruct;
    LPVOID pPolicyCallbackData;  // not read
    LPVOID pSIPClientData;       // not read
    DWORD dwUIChoice;            // never any user interface
    DWORD fdwRevocationChecks;   // never any revocation check
    DWORD dwUnionChoice;         // WTD_CHOICE_FILE only
    WINTRUST_FILE_INFO* pFile;
    DWORD dwStateAction;  // VERIFY fills hWVTStateData, CLOSE frees it
    HANDLE hWVTStateData;
    WCHAR* pwszURLReference;  // not read
    DWORD dwProvFlags;        // not read
    DWORD dwUIContext;        // not read
};

// One certificate of a signer's chain.
struct CRYPT_PROVIDER_CERT {
    DWORD cbStruct;
    PCCERT_CONTEXT pCert;
    BOOL fTrustedRoot;  // the trusted root that ends the chain
    BOOL fSelfSigned;   // issued by itself, signature included
    // A test certificate: it, or a certificate above it in the chain, names the
    // test-signing policy LUMAVIEW_TEST_SIGNING_POLICY in its certificate policies.
    BOOL fTestCert;
};

// The Lumaview test-signing policy: 2.25 followed by the UUID
// 8147ee40-2fe4-4c36-821d-bc362123bed0 as an integer. A root carrying it makes its
// whole chain test certificates.
constexpr char LUMAVIEW_TEST_SIGNING_POLICY[] = "2.25.171843896832119980830523370143333203664";

// A signer: its chain from its own certificate (0) to the root, as OpenSSL built it.
// Counter-signers are not gathered.
struct CRYPT_PROVIDER_SGNR {
    DWORD cbStruct;
    DWORD csCertChain;
    CRYPT_PROVIDER_CERT* pasCertChain;
};

struct CRYPT_PROVIDER_DATA {
    DWORD cbStruct;
    WINTRUST_DATA* pWintrustData;  // the record given to the verifying call
    DWORD csSigners;
    CRYPT_PROVIDER_SGNR* pasSigners;
};

extern "C" {

// action must be WINTRUST_ACTION_GENERIC_VERIFY_V2 and data a WINTRUST_DATA with
// cbStruct at least sizeof(WINTRUST_DATA). VERIFY returns ERROR_SUCCESS when every
// signer's signature holds over the file's bytes and every signer's chain reaches a
// trusted root (a signing certificate that names extended key usages must name code
// signing); then hWVTStateData holds the signers until CLOSE frees it. On failure it
// returns the reason (TRUST_E_NOSIGNATURE when there is no readable signature file,
// TRUST_E_BAD_DIGEST when the bytes or a signature do not match, CERT_E_UNTRUSTEDROOT,
// CERT_E_CHAINING, ...) and leaves hWVTStateData null. CLOSE with a null state does
// nothing. The window is not used.
LONG WinVerifyTrust(HWND window, GUID* action, LPVOID data);

// The provider data behind a state a successful VERIFY left; null for null.
CRYPT_PROVIDER_DATA* WTHelperProvDataFromStateData(HANDLE stateData);

// Signer signerIndex of the provider data; null when there is no such signer, and for
// any counter-signer.
CRYPT_PROVIDER_SGNR* WTHelperGetProvSignerFromChain(CRYPT_PROVIDER_DATA* providerData,
                                                    DWORD signerIndex, BOOL counterSigner,
                                                    DWORD counterSignerIndex);

}  // extern "C"
