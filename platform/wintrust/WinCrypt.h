#pragma once
// Certificates as the code-signing verifier hands them out, and the name of a
// certificate's subject or issuer. A certificate record carries its DER encoding;
// the records given by WTHelperGetProvSignerFromChain belong to the verifier's state
// and live until that state is closed.

#include "win32/WinTypes.h"

constexpr DWORD X509_ASN_ENCODING = 0x00000001;
constexpr DWORD PKCS_7_ASN_ENCODING = 0x00010000;

struct CERT_CONTEXT {
    DWORD dwCertEncodingType;  // X509_ASN_ENCODING | PKCS_7_ASN_ENCODING
    BYTE* pbCertEncoded;       // the certificate, DER
    DWORD cbCertEncoded;
};
using PCCERT_CONTEXT = const CERT_CONTEXT*;

constexpr DWORD CERT_NAME_ATTR_TYPE = 3;
constexpr DWORD CERT_NAME_ISSUER_FLAG = 0x1;
constexpr char szOID_COMMON_NAME[] = "2.5.4.3";

extern "C" {

// With CERT_NAME_ATTR_TYPE, the first attribute of the subject's name (the issuer's
// with CERT_NAME_ISSUER_FLAG) whose object identifier is the text typePara points
// to. With no attribute named (typePara null), the name a person would be shown: the
// first of common name, organisational unit, organisation and e-mail address that the
// name has, which for the chains checked here is the common name. Other types give
// no name.
// Returns the characters written including the terminator; a name that does not fit
// is cut to size - 1 characters. With no buffer (name null or size 0), the size
// needed. A name that is absent gives an empty string and 1.
DWORD CertGetNameStringW(PCCERT_CONTEXT cert, DWORD type, DWORD flags, void* typePara, LPWSTR name,
                         DWORD size);

}  // extern "C"
