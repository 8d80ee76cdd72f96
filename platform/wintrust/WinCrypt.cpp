/*
 * Answers CertGetNameStringW by decoding the certificate's DER again and choosing its subject or
 * issuer name. It then converts one attribute of that name to wide text, either the attribute the
 * caller named or the first of a fixed list.
 */
#include "wintrust/WinCrypt.h"

#include <openssl/objects.h>
#include <openssl/x509.h>

#include <string>

#include "win32/Text.h"
#include "wintrust/OpenSsl.h"

namespace {

// The first attribute of the name with the given identifier; false when it has none.
bool FindAttribute(const X509_NAME* name, int nid, const ASN1_OBJECT* object, std::wstring& text) {
    // A start index of -1 finds the first matching entry.
    int index = object ? X509_NAME_get_index_by_OBJ(name, object, -1)
                       : X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0) return false;
    unsigned char* utf8 = nullptr;
    int length =
        ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
    // A failed conversion leaves text unchanged.
    if (length < 0) return false;
    // Bytes that are not valid UTF-8 are replaced rather than failing the call.
    text =
        Utf8ToWideText(std::string_view(reinterpret_cast<char*>(utf8), length), NonUtf8::Replace);
    OPENSSL_free(utf8);
    return true;
}

// A caller's OID is parsed as dotted digits only (no_name = 1); one that does not parse gives an
// empty name.
std::wstring AttributeText(const X509_NAME* name, const char* oid) {
    std::wstring text;
    if (oid) {
        ObjectPtr object(OBJ_txt2obj(oid, 1));
        if (object) FindAttribute(name, NID_undef, object.get(), text);
        return text;
    }
    // The first attribute present wins; a name with none of them gives an empty string.
    for (int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName,
                    NID_pkcs9_emailAddress}) {
        if (FindAttribute(name, nid, nullptr, text)) break;
    }
    return text;
}

}  // namespace

extern "C" DWORD CertGetNameStringW(PCCERT_CONTEXT cert, DWORD type, DWORD flags, void* typePara,
                                    LPWSTR name, DWORD size) {
    std::wstring text;
    if (cert && cert->pbCertEncoded && type == CERT_NAME_ATTR_TYPE) {
        const unsigned char* der = cert->pbCertEncoded;
        // d2i_X509 returns null for malformed DER, and then the name is empty.
        X509Ptr x509(d2i_X509(nullptr, &der, cert->cbCertEncoded));
        if (x509) {
            const X509_NAME* names = (flags & CERT_NAME_ISSUER_FLAG)
                                         ? X509_get_issuer_name(x509.get())
                                         : X509_get_subject_name(x509.get());
            text = AttributeText(names, static_cast<const char*>(typePara));
        }
    }
    // A size query reports the length plus the terminator; for example, "Example" (7 characters)
    // gives 8.
    if (!name || size == 0) return static_cast<DWORD>(text.size() + 1);
    // Adds 1 to CopyTruncated's count to include the terminator.
    return static_cast<DWORD>(CopyTruncated(text, name, size) + 1);
}
